#!/usr/bin/env bash
# The 64-bit Windows build under Wine: its zip, static executables, the
# dialogue tables of zelk.exe and zelk-uci.exe (also with CR LF line ends),
# the tool tests, games through polyglot, the bench, epd's workers, perft on
# the whole suite and searches that must equal the x86-64 Linux build's to
# the node.
# Every check runs; the last line counts them, and the exit status is 1 when
# one failed. Where Wine cannot start at all the Wine checks are skipped
# with a line "windows: skipped: ..." (not a failure).
# Usage: tests/platform/windows_check.sh HOST_BUILD WINDOWS_BUILD [WINDOWS32_BUILD]
# (all already built, HOST_BUILD with its tests, the Windows builds with
# their zips; the 32-bit build is checked for its DLLs only). With
# ZELK_CI_TALLY set, each group of checks also appends "PASSED FAILED WHAT"
# to that file (.ci/run's closing count).
set -euo pipefail
cd "$(dirname "$0")/../.."
host=$(realpath "$1")
win=$(realpath "$2")
win32=${3:+$(realpath "$3")}
jobs=${ZELK_JOBS:-$(nproc)}  # ZELK_JOBS: parallel jobs, as for .ci/run
[ -x "$host/zelk_tests" ] || { echo "no test binary $host/zelk_tests: build $1 with its tests first" >&2; exit 1; }

. tests/platform/cross_checks.sh
finish() {
  echo "windows: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# The DLLs a Windows executable imports (objdump -p): all must come with
# Windows itself. One check per executable.
check_dlls() {
  local exe=$1 build=$2 dlls dll bad=0
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | sort -f | tr '\n' ' ')
  echo "$(basename "$exe"): $dlls"
  for dll in $dlls; do
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll) ;;
      *) echo "$exe needs $dll, which Windows does not have" >&2; bad=1 ;;
    esac
  done
  [ -n "$dlls" ] || bad=1
  count $((1 - bad)) "$bad" "$build: $(basename "$exe") needs only Windows' DLLs"
}

echo "== the zip: three programs, README.txt and copyright.txt with CR LF line ends"
zips=("$win"/zelk-*-windows-x86_64.zip)
if [ ! -f "${zips[0]}" ]; then
  echo "no zelk-*-windows-x86_64.zip in $win (cmake --build $2 --target package)" >&2
  count 0 1 "Windows: the zip"
  finish
fi
top=$(basename "${zips[0]}" .zip)
listed=$(cmake -E tar tf "${zips[0]}" | sort | tr '\n' ' ')
want="$top/README.txt $top/copyright.txt $top/zelk-tool.exe $top/zelk-uci.exe $top/zelk.exe "
echo "${zips[0]##*/}: $listed"
bad=0
if [ "$listed" != "$want" ]; then
  echo "the zip holds '$listed', expected '$want'" >&2
  bad=1
fi
rm -rf "$win/unpacked"
mkdir "$win/unpacked"
(cd "$win/unpacked" && cmake -E tar xf "${zips[0]}")
ship="$win/unpacked/$top"
for text in README.txt copyright.txt; do
  # Every line ends in CR LF: as many CR LF as LF, and the file ends in one.
  if [ ! -s "$ship/$text" ] || [ "$(tr -cd '\n' < "$ship/$text" | wc -c)" != "$(grep -c $'\r$' "$ship/$text")" ] ||
     [ "$(tail -c 2 "$ship/$text" | od -An -tx1 | tr -d ' ')" != 0d0a ]; then
    echo "$text in the zip is missing or has lines without CR LF" >&2
    bad=1
  fi
done
count $((1 - bad)) "$bad" "Windows: the zip's contents and line ends"

echo "== the executables need no DLL but Windows' own"
for name in zelk zelk-uci zelk-tool; do check_dlls "$ship/$name.exe" Windows; done
if [ -n "$win32" ]; then
  echo "== the 32-bit build (built, not run: Wine here runs 64-bit programs)"
  for name in zelk zelk-uci zelk-tool; do check_dlls "$win32/$name.exe" "Windows 32-bit"; done
fi

# A throwaway Wine prefix, no debug output, no window and no offer to
# install Mono or Gecko; one persistent wineserver for the whole run, so
# that each program starts in a fraction of a second.
export WINEDEBUG=-all
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/zelk-wine.XXXXXX")
export WINEPREFIX
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

echo "== starting Wine in $WINEPREFIX"
if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
  echo "windows: skipped: Wine is not installed"
  count 0 0 "Windows under Wine: skipped, Wine is not installed"
  finish
  exit
fi
wineserver -p 2>/dev/null || true
if ! timeout 300 wineboot -i >/dev/null 2>&1 || ! timeout 60 wine cmd /c echo wine-started 2>/dev/null | grep -q wine-started; then
  echo "windows: skipped: Wine cannot start here (wineboot or its own cmd.exe failed)"
  count 0 0 "Windows under Wine: skipped, Wine cannot start"
  finish
  exit
