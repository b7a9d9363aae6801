#!/usr/bin/env bash
# The real window on a virtual X display: resized, the picture is letterboxed and a click on the
# start button reaches it through the bars' scale; Escape pauses and resumes; the session's
# recording has both key taps and replays to the same game; the next launch opens at the size
# the window had. Leaves a screenshot of the resized window in OUTPUT_DIR when ImageMagick's
# import is there.
#
#   window_under_xvfb.sh QUARTERTURN ASSETS OUTPUT_DIR   (QT_TARGET_EMULATOR: the emulator, if any)
set -euo pipefail
program="$1" assets="$2" output="$3"
# A cross build's program runs under its emulator (the game's own process, so its pid is the game's).
run=(${QT_TARGET_EMULATOR:-} "$program")
scratch="$(mktemp -d "${TEST_TMPDIR:-${TMPDIR:-/tmp}}/xvfb.XXXXXX")"
xvfb_pid="" game_pid=""
cleanup() {
  [[ -n "$game_pid" ]] && kill "$game_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*" >&2
  cat "$scratch"/game*.log >&2 2>/dev/null || true
  exit 1
}

# A display number of its own: Xvfb picks a free one and says which.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 50); do
  [[ -s "$scratch/display" ]] && break
  sleep 0.1
done
[[ -s "$scratch/display" ]] || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
export DISPLAY=":$(head -n1 "$scratch/display")"
# SDL's own software renderer: a virtual display has no graphics card. In the sanitizer build
# the leak check is off for the game here (every other check stays on): SDL unloads the display
# libraries it opened before the check runs, and what they kept can no longer be told from ours.
export QUARTERTURN_DATA_DIR="$scratch/data" SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER QUARTERTURN_ASSETS
mkdir "$scratch/data"

start_game() {  # LOG [ARGS...]
  local log="$1"
  shift
  "${run[@]}" --assets "$assets" "$@" >"$scratch/$log" 2>&1 &
  game_pid=$!
  window=""
  for _ in $(seq 100); do
    window="$(xdotool search --name '^My Game$' 2>/dev/null | head -n1 || true)"
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  [[ -n "$window" ]] || fail "no window called 'My Game' appeared"
}
stop_game() {
  kill -TERM "$game_pid"
  local status=0
  wait "$game_pid" || status=$?
  game_pid=""
  [[ "$status" -eq 0 ]] || fail "the game ended with status $status"
}
geometry() {
  xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'
}

start_game game1.log --record "$scratch/session.replay"
# Under an emulator the first window found may be replaced while it is being resized (xdotool
# then says BadWindow): resize the visible one, and look again until that holds.
resized=""
for _ in $(seq 50); do
  window="$(xdotool search --onlyvisible --name '^My Game$' 2>/dev/null | tail -n1 || true)"
  if [[ -n "$window" ]] &&
    xdotool windowmove "$window" 0 0 windowsize "$window" 1100 700 2>/dev/null; then
    resized=1
    break
  fi
  sleep 0.1
done
[[ -n "$resized" ]] || fail "no visible window called 'My Game' could be resized"
sleep 1
[[ "$(geometry)" == "1100x700" ]] || fail "the window was not resized: $(geometry)"
# The screen was measured in the window as it opened; in 1100 x 700 it fills the height, and the
# start button stands at 288 of the page's 1136 above the bottom, in the middle.
xdotool mousemove --window "$window" 550 $((700 - 700 * 288 / 1136)) click 1
sleep 2.5
if command -v import >/dev/null; then
  import -window "$window" "$output/resized-window.png"
fi
xdotool key --window "$window" Escape
sleep 1.5
if command -v import >/dev/null; then
  import -window "$window" "$output/resized-window-paused.png"
fi
xdotool key --window "$window" Escape
sleep 0.5
stop_game

key_taps="$(grep -c '\["b", *1001,' "$scratch/session.replay" || true)"
[[ "$key_taps" -eq 2 ]] || fail "expected the two key taps in the recording, found $key_taps"
"${run[@]}" replay "$scratch/session.replay" --assets "$assets" >"$scratch/replay.log" 2>&1 ||
  fail "the recording did not replay: $(cat "$scratch/replay.log")"

start_game game2.log
# A slow start (an emulator) may replace the first window it made: look the window up again.
for _ in $(seq 50); do
  window="$(xdotool search --onlyvisible --name '^My Game$' 2>/dev/null | tail -n1 || true)"
  [[ -n "$window" && "$(geometry 2>/dev/null)" == "1100x700" ]] && break
  sleep 0.1
done
[[ "$(geometry)" == "1100x700" ]] || fail "the next launch opened at $(geometry), not 1100x700"
stop_game
echo "passed"
