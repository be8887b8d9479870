#!/usr/bin/env bash
# The 32-bit ARM build under qemu-arm: the dialogue tables of zelk and
# zelk-uci, perft on the whole suite and searches that must equal the x86-64
# build's to the node.
# Usage: tests/platform/arm_check.sh HOST_BUILD ARM_BUILD (both already built)
set -euo pipefail
cd "$(dirname "$0")/../.."
host=$(realpath "$1")
arm=$(realpath "$2")
jobs=${ZELK_JOBS:-$(nproc)}  # ZELK_JOBS: parallel jobs, as for .ci/run

# Runners that make the ARM binaries look like native ones to the tests.
for name in zelk zelk-uci zelk-tool; do
  printf '#!/bin/sh\nexec qemu-arm %s/%s "$@"\n' "$arm" "$name" > "$arm/$name-qemu"
  chmod +x "$arm/$name-qemu"
done

echo "== the dialogue tables and the tool tests, against the ARM binaries"
cmake -S . -B "$arm/host-tests" -DZELK_TEST_ENGINE="$arm/zelk-qemu" -DZELK_TEST_TOOL="$arm/zelk-tool-qemu" \
  -DZELK_TEST_STANDARD="$arm/zelk-uci-qemu" >/dev/null
cmake --build "$arm/host-tests" -j"$jobs" --target zelk_tests >/dev/null
"$arm/host-tests/zelk_tests" --gtest_brief=1 --gtest_filter='Table/Dialogues.*:StandardTable/Dialogues.*:Tool*'

echo "== perft on the suite, the deepest depth of at most 1000000 leaves"
run=0
while IFS=$'\t' read -r fen depth leaves; do
  got=$(qemu-arm "$arm/zelk-tool" perft "$fen" "$depth")
  if [ "$got" != "$leaves" ]; then
    echo "perft $depth of '$fen': ARM $got, expected $leaves" >&2
    exit 1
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
if [ "$run" -ne 128 ]; then echo "perft: $run positions run, the suite has 128" >&2; exit 1; fi
echo "128 positions agree"

echo "== searches: best move, score and nodes as on x86-64"
positions=(
  'startpos moves e2e4 e7e5'
  'fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1'
  'fen 8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1'
  'fen 4k3/1P6/8/8/8/8/8/4K3 w - - 0 1'
)
for p in "${positions[@]}"; do
  want=$("$host/zelk-tool" search "$p")
  got=$(qemu-arm "$arm/zelk-tool" search "$p")
  echo "$p: $got"
  if [ -z "$want" ] || [ "$want" != "$got" ]; then
    echo "search '$p': x86-64 '$want', ARM '$got'" >&2
    exit 1
  fi
  input=$(printf 'isready\nposition %s\ngo wtime 1000 btime 1000\n' "$p")
  want=$("$host/zelk" <<<"$input")
  got=$(qemu-arm "$arm/zelk" <<<"$input")
  if [ "$want" != "$got" ]; then
    echo "engine replies for '$p' differ: x86-64 '$want', ARM '$got'" >&2
    exit 1
  fi
done
echo "ARM build agrees"