fi
wine --version

# Everything below runs the programs as the zip ships them (stripped),
# through runners that make them look like native ones to the tests.
for name in zelk zelk-uci zelk-tool; do
  printf '#!/bin/sh\nexec wine %s/%s.exe "$@"\n' "$ship" "$name" > "$win/$name-wine"
  chmod +x "$win/$name-wine"
done

target_tool() { wine "$ship/zelk-tool.exe" "$@"; }
target_engine() { wine "$ship/zelk.exe"; }

echo "== the dialogue tables (LF and CR LF), the tool tests and polyglot, against the Windows binaries"
# ZELK_TEST_WINDOWS: the dialogue tables' Windows outputs apply, and each
# table runs once more with CR LF line ends.
filter='Table/Dialogues.*:StandardTable/Dialogues.*:Table/CrLfDialogues.*:StandardTable/CrLfDialogues.*'
# Of epd's tests, two need what only POSIX has: signals sent to the parent
# and a pseudo-terminal; the workers' end with their parent is checked below.
filter+=':DialogueReader.*:Tool*:*Polyglot*:-ToolEpd.WorkersEndWithTheirParent:ToolEpd.ShowsProgressOnATerminal'
export ZELK_TEST_WINDOWS=1
run_process_tests "$host" "$win/zelk-wine" "$win/zelk-tool-wine" "$win/zelk-uci-wine" \
  "$filter" "$jobs" "Windows: dialogue tables, tool tests and polyglot games" "$win/windows-tests"

echo "== bench: signature 47001386, every position's move, score and nodes as on Linux"
wine "$ship/zelk-tool.exe" bench > "$win/bench.txt" || true
"$host/zelk-tool" bench > "$win/bench-host.txt" || true
tail -n 1 "$win/bench.txt"
# The rows without their times; the totals line holds times only.
rows() { grep -v '^nodes ' "$1" | awk '{ $NF = ""; print }'; }
bad=0
grep -qx 'signature 47001386' "$win/bench.txt" || { echo "bench signature differs" >&2; bad=1; }
if ! diff <(rows "$win/bench-host.txt") <(rows "$win/bench.txt"); then
  echo "bench rows differ from Linux" >&2
  bad=1
fi
count $((1 - bad)) "$bad" "Windows: bench"

echo "== epd -j 2: the results of the Linux tool, in the file's order"
# EPD lines with bm and am, a position line's worth of game, a bad line, and
# perft counts; the times are left out of the comparison.
cat > "$win/check.epd" <<'EPD'
8/P7/8/8/8/8/8/K6k w - - id "promotes"; bm a8=Q;
r5k1/8/8/8/8/8/5PPP/6K1 b - - id "mates"; bm Ra1#;
6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - id "back rank"; am Rd7;
# a comment line
8/8/8/8/8/8/8/8 w - - id "no kings";
r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - ;D1 48 ;D2 2039 ;D3 97862
4k3/8/8/8/8/8/4P3/4K3 w - - 0 1 id "pawn";
EPD
untimed() { sed -E 's/"ms":[0-9]+/"ms":-/; s/"nps":[0-9]+/"nps":-/; s/"seconds":[0-9.e+-]+/"seconds":-/'; }
want=$("$host/zelk-tool" epd "$win/check.epd" -j 2 --json | untimed) || true
got=$(wine "$ship/zelk-tool.exe" epd "$win/check.epd" -j 2 --json | untimed) || true
echo "$got" | tail -n 1
bad=0
if [ -z "$want" ] || ! diff <(echo "$want") <(echo "$got"); then
  echo "epd -j 2 differs from Linux" >&2
  bad=1
fi
count $((1 - bad)) "$bad" "Windows: epd -j 2 equal to Linux"

echo "== epd's workers end with their parent, however it ends"
for k in $(seq 1 20); do echo "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R b KQ - 0 8"; done > "$win/workers.epd"
# The worker handed line 1 stops itself (the test hook): only the job that
# holds the workers can end it.
ZELK_TOOL_EPD_TEST_STOP_LINE=1 wine "$ship/zelk-tool.exe" epd "$win/workers.epd" -j 2 > /dev/null 2>&1 &
parent=$!
# The parent and its two workers, each a process of its own under Wine.
running() { { pgrep -f "zelk-tool.exe epd $win/workers.epd" || true; } | { grep -vx "$parent" || true; } | wc -l; }
for ((k = 0; k < 100 && $(running) < 2; k++)); do sleep 0.1; done
started=$(running)
kill -9 "$parent"
wait "$parent" 2>/dev/null || true
for ((k = 0; k < 50 && $(running) > 0; k++)); do sleep 0.1; done
left=$(running)
echo "$started workers ran; $left left 5 s after their parent was killed"
bad=0
if [ "$started" -ne 2 ] || [ "$left" -ne 0 ]; then bad=1; fi
count $((1 - bad)) "$bad" "Windows: epd workers end with their parent"

check_perft_suite Windows
check_searches "$host" Windows
finish
