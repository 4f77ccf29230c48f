#!/usr/bin/env bash
# Fuzzes what the game reads from outside: MIDI files (midi2chart), charts,
# the save file, sprite libraries and SVG/PNG sizes. Builds the libFuzzer
# targets with clang and the address and undefined-behaviour sanitizers in
# build-fuzz/, seeds each from the shipped files and fuzz/seeds/<target>/,
# then runs each for a bounded number of inputs. Fails on any finding; the
# input that found it is kept as build-fuzz/findings/<target>-crash-*.
#
#   scripts/fuzz.sh [RUNS]     inputs a target (default 20000, or $SHELFCATS_FUZZ_RUNS)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
runs="${1:-${SHELFCATS_FUZZ_RUNS:-20000}}"
seconds="${SHELFCATS_FUZZ_SECONDS:-40}"  # at most, a target
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSHELFCATS_FUZZ=ON -DSHELFCATS_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_targets -j"$(nproc)"

work=build-fuzz/corpus
rm -rf "$work" build-fuzz/findings
mkdir -p build-fuzz/findings
targets=(midi_reader chart_reader save_reader sprite_library svg_size)
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  if [ -d "fuzz/seeds/$t" ]; then cp fuzz/seeds/"$t"/* "$work/$t/"; fi
done
cp tools/songs/midi/*.mid "$work/midi_reader/"
for f in assets/song/*/chart.json; do cp "$f" "$work/chart_reader/$(basename "$(dirname "$f")").json"; done
grep -rl '"sprites"' assets --include='*.json' | while read -r f; do
  cp "$f" "$work/sprite_library/$(echo "$f" | tr '/' '_')"
done
# The first 40 in a stable order; read whole first, since a pipe into head
# ends find with SIGPIPE, which pipefail turns into a failed run.
mapfile -t svgs < <(find assets -name '*.svg' | sort)
for f in "${svgs[@]:0:40}"; do
  cp "$f" "$work/svg_size/$(echo "$f" | tr '/' '_')"
done

failed=()
for t in "${targets[@]}"; do
  log="build-fuzz/findings/$t.log"
  status=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "build-fuzz/bin/fuzz_$t" -runs="$runs" -max_total_time="$seconds" -max_len=65536 \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$t-" "$work/$t" >"$log" 2>&1 || status=$?
  done_runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  if [ "$status" -ne 0 ]; then
    failed+=("$t")
    echo "fuzz: $t: FINDING after $done_runs runs (see $log)"
    grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -5 || true
  else
    echo "fuzz: $t: $done_runs runs, no finding"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}"
  exit 1
fi
