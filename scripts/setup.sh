#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, run and be tested.
# Does nothing when everything is already there; otherwise one apt-get update,
# then one install of what is missing (as root, or through sudo).
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config clang-format
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev
  libbox2d-dev
  libsoundtouch-dev libsndfile1-dev
  libfluidsynth-dev timgm6mb-soundfont
  nlohmann-json3-dev libspdlog-dev libcli11-dev
  libsqlite3-dev
  libpq-dev postgresql-15 libcpp-httplib-dev libssl-dev libboost-dev
  fonts-nanum
  sox
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  etcd-server patroni haproxy curl
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "setup: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
