# Shared by the GUI trial scripts (tests/clients/*_game.sh): a scratch home,
# a virtual screen with a window manager, the engine registered through the
# dialogue logger, screenshots, and an end that stops everything started here.
# Sourced, not run. Needs xvfb, openbox, xdotool and imagemagick.

# gui_setup ENGINE OUT_DIR: sets ENGINE, OUT (logs and screenshots), HOME and
# the wrapper WRAPPER, which the client registers as its engine (a plain path,
# no arguments); every engine process logs to OUT/engine.PID.log.
gui_setup() {
    ENGINE=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
    [ -x "$ENGINE" ] || { echo "FAIL: no engine at $ENGINE" >&2; exit 1; }
    OUT=$(realpath -m "$2")
    mkdir -p "$OUT"
    rm -f "$OUT"/engine.*.log "$OUT"/*.png
    export PATH="$PATH:/usr/games"
    for tool in Xvfb openbox xdotool import; do
        command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
    done
    SCRATCH=$(mktemp -d)
    export HOME="$SCRATCH/home" XDG_CONFIG_HOME="$SCRATCH/home/.config" XDG_DATA_HOME="$SCRATCH/home/.local/share"
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
    WRAPPER="$SCRATCH/zelk-logged"
    # Debian's python3, whichever python3 comes first on PATH.
    printf '#!/bin/sh\nexec /usr/bin/python3 %s %s %s\n' "$(dirname "${BASH_SOURCE[0]}")/uci_log.py" "$ENGINE" \
        "$OUT/engine.%p.log" >"$WRAPPER"
    chmod +x "$WRAPPER"
    GUI_PIDS=()
    trap gui_cleanup EXIT
    trap 'exit 1' TERM INT
}

# gui_display: a 1400x1000 virtual screen on a free display number, with openbox.
gui_display() {
    local n
    for n in $(seq 90 120); do [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || break; done
    export DISPLAY=:$n
    Xvfb "$DISPLAY" -screen 0 1400x1000x24 -nolisten tcp >"$OUT/xvfb.txt" 2>&1 &
    GUI_PIDS+=($!)
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    openbox >"$OUT/openbox.txt" 2>&1 &
    GUI_PIDS+=($!)
    sleep 1
}

# gui_start COMMAND...: runs the client in the background (its output in OUT/client.txt).
gui_start() {
    "$@" >"$OUT/client.txt" 2>&1 &
    GUI_PIDS+=($!)
}

# gui_wait_window CLASS SECONDS: waits until a mapped window of that class
# has a size (xdotool's --onlyvisible misses windows that openbox reparents).
gui_wait_window() {
    for _ in $(seq $(($2 * 5))); do
        # (grep -q would end the pipe early, a failure under pipefail)
        xwininfo -root -tree 2>/dev/null | grep -iE "\(\"[^\"]*\" \"$1\"\) +[0-9]{2,}x[0-9]{2,}" >/dev/null && return 0
        sleep 0.2
    done
    return 1
}

# gui_shot NAME: a screenshot of the whole screen, OUT/NAME.png.
gui_shot() { import -window root "$OUT/$1.png"; }

# gui_wait_log PATTERN SECONDS [COUNT]: waits until the engine logs (those
# named by LOGS, default all) hold PATTERN (an extended regular expression)
# COUNT times (default 1); false on timeout.
gui_wait_log() {
    local pattern=$1 seconds=$2 count=${3:-1} found
    for _ in $(seq $((seconds * 5))); do
        # shellcheck disable=SC2086
        found=$(cat ${LOGS:-"$OUT"/engine.*.log} 2>/dev/null | grep -cE -- "$pattern" || true)
        [ "$found" -ge "$count" ] && return 0
        sleep 0.2
    done
    return 1
}

# gui_click_move X_A1 Y_A1 STEP MOVE: clicks the piece, then its target
# square (MOVE in coordinate notation; White at the bottom, a1 at X_A1, Y_A1).
gui_click_move() {
    local x=$1 y=$2 step=$3 m=$4 f1 r1 f2 r2
    f1=$(($(printf %d "'${m:0:1}") - 97)) r1=${m:1:1} f2=$(($(printf %d "'${m:2:1}") - 97)) r2=${m:3:1}
    xdotool mousemove $((x + step * f1)) $((y - step * (r1 - 1))) click 1
    sleep 0.3
    xdotool mousemove $((x + step * f2)) $((y - step * (r2 - 1))) click 1
}

# gui_play X_A1 Y_A1 STEP MOVE...: plays White's moves one by one, each after
# the engine's reply to the one before; sets REPLIES, false when one is missing.
gui_play() {
    local x=$1 y=$2 step=$3 move
    shift 3
    REPLIES=0
    for move in "$@"; do
        gui_click_move "$x" "$y" "$step" "$move"
        if ! gui_wait_log '< bestmove ' 60 $((REPLIES + 1)); then
            echo "FAIL: no engine reply to $move within 60 s" >&2
            return 1
        fi
        REPLIES=$((REPLIES + 1))
        sleep 1.5
    done
}

# gui_mark, then gui_new_log: the log of an engine process started after the mark.
gui_mark() { MARK=$(ls "$OUT"/engine.*.log 2>/dev/null || true); }
gui_new_log() {
    local log
    for log in "$OUT"/engine.*.log; do
        [ -f "$log" ] && ! grep -qxF -- "$log" <<<"$MARK" && { echo "$log"; return 0; }
    done
    return 1
}

gui_kill_tree() {
    local child
    for child in $(pgrep -P "$1"); do gui_kill_tree "$child"; done
    kill "$1" 2>/dev/null || true
}

gui_cleanup() {
    local i
    for ((i = ${#GUI_PIDS[@]} - 1; i >= 0; i--)); do gui_kill_tree "${GUI_PIDS[i]}"; done
    rm -rf "$SCRATCH"
}

# gui_finish SUMMARY STATUS: the dialogue, SUMMARY, PASS or FAIL, and the
# end of the script with STATUS.
gui_finish() {
    gui_report
    echo "$1"
    [ "$2" -eq 0 ] && echo "PASS" || echo "FAIL"
    exit "$2"
}

# gui_report: the engine's dialogue, for the person reading the trial.
gui_report() {
    local log
    for log in "$OUT"/engine.*.log; do
        [ -f "$log" ] || continue
        echo "---- $log ($(wc -l <"$log") lines; first and last lines)"
        head -n 12 "$log"
        echo "    ..."
        tail -n 8 "$log"
    done
    echo "screenshots: $OUT/*.png"
}
