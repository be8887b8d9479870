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

. tests/platform/cross_checks.sh

# Runners that make the ARM binaries look like native ones to the tests.
for name in zelk zelk-uci zelk-tool; do
  printf '#!/bin/sh\nexec qemu-arm %s/%s "$@"\n' "$arm" "$name" > "$arm/$name-qemu"
  chmod +x "$arm/$name-qemu"
done

target_tool() { qemu-arm "$arm/zelk-tool" "$@"; }
target_engine() { qemu-arm "$arm/zelk"; }

echo "== the dialogue tables and the tool tests, against the ARM binaries"
# The host build's own test binary, told by the environment which binaries
# to run, on ZELK_JOBS (as for .ci/run) shards at once.
run_process_tests "$host" "$arm/zelk-qemu" "$arm/zelk-tool-qemu" "$arm/zelk-uci-qemu" \
  'Table/Dialogues.*:StandardTable/Dialogues.*:Tool*' "${ZELK_JOBS:-$(nproc)}" "ARM: dialogue tables and tool tests" "$arm/arm-tests"
check_perft_suite ARM
check_searches "$host" ARM

echo "arm: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
