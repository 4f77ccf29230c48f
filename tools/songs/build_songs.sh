#!/usr/bin/env bash
# Remakes every song from its text in tools/songs/src/: the MIDI file
# (tools/songs/midi/), the chart and the audio (assets/song/<id>/), the song
# assets (assets/song/<id>.json) and the catalogue (assets/data/data_song.json).
#
#   tools/songs/build_songs.sh [--bin DIR] [NAME...]
#
# DIR holds compose_song, midi2chart and render_song; without it they are built
# in build/. Every song is composed; only the NAMEs given (default: all) are
# charted and rendered. Last, the table of every song's measures in
# tools/songs/README.md is remade. The same runs as `cmake --build build --target songs`.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"

# Catalogue order: the default song first, then the shop's order: the first
# price class, then the second, each from the easiest song to the hardest (the
# song table at the end shows the measures this order follows).
SONGS=(happy_family lazy_sunbeam alley_shuffle catnip_carnival teacup_waltz
       moonlit_nap sardine_jig fishbone_funk rooftop_chase tin_roof_dash)

bin=""
if [ "${1:-}" = "--bin" ]; then
  bin="$2"
  shift 2
else
  cmake -S "$repo" -B "$repo/build" >/dev/null
  cmake --build "$repo/build" --target compose_song midi2chart render_song song_table -j"$(nproc)"
  bin="$repo/build/bin"
fi

sources=()
for name in "${SONGS[@]}"; do
  sources+=("$here/src/$name.song")
done
"$bin/compose_song" "${sources[@]}" --midi-dir "$here/midi" --assets "$repo/assets"

for name in "${@:-${SONGS[@]}}"; do
  source="$here/src/$name.song"
  if [ ! -f "$source" ]; then
    echo "build_songs: no song $name (tools/songs/src/$name.song)" >&2
    exit 1
  fi
  id="$(awk '$1 == "id" { print $2; exit }' "$source")"
  mkdir -p "$repo/assets/song/$id"
  # The melody is the song's first part, MIDI track 1 (track 0 holds the tempo);
  # the game plays only the chart's first track, so the others are left out.
  "$bin/midi2chart" "$here/midi/$id.mid" --track 1 --played-only \
    -o "$repo/assets/song/$id/chart.json"
  "$bin/render_song" "$here/midi/$id.mid" -o "$repo/assets/song/$id/audio.ogg"
done

"$bin/song_table" --assets "$repo/assets" --midi-dir "$here/midi" --readme "$here/README.md" >/dev/null
