#!/usr/bin/env bash
# The reference comparison: zelk-tool search of this tree against the same
# search of commit b68831b, the last build before the leaf shortcuts, on
# seeded random positions (games and set-ups no game reaches); move, score,
# depth and node count must agree on every line.
#
# usage: tests/platform/reference_check.sh SEED COUNT [BUILD_DIR]
#   BUILD_DIR holds this tree's zelk-tool (default: build).
#   ZELK_REF_TOOL: a reference zelk-tool to use instead of building one
#   (it is built once into build-ref/ otherwise, from the repository's history).
#   ZELK_JOBS: searches run at once (default: nproc).
# Exit status 0 when every line agrees, 1 at any difference (each one printed
# with the line and both outputs), 2 on bad arguments or a failed set-up.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  sed -n '7,12p' "$0" >&2
  exit 2
fi
seed=$1
count=$2
build=${3:-build}
jobs=${ZELK_JOBS:-$(nproc)}
reference=b68831b
tool=$build/zelk-tool
[ -x "$tool" ] || { echo "reference check: no $tool; build the tree first" >&2; exit 2; }

# ---------------------------------------------------------------- the reference build
ref_tool=${ZELK_REF_TOOL:-}
if [ -z "$ref_tool" ]; then
  ref_dir=build-ref
  ref_tool=$ref_dir/build/zelk-tool
  if [ ! -x "$ref_tool" ]; then
    if ! git cat-file -e "$reference^{commit}" 2>/dev/null; then
      # A shallow clone (as CI may make) lacks the old commit: fetch it.
      if [ "$(git rev-parse --is-shallow-repository)" = true ]; then
        git fetch --quiet --unshallow || git fetch --quiet origin "$reference" || true
      fi
    fi
    if ! git cat-file -e "$reference^{commit}" 2>/dev/null; then
      echo "reference check: commit $reference is not in this repository's history (a shallow clone that could not be deepened?); fetch it or set ZELK_REF_TOOL" >&2
      exit 2
    fi
    rm -rf "$ref_dir"
    mkdir -p "$ref_dir/src"
    git archive "$reference" | tar -x -C "$ref_dir/src"
    cmake -S "$ref_dir/src" -B "$ref_dir/build" -DCMAKE_BUILD_TYPE=Release -DZELK_TESTS=OFF > "$ref_dir/cmake.log"
    cmake --build "$ref_dir/build" -j"$jobs" --target zelk-tool > "$ref_dir/build.log" ||
      { tail -n 40 "$ref_dir/build.log" >&2; exit 2; }
  fi
fi
[ -x "$ref_tool" ] || { echo "reference check: no reference tool $ref_tool" >&2; exit 2; }

# ---------------------------------------------------------------- the positions
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Numbered from 1 in the generator's order, so that a line can be found again.
"$tool" positions "$seed" "$count" --kinds | nl -ba -w1 -s' ' > "$work/positions"
echo "reference check: seed $seed, $count positions, $jobs at once, $reference from $ref_tool"
echo "reference check: rerun with tests/platform/reference_check.sh $seed $count"

# Lines where b68831b is at fault are left out by rule (none so far): a
# rule is a grep -E pattern on the "N KIND position-line" text, with the
# reason beside it in README.md's list.
excluded_rules=()
if [ ${#excluded_rules[@]} -gt 0 ]; then
  grep -v -E "$(IFS='|'; echo "${excluded_rules[*]}")" "$work/positions" > "$work/compared" || true
else
  cp "$work/positions" "$work/compared"
fi
left_out=$(( $(wc -l < "$work/positions") - $(wc -l < "$work/compared") ))

# ---------------------------------------------------------------- the comparison
# One line: both searches, a difference written to its own file. Every line
# is one argument, so each builds the same "position" line.
compare_line() {
  local number=$1 labelled=$2
  local line=${labelled#* }
  local ours theirs
  ours=$("$tool" search "$line" 2>&1) || ours="exit $?: $ours"
  theirs=$("$ref_tool" search "$line" 2>&1) || theirs="exit $?: $theirs"
  if [ "$ours" != "$theirs" ]; then
    printf 'line %s: %s\n  this tree: %s\n  %s: %s\n' "$number" "$labelled" "$ours" "$reference" "$theirs" \
      > "$work/diff.$number"
  fi
}
export -f compare_line
export tool ref_tool reference work
xargs -d '\n' -P "$jobs" -n 1 bash -c 'compare_line "${1%% *}" "${1#* }"' _ < "$work/compared"

echo "reference check: kinds: $(cut -d' ' -f2 "$work/compared" | sort | uniq -c | awk '{printf "%s %s, ", $2, $1}' | sed 's/, $//')"
[ "$left_out" -eq 0 ] || echo "reference check: $left_out lines left out by rule"
if compgen -G "$work/diff.*" > /dev/null; then
  cat "$work"/diff.* | head -n 200
  echo "reference check: $(ls "$work"/diff.* | wc -l) of $(wc -l < "$work/compared") lines differ (seed $seed)" >&2
  exit 1
fi
echo "reference check: all $(wc -l < "$work/compared") lines agree with $reference"
