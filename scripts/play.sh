#!/usr/bin/env bash
# Sets up, builds and starts the game. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# A folder of its own, with every setting given, so a test build before or
# after it changes nothing here.
cmake -S . -B build-play -DCMAKE_BUILD_TYPE=Release -DSHELFCATS_WERROR=OFF -DSHELFCATS_BENCH=OFF >/dev/null
cmake --build build-play --target shelfcats -j"$(nproc)"
exec build-play/bin/shelfcats "$@"
