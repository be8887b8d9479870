#!/usr/bin/env bash
# The 32-bit ARM build under qemu-arm: the dialogue tables of zelk and
# zelk-uci, perft on the whole suite and searches that must equal the x86-64
# build's to the node. Every check runs; the last line counts them, and the
# exit status is 1 when one failed.
# Usage: tests/platform/arm_check.sh HOST_BUILD ARM_BUILD (both already built;
# HOST_BUILD with its tests). With ZELK_CI_TALLY set, each group of checks
# also appends "PASSED FAILED WHAT" to that file (.ci/run's closing count).
set -euo pipefail
cd "$(dirname "$0")/../.."
host=$(realpath "$1")
arm=$(realpath "$2")
[ -x "$host/zelk_tests" ] || { echo "no test binary $host/zelk_tests: build $1 with its tests first" >&2; exit 1; }

passed=0
failed=0
count() {
  passed=$((passed + $1))
  failed=$((failed + $2))
  if [ -n "${ZELK_CI_TALLY:-}" ]; then echo "$1 $2 $3" >> "$ZELK_CI_TALLY"; fi
}

# Runners that make the ARM binaries look like native ones to the tests.
for name in zelk zelk-uci zelk-tool; do
  printf '#!/bin/sh\nexec qemu-arm %s/%s "$@"\n' "$arm" "$name" > "$arm/$name-qemu"
  chmod +x "$arm/$name-qemu"
done

echo "== the dialogue tables and the tool tests, against the ARM binaries"
# The host build's own test binary, told by the environment which binaries to run.
log="$arm/arm-tests.log"
status=0
ZELK_TEST_ENGINE="$arm/zelk-qemu" ZELK_TEST_TOOL="$arm/zelk-tool-qemu" ZELK_TEST_STANDARD="$arm/zelk-uci-qemu" \
  "$host/zelk_tests" --gtest_brief=1 --gtest_filter='Table/Dialogues.*:StandardTable/Dialogues.*:Tool*' \
  2>&1 | tee "$log" || status=$?
ok=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$log")
bad=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below.*/\1/p' "$log")
ok=${ok:-0}
bad=${bad:-0}
# A run that ended without its summary (a crash) is one failure.
if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then bad=1; fi
count "$ok" "$bad" "ARM: dialogue tables and tool tests"

echo "== perft on the suite, the deepest depth of at most 1000000 leaves"
run=0
wrong=0
while IFS=$'\t' read -r fen depth leaves; do
  got=$(qemu-arm "$arm/zelk-tool" perft "$fen" "$depth") || true
  if [ "$got" != "$leaves" ]; then
    echo "perft $depth of '$fen': ARM $got, expected $leaves" >&2
    wrong=$((wrong + 1))
  fi
  run=$((run + 1))
done < <(awk -F' ;' '!/^#/ && NF > 1 {
  # The deepest count of at most a million leaves, else the shallowest one.
  depth = 0; shallow = 99
  for (i = 2; i <= NF; i++) {
    split($i, f, " ")
    d = substr(f[1], 2) + 0
    if (f[2] + 0 <= 1000000 && d > depth) { depth = d; leaves = f[2] }
    if (d < shallow) { shallow = d; shallow_leaves = f[2] }
  }
  if (depth == 0) { depth = shallow; leaves = shallow_leaves }
  print $1 "\t" depth "\t" leaves
}' tests/data/perft.epd)
echo "$((run - wrong)) of $run positions agree"
# A suite not read as it is (128 positions) is one failure more.
if [ "$run" -ne 128 ]; then
  echo "perft: $run positions run, the suite has 128" >&2
  count $((run - wrong)) $((wrong + 1)) "ARM: perft positions"
else
  count $((run - wrong)) "$wrong" "ARM: perft positions"
fi

echo "== searches: best move, score and nodes as on x86-64"
mapfile -t positions < <(grep -v -e '^#' -e '^$' tests/data/search_positions.txt)
agree=0
differ=0
for p in "${positions[@]}"; do
  want=$("$host/zelk-tool" search "$p") || true
  got=$(qemu-arm "$arm/zelk-tool" search "$p") || true
  echo "$p: $got"
  input=$(printf 'isready\nposition %s\ngo wtime 1000 btime 1000\n' "$p")
  want_replies=$("$host/zelk" <<<"$input") || true
  got_replies=$(qemu-arm "$arm/zelk" <<<"$input") || true
  if [ -z "$want" ] || [ "$want" != "$got" ]; then
    echo "search '$p': x86-64 '$want', ARM '$got'" >&2
    differ=$((differ + 1))
  elif [ "$want_replies" != "$got_replies" ]; then
    echo "engine replies for '$p' differ: x86-64 '$want_replies', ARM '$got_replies'" >&2
    differ=$((differ + 1))
  else
    agree=$((agree + 1))
  fi
done
count "$agree" "$differ" "ARM: searches"

echo "arm: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
