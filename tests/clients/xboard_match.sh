#!/usr/bin/env bash
# A match under xboard in its headless mode: ZELK (through polyglot) against
# fairymax, then a check of the saved PGN: every game finished with a result,
# none ended by an illegal move, a crash or a lost engine. With PONDER=1
# xboard has pondering on (-ponder): the engine's dialogue, logged next to
# the PGN, must show searches of the expected reply ("go ponder") ended by
# "ponderhit" and, when the reply was another, by "stop".
# Usage: [PONDER=1] xboard_match.sh ZELK_BINARY [GAMES (2)] [PGN_OUT (xboard-match.pgn)]
# Needs the Debian packages xboard, polyglot, fairymax, xvfb and xauth.
set -euo pipefail
zelk=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
games=${2:-2}
pgn_out=$(realpath -m "${3:-xboard-match.pgn}")
[ -x "$zelk" ] || { echo "FAIL: no engine at $zelk" >&2; exit 1; }
# Debian installs the clients in /usr/games.
export PATH="$PATH:/usr/games"
for tool in xboard polyglot fairymax xvfb-run xauth; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done

scratch=$(mktemp -d)
match=
# The match runs in a session of its own, so that its whole process group
# (xvfb-run, Xvfb, xboard, polyglot and the engines) can be ended at once.
cleanup() {
    [ -n "$match" ] && kill -- -"$match" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' TERM INT
# xboard and polyglot read and write settings in HOME: keep the user's out of it.
export HOME="$scratch"
cd "$scratch"

# Each game lasts at most 30 s plus 1 s a move for each side before a flag
# falls; the limit leaves room for long games and start-up. xboard does not
# exit when an engine dies in mid-game, so a debug log that stops growing
# for 120 s (no search takes that long) also ends the match as a failure.
limit=$((games * 600))
# The engine runs behind the dialogue logger (a plain path, as xboard wants).
printf '#!/bin/sh\nexec /usr/bin/python3 %s %s %s\n' "$here/uci_log.py" "$zelk" \
    "$scratch/engine.%p.log" >"$scratch/zelk-logged"
chmod +x "$scratch/zelk-logged"
ponder_flag=-xponder
[ "${PONDER:-0}" = 1 ] && ponder_flag=-ponder
setsid xvfb-run -a xboard -noGUI -mg "$games" -fcp "$scratch/zelk-logged" -fUCI -scp fairymax \
    -tc 0:30 -inc 1 "$ponder_flag" -sgf games.pgn -xexit -saveSettingsOnExit false \
    -debug -nameOfDebugFile xboard-debug.txt >xboard-output.txt 2>&1 &
match=$!
started=$SECONDS
last_size=-1
last_change=$SECONDS
while kill -0 "$match" 2>/dev/null; do
    size=$(stat -c %s xboard-debug.txt 2>/dev/null || echo 0)
    if [ "$size" != "$last_size" ]; then
        last_size=$size
        last_change=$SECONDS
    fi
    if [ $((SECONDS - started)) -ge "$limit" ] || [ $((SECONDS - last_change)) -ge 120 ]; then
        echo "FAIL: the match stalled or did not end within $limit s" >&2
        grep -v 'feature\|accepted' xboard-debug.txt | tail -20 >&2 || true
        exit 1
    fi
    sleep 1
done
wait "$match" || true
match=
elapsed=$((SECONDS - started))

[ -f games.pgn ] || { echo "FAIL: xboard saved no games" >&2; cat xboard-output.txt >&2; exit 1; }
cp games.pgn "$pgn_out"
cat engine.*.log >"${pgn_out%.pgn}-engine.log" 2>/dev/null || true

# Each game's last comment before its result says how it ended, e.g.
# "{Xboard adjudication: Checkmate} 1-0" or "{White wins on time} 1-0".
status=0
results=$(grep -c '^\[Result "\(1-0\|0-1\|1/2-1/2\)"\]' games.pgn || true)
unfinished=$(grep -c '^\[Result "\*"\]' games.pgn || true)
if [ "$results" -ne "$games" ] || [ "$unfinished" -ne 0 ]; then
    echo "FAIL: expected $games finished games, found $results finished and $unfinished unfinished" >&2
    status=1
fi
endings=$(tr '\n' ' ' <games.pgn | grep -o '{[^}]*} *\(1-0\|0-1\|1/2-1/2\|\*\)' || true)
if printf '%s\n' "$endings" | grep -qiE 'illegal|error|crash|exit|disconnect|unexpected|abort'; then
    echo "FAIL: a game ended badly" >&2
    status=1
fi
if [ "${PONDER:-0}" = 1 ]; then
    log="${pgn_out%.pgn}-engine.log"
    ponders=$(grep -cE '> go( .*)? ponder' "$log" || true)
    hits=$(grep -c '> ponderhit' "$log" || true)
    misses=$(grep -A1 '> stop' "$log" | grep -c '< bestmove' || true)
    echo "pondering: $ponders searches of the expected reply, $hits ended by ponderhit, $misses by stop"
    [ "$ponders" -gt 0 ] && [ "$hits" -gt 0 ] || { echo "FAIL: no pondering" >&2; status=1; }
fi
echo "xboard match: $games games in $elapsed s, PGN in $pgn_out"
grep -E '^\[(White|Black|Result|PlyCount) ' games.pgn || true
printf '%s\n' "$endings"
exit $status
