# Checks that every cross build runs against its binaries, sourced by the
# platform scripts. The caller defines target_tool and target_engine, which
# run the build's zelk-tool (with its arguments) and zelk (on standard input).

# The script's running count: each group of checks adds PASSED FAILED WHAT,
# also to CI's closing count when $ZELK_CI_TALLY names its file.
passed=0
failed=0
count() {
  passed=$((passed + $1))
  failed=$((failed + $2))
  if [ -n "${ZELK_CI_TALLY:-}" ]; then echo "$1 $2 $3" >> "$ZELK_CI_TALLY"; fi
}

# The process tests of the host build's test binary HOST/zelk_tests, told by
# the environment to run the wrapper scripts ENGINE, TOOL and STANDARD, on
# JOBS shards at once; counted under WHAT. Further variables for the tests
# may be given in the environment of the call.
run_process_tests() {
  local host=$1 engine=$2 tool=$3 standard=$4 filter=$5 jobs=$6 what=$7 logs=$8
  local k status=0 ok bad pids=()
  for ((k = 0; k < jobs; k++)); do
    ZELK_TEST_ENGINE=$engine ZELK_TEST_TOOL=$tool ZELK_TEST_STANDARD=$standard \
      GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$k "$host/zelk_tests" --gtest_brief=1 \
      --gtest_filter="$filter" > "$logs-$k.log" 2>&1 &
    pids+=($!)
  done
  for ((k = 0; k < jobs; k++)); do wait "${pids[$k]}" || status=1; done
  cat "$logs"-*.log
  ok=$(cat "$logs"-*.log | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' | awk '{n += $1} END {print n + 0}')
  bad=$(cat "$logs"-*.log | sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below.*/\1/p' | awk '{n += $1} END {print n + 0}')
  # A shard that ended without its summary (a crash) is one failure.
  if [ "$status" -ne 0 ] && [ "$bad" -eq 0 ]; then bad=1; fi
  echo "$ok process tests passed, $bad failed"
  count "$ok" "$bad" "$what"
}

# Perft on the whole suite: for each position the deepest count of at most
# 1000000 leaves (else the shallowest one) must be the suite's.
check_perft_suite() {
  local name=$1 run=0 wrong=0 fen depth leaves got status
  echo "== perft on the suite, the deepest depth of at most 1000000 leaves"
  while IFS=$'\t' read -r fen depth leaves; do
    status=0
    got=$(target_tool perft "$fen" "$depth") || status=$?
    if [ "$got" != "$leaves" ]; then
      echo "perft $depth of '$fen': $name '$got' (exit status $status), expected $leaves" >&2
      wrong=$((wrong + 1))
    fi
    run=$((run + 1))
  done < <(awk -F' ;' '!/^#/ && NF > 1 {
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
    wrong=$((wrong + 1))
  fi
  count $((run - wrong)) "$wrong" "$name: perft positions"
}

# The searches of tests/data/search_positions.txt, whose best move, score
# and nodes (zelk-tool search) and whose replies (zelk, bytes compared) must
# equal the x86-64 Linux build's in HOST.
check_searches() {
  local host=$1 name=$2 p want got want_replies got_replies input agree=0 differ=0 positions
  mapfile -t positions < <(grep -v -e '^#' -e '^$' tests/data/search_positions.txt)
  echo "== searches: best move, score and nodes as on x86-64 Linux"
  for p in "${positions[@]}"; do
    want=$("$host/zelk-tool" search "$p") || true
    got=$(target_tool search "$p") || true
    echo "$p: $got"
    input=$(printf 'isready\nposition %s\ngo wtime 1000 btime 1000\n' "$p")
    want_replies=$("$host/zelk" <<<"$input") || true
    got_replies=$(target_engine <<<"$input") || true
    if [ -z "$want" ] || [ "$want" != "$got" ]; then
      echo "search '$p': x86-64 '$want', $name '$got'" >&2
      differ=$((differ + 1))
    elif [ "$want_replies" != "$got_replies" ]; then
      echo "engine replies for '$p' differ: x86-64 '$want_replies', $name '$got_replies'" >&2
      differ=$((differ + 1))
    else
      agree=$((agree + 1))
    fi
  done
  count "$agree" "$differ" "$name: searches"
}
