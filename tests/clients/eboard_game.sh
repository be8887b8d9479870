#!/usr/bin/env bash
# eboard against the engine through polyglot, as a user does it: Peer > Play
# against Engine > Generic Engine..., Human White, the dialogue's defaults
# (20 s a move, thinking on the opponent's time), the engine command line
# "polyglot -noini -ec ENGINE", then five moves by clicks on the board.
# Usage: eboard_game.sh ENGINE [OUT_DIR (eboard-trial)]  (under a minute)
# Needs the Debian packages eboard, polyglot, xvfb, openbox, xdotool, imagemagick.
set -euo pipefail
source "$(dirname "$0")/gui_lib.sh"
gui_setup "$1" "${2:-eboard-trial}"
for tool in eboard polyglot; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done

gui_display
gui_start eboard
gui_wait_window eboard 30 || { echo "FAIL: no eboard window" >&2; exit 1; }
sleep 3
xdotool mousemove 968 774 click 1     # Close "Getting Started"
sleep 1
xdotool mousemove 325 221 click 1     # Peer
sleep 1
xdotool mousemove 396 341 click 1     # Play against Engine
sleep 1
xdotool mousemove 709 412 click 1     # Generic Engine...
sleep 2
xdotool mousemove 691 369 click 1     # the Engine Command tab
sleep 1
xdotool mousemove 700 422 click --repeat 3 --delay 60 1
xdotool key ctrl+a
xdotool type --delay 5 "$(command -v polyglot) -noini -ec $WRAPPER"
sleep 0.5
gui_shot 1-engine-command
xdotool mousemove 739 664 click 1     # OK
gui_wait_log '^ *[0-9.]+ < readyok' 20 || { echo "FAIL: no readyok" >&2; gui_report; exit 1; }
sleep 1
status=0
# Squares of 57 pixels, a1 at (330, 667).
gui_play 330 667 57 e2e4 g1f3 f1c4 b1c3 d2d3 || status=1
gui_shot 2-board
gui_finish "eboard: $REPLIES engine moves" "$status"
