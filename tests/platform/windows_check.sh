#!/usr/bin/env bash
# The 64-bit Windows build under Wine: its zip, static executables, the
# dialogue tables of zelk.exe and zelk-uci.exe (also with CR LF line ends),
# the tool tests, games through polyglot, the bench, perft on the whole
# suite and searches that must equal the x86-64 Linux build's to the node.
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

passed=0
failed=0
count() {
  passed=$((passed + $1))
  failed=$((failed + $2))
  if [ -n "${ZELK_CI_TALLY:-}" ]; then echo "$1 $2 $3" >> "$ZELK_CI_TALLY"; fi
}
finish() {
  echo "windows: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# The DLLs a Windows executable imports (objdump -p): all must come with
# Windows itself. One check per executable.
check_dlls() {
  local exe=$1 dlls dll bad=0
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | sort -f | tr '\n' ' ')
  echo "$(basename "$exe"): $dlls"
  for dll in $dlls; do
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-*.dll) ;;
      *) echo "$exe needs $dll, which Windows does not have" >&2; bad=1 ;;
    esac
  done
  [ -n "$dlls" ] || bad=1
  count $((1 - bad)) "$bad" "Windows: $(basename "$exe") needs only Windows' DLLs"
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
for name in zelk zelk-uci zelk-tool; do check_dlls "$ship/$name.exe"; done
if [ -n "$win32" ]; then
  echo "== the 32-bit build (built, not run: Wine here runs 64-bit programs)"
  for name in zelk zelk-uci zelk-tool; do check_dlls "$win32/$name.exe"; done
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

. tests/platform/cross_checks.sh
target_tool() { wine "$ship/zelk-tool.exe" "$@"; }
target_engine() { wine "$ship/zelk.exe"; }

echo "== the dialogue tables (LF and CR LF), the tool tests and polyglot, against the Windows binaries"
# ZELK_TEST_WINDOWS: the dialogue tables' Windows outputs apply, and each
# table runs once more with CR LF line ends.
filter='Table/Dialogues.*:StandardTable/Dialogues.*:Table/CrLfDialogues.*:StandardTable/CrLfDialogues.*'
filter+=':DialogueReader.*:Tool*:*Polyglot*:-ToolEpd*'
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

check_perft_suite Windows
check_searches "$host" Windows
finish
