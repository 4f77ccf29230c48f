#!/usr/bin/env bash
# The song build is reproducible: remade from the song texts, every committed
# MIDI file, chart, song asset, the catalogue and the song table come out byte
# for byte as committed, and so does the audio of one song (rendering them all
# would take a minute; the renderer is the same for every song).
#
#   song_build_check.sh BIN_DIR REPO_DIR [SONG_TO_RENDER]
set -euo pipefail
bin="$1"
repo="$2"
render="${3:-alley_shuffle}"
here="$repo/tools/songs"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

eval "$(sed -n '/^SONGS=(/,/)/p' "$here/build_songs.sh")"
failed=0
same() {
  if ! cmp -s "$1" "$2"; then
    echo "differs from the song build: ${2#"$repo"/}" >&2
    failed=1
  fi
}

sources=()
for name in "${SONGS[@]}"; do
  sources+=("$here/src/$name.song")
done
"$bin/compose_song" "${sources[@]}" --midi-dir "$work/midi" --assets "$work/assets" >/dev/null
same "$work/assets/data/data_song.json" "$repo/assets/data/data_song.json"
for name in "${SONGS[@]}"; do
  id="$(awk '$1 == "id" { print $2; exit }' "$here/src/$name.song")"
  same "$work/midi/$id.mid" "$here/midi/$id.mid"
  same "$work/assets/song/$id.json" "$repo/assets/song/$id.json"
  mkdir -p "$work/assets/song/$id"
  "$bin/midi2chart" "$work/midi/$id.mid" --track 1 --played-only -o "$work/assets/song/$id/chart.json"
  same "$work/assets/song/$id/chart.json" "$repo/assets/song/$id/chart.json"
  if [ "$name" = "$render" ]; then
    "$bin/render_song" "$work/midi/$id.mid" -o "$work/assets/song/$id/audio.ogg" >/dev/null
    same "$work/assets/song/$id/audio.ogg" "$repo/assets/song/$id/audio.ogg"
  else
    cp "$repo/assets/song/$id/audio.ogg" "$work/assets/song/$id/audio.ogg"
  fi
done
cp "$here/README.md" "$work/README.md"
"$bin/song_table" --assets "$work/assets" --midi-dir "$work/midi" --readme "$work/README.md" >/dev/null
same "$work/README.md" "$here/README.md"
if [ "$failed" -ne 0 ]; then
  echo "remake the songs: tools/songs/build_songs.sh, and commit what changed" >&2
fi
exit "$failed"
