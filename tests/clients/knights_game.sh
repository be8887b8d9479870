#!/usr/bin/env bash
# knights (KDE) against the engine, as a user plays it: New, Human (White)
# against the computer engine, six moves dragged on the board, the difficulty
# changed during the game (knights then sends "setoption name Hash ...").
# Each engine reply must be seen in the engine's dialogue log.
# With "timed", the game has a time control (10 minutes each; knights then
# sends "go wtime ... btime ... movestogo ...") and the difficulty is left
# alone.
# Usage: knights_game.sh ENGINE [OUT_DIR (knights-trial)] [timed]  (about a minute)
# Needs the Debian packages knights, dbus, xvfb, openbox, xdotool, imagemagick.
set -euo pipefail
source "$(dirname "$0")/gui_lib.sh"
gui_setup "$1" "${2:-knights-trial}"
timed=no
[ "${3:-}" = timed ] && timed=yes
command -v knights >/dev/null || { echo "FAIL: knights is not installed" >&2; exit 1; }

# The engine as knights stores one added under Settings > Configure > Engines.
cat >"$XDG_CONFIG_HOME/knightsrc" <<EOF
[Protocols]
engineConfigurations=ZELK:$WRAPPER:uci
player1Protocol=Local
player2Protocol=XBoard
player1Program=ZELK
player2Program=ZELK
color=White

[Time Control]
timeEnabled=$([ "$timed" = yes ] && echo true || echo false)
timeLimit=10
EOF

gui_display
gui_start dbus-run-session knights
gui_wait_window knights 30 || { echo "FAIL: no knights window" >&2; exit 1; }
sleep 2
# The window sits where openbox centres it on the 1400x1000 screen.
xdotool mousemove 351 351 click 1     # New
sleep 2
gui_shot 1-new-game-dialog
xdotool mousemove 898 636 click 1     # OK: Human (You) as White, computer engine ZELK
gui_wait_log '^ *[0-9.]+ < readyok' 20 || { echo "FAIL: no readyok" >&2; gui_report; exit 1; }
sleep 1

# Drags a piece: squares are 35 pixels, a1 at (716, 640); with the clocks
# shown the board is smaller, squares of 31 pixels, a1 at (633, 628).
x1=716 y1=640 step=35
[ "$timed" = yes ] && x1=633 y1=628 step=31
drag() {
    local m=$1 f1 r1 f2 r2
    f1=$(($(printf %d "'${m:0:1}") - 97)) r1=${m:1:1} f2=$(($(printf %d "'${m:2:1}") - 97)) r2=${m:3:1}
    xdotool mousemove $((x1 + step * f1)) $((y1 - step * (r1 - 1))) mousedown 1 \
        mousemove $((x1 + 5 + step * f1)) $((y1 - 5 - step * (r1 - 1))) \
        mousemove $((x1 + step * f2)) $((y1 - step * (r2 - 1))) mouseup 1
}

# White's moves fit the game the engine plays from e2e4 (the same every time).
status=0
replies=0
for move in e2e4 g1f3 f1c4 b1c3 d2d3 e1g1; do
    if [ "$move" = f1c4 ] && [ "$timed" = no ]; then
        xdotool mousemove 1001 687 click 1   # the difficulty box
        sleep 1
        xdotool mousemove 978 713 click 1    # Hard
        sleep 1
    fi
    drag "$move"
    if ! gui_wait_log '< bestmove ' 60 $((replies + 1)); then
        echo "FAIL: no engine reply to $move within 60 s" >&2
        status=1
        break
    fi
    replies=$((replies + 1))
    sleep 1.5   # knights shows the move after a delay of its own
done
gui_shot 2-board
gui_finish "knights: $replies engine moves" "$status"
