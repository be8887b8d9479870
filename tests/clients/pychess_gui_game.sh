#!/usr/bin/env bash
# pychess in its window against the engine, as a user plays it: the engine in
# pychess's engines.json (as Edit > Engines adds one), on the Welcome page
# "Your Color: White", "Opponent: ZELK" at level 20, Start Game, then five
# moves by clicks. The opening book and the hint analyser are off in the
# settings, so that every reply comes from the engine.
# Usage: pychess_gui_game.sh ENGINE [OUT_DIR (pychess-gui-trial)]  (under a minute)
# Needs the Debian packages pychess, dbus, xvfb, openbox, xdotool, imagemagick.
set -euo pipefail
source "$(dirname "$0")/gui_lib.sh"
gui_setup "$1" "${2:-pychess-gui-trial}"
command -v pychess >/dev/null || { echo "FAIL: pychess is not installed" >&2; exit 1; }

mkdir -p "$XDG_CONFIG_HOME/pychess"
cat >"$XDG_CONFIG_HOME/pychess/engines.json" <<EOF2
[{"name": "ZELK", "protocol": "uci", "command": "$WRAPPER", "workingDirectory": "$SCRATCH",
  "recheck": true, "country": "unknown", "comment": "", "level": 20}]
EOF2
printf '[General]\nbook_depth_max = 0\nanalyzer_check = False\nshow_tip_at_startup = False\ndont_show_externals_at_startup = True\n' \
    >"$XDG_CONFIG_HOME/pychess/config"

gui_display
gui_start dbus-run-session pychess
gui_wait_window pychess 60 || { echo "FAIL: no pychess window" >&2; exit 1; }
sleep 5
# In a fresh home pychess first checks every engine it finds (its window
# "pychess"); the Opponent list then holds them all, by name, ZELK last.
for _ in $(seq 120); do
    xwininfo -root -tree | grep '"pychess": (' >/dev/null || break
    sleep 0.5
done
sleep 2
gui_shot 1-welcome
xdotool mousemove 584 300 click 1     # the Opponent box
sleep 1
gui_shot 2-opponents
xdotool key End Return                # ZELK, the last one
sleep 1
xdotool mousemove 559 360 click 1     # Start Game
gui_wait_log '^ *[0-9.]+ < readyok' 20 || { echo "FAIL: no readyok" >&2; gui_report; exit 1; }
sleep 3
status=0
# Squares of 38 pixels, a1 at (439, 465).
gui_play 439 465 38 e2e4 g1f3 f1c4 b1c3 d2d3 || status=1
gui_shot 3-board
gui_finish "pychess: $REPLIES engine moves" "$status"
