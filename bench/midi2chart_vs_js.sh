#!/usr/bin/env bash
# midi2chart against a popular JavaScript MIDI reader doing the same work in
# process (read the file, pair the notes with their times, write every track's
# notes as indented JSON) on one generated 2.5 MB, 16-track file. @tonejs/midi
# is installed from npm into a scratch folder outside the repository.
#
#   bench/midi2chart_vs_js.sh [SCRATCH]     (default /tmp/shelfcats-midi-js)
set -euo pipefail
cd "$(dirname "$0")/.."
scratch="${1:-/tmp/shelfcats-midi-js}"
mkdir -p "$scratch"
cmake --build build --target bench_midi2chart -j"$(nproc)" >/dev/null
build/bin/bench_midi2chart --write-midi "$scratch/sixteen.mid"
if [ ! -d "$scratch/node_modules/@tonejs/midi" ]; then
  (cd "$scratch" && npm init -y >/dev/null && npm install --no-audit --no-fund @tonejs/midi@2 >/dev/null)
fi
cat >"$scratch/bench.js" <<'JS'
const fs = require('fs');
const { Midi } = require('@tonejs/midi');
const bytes = fs.readFileSync(process.argv[2]);
let best = Infinity, notes = 0;
for (let i = 0; i < 5; i++) {
  const t0 = process.hrtime.bigint();
  const midi = new Midi(bytes);
  const tracks = midi.tracks.map(t => ({
    midiRange: [Math.min(...t.notes.map(n => n.midi)), Math.max(...t.notes.map(n => n.midi))],
    notes: t.notes.map(n => ({ name: n.name, time: n.time, duration: n.duration,
                               velocity: n.velocity, tick: n.ticks, midi: n.midi })),
  }));
  const json = JSON.stringify({ bpm: midi.header.tempos[0].bpm, tracks }, null, 2);
  best = Math.min(best, Number(process.hrtime.bigint() - t0) / 1e9);
  notes = tracks.reduce((a, t) => a + t.notes.length, 0);
  if (!json.length) throw new Error('no JSON');
}
console.log(`@tonejs/midi ${bytes.length} bytes: ${(best * 1000).toFixed(0)} ms, ${notes} notes, ` +
            `${(notes / best / 1e6).toFixed(2)} M notes/s`);
JS
(cd "$scratch" && node bench.js sixteen.mid)
build/bin/bench_midi2chart --benchmark_filter=SixteenTracks --benchmark_min_time=1
