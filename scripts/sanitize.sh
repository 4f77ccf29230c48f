#!/usr/bin/env bash
# Builds the game and every test with the address and undefined-behaviour
# sanitizers (GCC, -O1) in build-sanitize/ and runs the tests there. Each
# sanitizer stops its process at the first finding. Address reports (also of
# a game process a test starts) are written to build-sanitize/reports/; the
# undefined-behaviour sanitizer of GCC writes only to standard error, so the
# tests' whole output is kept there too and searched. The run fails when a
# test fails or any report is found, and prints the reports.
#
#   scripts/sanitize.sh [CTEST ARGS...]     e.g. -R Save to run some tests
# SHELFCATS_JOBS sets the build's and the tests' parallelism (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="${SHELFCATS_JOBS:-$(nproc)}"
# -O1 and line tables only: a quicker build, with reports that name the line;
# the standard library checks its own bounds and preconditions too.
# Warnings are left to the main build: GCC warns falsely under ASan.
CC=gcc CXX=g++ cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -D_GLIBCXX_ASSERTIONS" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" \
  -DSHELFCATS_SANITIZE=ON -DSHELFCATS_BENCH=OFF -DSHELFCATS_WERROR=OFF >/dev/null
cmake --build build-sanitize -j"$jobs"

reports="$PWD/build-sanitize/reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
# The source checks (format, layering) build nothing: the main run has them.
(cd build-sanitize && ctest --output-on-failure --output-log "$reports/ctest.log" -j"$jobs" \
  -E '^(format|layering)$' "$@") || status=$?

mapfile -t found < <(find "$reports" -type f -name 'asan.*' | sort)
for f in "${found[@]}"; do
  echo "==== sanitize: $f"
  head -60 "$f"
done
# UBSan's reports, and the standard library's own failed checks.
pattern=": runtime error: |Assertion '.*' failed"
undefined=$(grep -c -E "$pattern" "$reports/ctest.log" || true)
if [ "$undefined" -gt 0 ]; then
  echo "==== sanitize: undefined behaviour, from $reports/ctest.log"
  grep -E -A12 "$pattern" "$reports/ctest.log" | head -120
fi
if [ ${#found[@]} -gt 0 ] || [ "$undefined" -gt 0 ]; then
  echo "sanitize: ${#found[@]} address report(s), $undefined undefined-behaviour or library check report(s) in $reports"
  status=1
fi
if [ "$status" -ne 0 ]; then
  echo "sanitize: FAILED"
  exit 1
fi
echo "sanitize: every test passed, no sanitizer report"
