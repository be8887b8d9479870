#!/usr/bin/env bash
# Measures zelk-tool's perft against Debian's stockfish package's own perft on
# this machine: the start position at depth 6 and the kiwipete position at
# depth 5, each leaf count checked and the time ratio printed. A measurement,
# not a test: it exits 0 (and says so) when that engine is not installed.
#   tools/compare-perft.sh [path/to/zelk-tool]   (default: build/zelk-tool)
set -euo pipefail
cd "$(dirname "$0")/.."

tool=${1:-build/zelk-tool}
reference=/usr/games/stockfish
if [ ! -x "$reference" ]; then
  echo "compare-perft: $reference is not installed (Debian: apt-get install stockfish); nothing measured"
  exit 0
fi
if [ ! -x "$tool" ]; then
  echo "compare-perft: $tool not found; build it first (see README)" >&2
  exit 2
fi

KIWIPETE="r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"

now() { date +%s.%N; }

# name, FEN ("startpos" or a FEN), depth
measure() {
  local name=$1 fen=$2 depth=$3 position start ours_s ref_s ours ref
  if [ "$fen" = startpos ]; then position="position startpos"; else position="position fen $fen"; fi
  start=$(now)
  ours=$("$tool" perft "$fen" "$depth")
  ours_s=$(echo "$(now) - $start" | bc)
  start=$(now)
  ref=$(printf '%s\ngo perft %s\nquit\n' "$position" "$depth" | "$reference" | sed -n 's/^Nodes searched: //p')
  ref_s=$(echo "$(now) - $start" | bc)
  local verdict="leaves agree"
  [ "$ours" = "$ref" ] || verdict="LEAVES DIFFER"
  printf '%-10s depth %s  zelk %s in %.3f s  reference %s in %.3f s  ratio %.2f  %s\n' \
    "$name" "$depth" "$ours" "$ours_s" "$ref" "$ref_s" "$(echo "$ours_s / $ref_s" | bc -l)" "$verdict"
}

measure startpos startpos 6
measure kiwipete "$KIWIPETE" 5
