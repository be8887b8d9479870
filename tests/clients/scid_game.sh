#!/usr/bin/env bash
# scid against the engine, as a user does it: the engine in scid's engine list
# (as Tools > Analysis Engine > New... stores it, UCI ticked), analysis of the
# start position and of two moves played on the board, then Play > Serious
# game (5 min + 10 s, no permanent brain) with five moves by clicks.
# Usage: scid_game.sh ENGINE [OUT_DIR (scid-trial)]  (about a minute)
# Needs the Debian packages scid, xvfb, openbox, xdotool, imagemagick.
set -euo pipefail
source "$(dirname "$0")/gui_lib.sh"
gui_setup "$1" "${2:-scid-trial}"
command -v scid >/dev/null || { echo "FAIL: scid is not installed" >&2; exit 1; }

mkdir -p "$HOME/.scid4.7/config"
cat >"$HOME/.scid4.7/config/engines.dat" <<EOF2
engine {
  Name ZELK
  Cmd  $WRAPPER
  Args {}
  Dir  $SCRATCH
  Elo  0
  Time 0
  URL  {}
  UCI 1
  UCIoptions {}
}
EOF2

gui_display
gui_start scid
gui_wait_window scid 30 || { echo "FAIL: no scid window" >&2; exit 1; }
sleep 4
xdotool mousemove 934 879 click 1     # Close the tip of the day
sleep 1
status=0

# Analysis: Tools > Analysis Engine..., ZELK, OK; then e2e4 and e7e5 on the board.
# scid starts engine 1 when it opens and sends it only "uci"; the first OK in
# the dialogue ends that process, the second starts the analysis.
LOGS=
for _ in 1 2; do
    gui_mark
    xdotool mousemove 421 35 click 1
    sleep 1
    xdotool mousemove 470 62 click 1
    sleep 2
    xdotool mousemove 779 933 click 1
    sleep 2
    LOGS=$(gui_new_log || true)
    [ -n "$LOGS" ] && break
done
if [ -z "$LOGS" ] || ! gui_wait_log '< info depth .* score ' 20 1; then
    echo "FAIL: the analysis shows nothing" >&2
    status=1
else
    gui_click_move 42 441 45 e2e4
    gui_wait_log '< info depth .* score ' 20 2 || { echo "FAIL: no analysis after e2e4" >&2; status=1; }
    gui_click_move 42 441 45 e7e5
    gui_wait_log '< info depth .* score ' 20 3 || { echo "FAIL: no analysis after e7e5" >&2; status=1; }
fi
sleep 1
gui_shot 1-analysis
analysis_lines=0
[ -n "$LOGS" ] && analysis_lines=$(grep -c '< info depth' "$LOGS" || true)
[ "$status" -ne 0 ] && xdotool mousemove 512 366 click 1   # OK on "The analysis engine terminated"
sleep 1

# A game: Play > Serious game > Play, the changed game discarded.
gui_mark
xdotool mousemove 301 35 click 1
sleep 1
xdotool mousemove 333 62 click 1
sleep 2
gui_shot 2-game-configuration
xdotool mousemove 844 965 click 1
sleep 2
xdotool mousemove 716 608 click 1     # Discard changes and continue
sleep 3
REPLIES=0
LOGS=$(gui_new_log || true)
if [ -z "$LOGS" ]; then
    echo "FAIL: no engine started for the game" >&2
    status=1
else
    gui_play 42 441 45 e2e4 g1f3 f1c4 b1c3 d2d3 || status=1
fi
gui_shot 3-game
gui_finish "scid: $analysis_lines analysis lines, $REPLIES engine moves in the game" "$status"
