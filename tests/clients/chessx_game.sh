#!/usr/bin/env bash
# ChessX against the engine, as a user does it: the engine in ChessX's engine
# list (as Edit > Preferences > Engines stores it), View > Analysis 1 with
# Analyze (the score and depth must show), then Game > Auto Respond (5 min)
# with three moves by clicks, each answered by the engine on the board.
# Whether ChessX shows the score and depth is seen in 1-analysis.png only
# (the log check passes for any info line with a score).
# Usage: chessx_game.sh ENGINE [OUT_DIR (chessx-trial)]  (under a minute)
# Needs the Debian packages chessx, xvfb, openbox, xdotool, imagemagick.
set -euo pipefail
source "$(dirname "$0")/gui_lib.sh"
gui_setup "$1" "${2:-chessx-trial}"
command -v chessx >/dev/null || { echo "FAIL: chessx is not installed" >&2; exit 1; }

mkdir -p "$XDG_CONFIG_HOME/chessx"
cat >"$XDG_CONFIG_HOME/chessx/chessx.ini" <<EOF2
[Engines]
0\\Name=ZELK
0\\Command=$WRAPPER
0\\Directory=$SCRATCH
0\\Protocol=UCI

[Match]
TotalTime=300000

[%General]
BuiltinDbInstalled=true
EOF2

gui_display
gui_start chessx
gui_wait_window chessx 30 || { echo "FAIL: no chessx window" >&2; exit 1; }
sleep 5
status=0
# View > Analysis 1; the Help pane closed; the analysis pane, which opens
# tiny in a fresh home, undocked by a double click and given a size.
xdotool mousemove 100 30 click 1
sleep 1
xdotool mousemove 156 460 click 1
sleep 2
xdotool mousemove 326 91 click 1
sleep 1
xdotool mousemove 30 30 click --repeat 2 --delay 80 1
sleep 2
pane=$(xdotool search --name '^Analysis 1$' | head -n 1)
[ -n "$pane" ] || { echo "FAIL: no analysis pane" >&2; exit 1; }
xdotool windowsize "$pane" 700 330
xdotool windowmove "$pane" 0 640
sleep 1
xdotool mousemove 655 674 click 1     # Analyze
gui_wait_log '< info depth .* score ' 20 || { echo "FAIL: no analysis line" >&2; status=1; }
sleep 1
gui_shot 1-analysis
# Game > Auto Respond, OK: the engine answers each move of the user.
xdotool mousemove 151 30 click 1
sleep 1
xdotool mousemove 200 258 click 1
sleep 2
xdotool mousemove 213 384 click 1
sleep 2
# The board with its clocks: squares of 51 pixels, a1 at (43, 519).
before=$(cat "$OUT"/engine.*.log | grep -c '< bestmove ' || true)
REPLIES=0
for move in e2e4 g1f3 f1c4; do
    gui_click_move 43 519 51 "$move"
    # The engine's move on the board comes back as the next search's position.
    if ! gui_wait_log '< bestmove ' 30 $((before + 2 * REPLIES + 2)); then
        echo "FAIL: no engine reply to $move" >&2
        status=1
        break
    fi
    REPLIES=$((REPLIES + 1))
    sleep 2
done
gui_shot 2-game
gui_finish "chessx: $REPLIES engine moves" "$status"
