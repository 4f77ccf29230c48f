#!/usr/bin/env bash
# Peak memory of a real play in a window with sound: the game on a virtual
# X display (Xvfb), its sound going to SDL's disk device, swiped into play
# and swiped on after every miss for a fixed time. Prints the peak resident
# size (VmHWM) at standby and at the end, the CPU time, and the loudness of
# what was played (sox), so a run that heard nothing shows.
#
#   bench/window_memory.sh [SECONDS] [SCRATCH]   (default 40 s, a temp folder)
#
# Needs Xvfb and xdotool (Debian: xvfb xdotool). SHELFCATS_BIN picks the
# binary (default build/bin/shelfcats); SDL_* variables pass through, e.g.
# SDL_RENDER_DRIVER=opengl for the GPU renderer on a display without one.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-40}"
bin="${SHELFCATS_BIN:-build/bin/shelfcats}"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "window_memory: needs $tool (apt-get install xvfb xdotool)" >&2; exit 2; }
done
[ -x "$bin" ] || { echo "window_memory: $bin: no such program (build first)" >&2; exit 2; }

work="${2:-$(mktemp -d)}"
mkdir -p "$work"
rm -rf "$work/data" "$work/sound.raw"
xvfb=""
game=""
cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null && wait "$game" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  return 0
}
trap cleanup EXIT

# A display number of its own: Xvfb writes the one it took.
Xvfb -displayfd 3 -screen 0 540x960x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "window_memory: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

# A player who has seen the intro and answered the age gate: the stage
# offers the default song at once.
mkdir -p "$work/data"
echo '{"showCartoon":false,"birthYear":2000,"birthMonth":1,"birthDay":1}' >"$work/data/mirou.json"
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw" "$bin" --data-dir "$work/data" >"$work/game.log" 2>&1 &
game=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name "Shelf Cats" | head -n1)
[ -n "$window" ] || { echo "window_memory: no window (see $work/game.log)" >&2; exit 1; }
sleep 3
status() { grep -E "^$1:" "/proc/$game/status" | awk '{print $2}'; }
standby=$(status VmHWM)

eval "$(xdotool getwindowgeometry --shell "$window")"
swipe() {
  local y=$((Y + HEIGHT * 64 / 100)) x
  xdotool mousemove $((X + WIDTH / 4)) "$y" mousedown 1
  for x in 30 40 50 60 70; do
    xdotool mousemove $((X + WIDTH * x / 100)) "$y"
    sleep 0.03
  done
  xdotool mouseup 1
}
start=$(date +%s)
# Swipes start the play and go on after a miss; a tap where the game-over
# panel's button stands ends a lost play, so the next swipe starts another.
while [ $(($(date +%s) - start)) -lt "$seconds" ]; do
  kill -0 "$game" 2>/dev/null || { echo "window_memory: the game ended early (see $work/game.log)" >&2; exit 1; }
  swipe
  sleep 2
  xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT * 575 / 1000)) click 1
  sleep 2
done
command -v import >/dev/null && import -window root "$work/last.png" 2>/dev/null || true
peak=$(status VmHWM)
rss=$(status VmRSS)
read -r utime stime < <(awk '{print $14, $15}' "/proc/$game/stat")
ticks=$(getconf CLK_TCK)
renderer=$(grep -o "([a-z0-9_]* renderer" "$work/game.log" | head -n1 | tr -d '(')
echo "window play with sound, ${seconds} s, ${renderer:-renderer unknown}:"
echo "  peak RSS at standby: $((standby / 1024)) MB (${standby} kB)"
echo "  peak RSS (VmHWM):    $((peak / 1024)) MB (${peak} kB); now ${rss} kB"
echo "  CPU: $(((utime + stime) * 100 / ticks / seconds))% of a core"
if command -v sox >/dev/null && [ -s "$work/sound.raw" ]; then
  sox -t f32 -r 44100 -c 2 "$work/sound.raw" -n stats 2>&1 | grep -E "RMS lev dB|Pk lev dB|Length s" | sed 's/^/  sound: /'
fi
echo "  files in $work"
