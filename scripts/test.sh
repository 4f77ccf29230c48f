#!/usr/bin/env bash
# Sets up, builds and runs every test with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Every setting given, so the cache of an earlier build cannot change this one.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHELFCATS_WERROR=ON -DSHELFCATS_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)" "$@"
