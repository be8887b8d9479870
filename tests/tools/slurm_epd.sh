#!/usr/bin/env bash
# zelk-tool epd over a Slurm job array on a one-node cluster that this script
# starts itself (munged, slurmctld and slurmd with their own key, ports and
# folders, stopped again at the end): task K of N runs
# `zelk-tool epd FILE --shard K/N --json`, then `zelk-tool epd-join` checks
# the shares and joins them, and the joined output must equal the run of the
# whole file on this machine, times apart. With --local, or when Slurm cannot
# start here, the N shares are run as plain processes instead (exit status
# 77 then tells that Slurm itself was not tried or could not start, after
# the join has been checked all the same).
# Usage: slurm_epd.sh ZELK_TOOL [--local] [SHARES (4)]   (half a minute)
# Needs root and the Debian packages slurm-wlm and munge for the Slurm run.
set -euo pipefail
tool=$(realpath "$1")
shift
local_only=no
if [ "${1:-}" = --local ]; then local_only=yes; shift; fi
shards=${1:-4}
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/zelk-slurm.XXXXXX)
chmod 755 "$work"
started=()  # the pid files of the daemons started here

cleanup() {
  if [ -n "${SLURM_CONF:-}" ] && [ -f "$work/slurmctld.pid" ]; then
    scancel --quiet --name=zelk-epd 2>/dev/null || true
  fi
  local pidfile pid
  for pidfile in "${started[@]}"; do
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || true
  done
  sleep 1
  for pidfile in "${started[@]}"; do
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The file: the perft suite (its counts up to 200,000 leaves) and a few
# searched positions with bm / am tests, one of them a bad line.
{
  cat "$here/tests/data/perft.epd"
  printf '%s\n' \
    '8/P7/8/8/8/8/8/K6k w - - bm a8=Q; id "promote";' \
    'r5k1/8/8/8/8/8/5PPP/6K1 b - - bm Ra1#; id "back rank";' \
    '8/8/4k3/8/2R5/8/4K3/8 w - - am Ke3; id "avoid";' \
    'R5k1/5ppp/8/8/8/8/8/6K1 b - - bm Kf8;' \
    '6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - bm Rd8#; id "mate";'
} > "$work/positions.epd"
options=(--json --max-nodes 200000)
mkdir -p "$work/out"

# The same file on this machine alone, for the comparison.
status=0
"$tool" epd "$work/positions.epd" "${options[@]}" > "$work/whole.json" || status=$?
[ "$status" -le 1 ] || { echo "FAIL: the whole run ended with status $status" >&2; exit 1; }

# Tries to bring up the cluster; 1 when any part of it cannot start.
start_cluster() {
  local p
  for p in munged slurmctld slurmd sbatch sinfo scancel; do
    command -v "$p" >/dev/null || { echo "slurm: $p is not installed"; return 1; }
  done
  [ "$(id -u)" = 0 ] || { echo "slurm: the daemons need root"; return 1; }
  # A key of its own; munged wants its folders closed to others.
  mkdir -p "$work/munge" "$work/state" "$work/spool" "$work/log"
  chmod 711 "$work/munge"
  head -c 1024 /dev/urandom > "$work/munge/munge.key"
  chmod 400 "$work/munge/munge.key"
  started+=("$work/munge/munged.pid")
  munged -f --socket="$work/munge/socket" --key-file="$work/munge/munge.key" \
    --log-file="$work/log/munged.log" --pid-file="$work/munge/munged.pid" \
    --seed-file="$work/munge/munged.seed" || { echo "slurm: munged did not start"; return 1; }
  # Two free ports, so that this cluster meets no other.
  local ports=() port
  while [ ${#ports[@]} -lt 2 ]; do
    port=$((20000 + RANDOM % 30000))
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || ports+=("$port")
  done
  local node
  node=$(hostname -s)
  cat > "$work/slurm.conf" <<EOF
ClusterName=zelk
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=${ports[0]}
SlurmdPort=${ports[1]}
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/socket
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
SwitchType=switch/none
JobCompType=jobcomp/none
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
ReturnToService=2
InactiveLimit=0
KillWait=5
NodeName=$node NodeAddr=127.0.0.1 CPUs=2 State=UNKNOWN
PartitionName=zelk Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF=$work/slurm.conf
  started+=("$work/slurmctld.pid" "$work/slurmd.pid")
  slurmctld -f "$SLURM_CONF" -i || { echo "slurm: slurmctld did not start"; return 1; }
  slurmd -f "$SLURM_CONF" || { echo "slurm: slurmd did not start"; return 1; }
  local tries
  for tries in $(seq 60); do
    if sinfo -h -o %t 2>/dev/null | grep -qx idle; then return 0; fi
    sleep 0.5
  done
  echo "slurm: the node did not come up"
  tail -n 5 "$work/log/slurmctld.log" "$work/log/slurmd.log" 2>/dev/null || true
  return 1
}

ran_on=slurm
if [ "$local_only" = yes ]; then
  ran_on=local
elif ! start_cluster; then
  ran_on=local
fi

if [ "$ran_on" = slurm ]; then
  # The job script as the README gives it: status 1 (a line skipped) is a
  # finished share; the join reports the skipped lines.
  cat > "$work/epd-array.sh" <<'EOF'
#!/bin/sh
#SBATCH --job-name=zelk-epd
#SBATCH --cpus-per-task=1
status=0
"$ZELK_TOOL" epd "$EPD_FILE" $EPD_OPTIONS -j "$SLURM_CPUS_PER_TASK" \
  --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" \
  > "$OUT/shard-$SLURM_ARRAY_TASK_ID.json" || status=$?
[ "$status" -le 1 ]
EOF
  status=0
  ZELK_TOOL=$tool EPD_FILE=$work/positions.epd EPD_OPTIONS="${options[*]}" OUT=$work/out \
    timeout 300 sbatch --quiet --wait --array="1-$shards" --export=ALL \
    --output="$work/log/task-%a.log" "$work/epd-array.sh" || status=$?
  if [ "$status" -eq 0 ]; then
    echo "slurm: $shards array tasks ran on the one-node cluster $(hostname -s)"
  elif compgen -G "$work/log/task-*.log" > /dev/null; then
    echo "FAIL: the job array failed (status $status)" >&2
    cat "$work"/log/task-*.log >&2 || true
    exit 1
  else
    # The cluster came up but ran no task: Slurm cannot run jobs here.
    echo "slurm: the job array ran no task (status $status)"
    tail -n 5 "$work/log/slurmctld.log" "$work/log/slurmd.log" 2>/dev/null || true
    ran_on=local
  fi
fi
if [ "$ran_on" = local ]; then
  for k in $(seq "$shards"); do
    status=0
    "$tool" epd "$work/positions.epd" "${options[@]}" --shard "$k/$shards" > "$work/out/shard-$k.json" || status=$?
    [ "$status" -le 1 ] || { echo "FAIL: share $k ended with status $status" >&2; exit 1; }
  done
  echo "local: $shards shares run as processes on this machine"
fi

share_files=()
for k in $(seq "$shards"); do share_files+=("$work/out/shard-$k.json"); done
status=0
"$tool" epd-join "$work/positions.epd" "${share_files[@]}" > "$work/joined.json" || status=$?
[ "$status" -le 1 ] || { echo "FAIL: epd-join ended with status $status" >&2; exit 1; }
untimed() { sed -E 's/"(ms|nps|seconds)":[0-9.e+-]+/"\1":#/g' "$1"; }
if ! diff <(untimed "$work/whole.json") <(untimed "$work/joined.json") > "$work/diff.txt"; then
  echo "FAIL: the joined output differs from the whole run:" >&2
  head -n 20 "$work/diff.txt" >&2
  exit 1
fi
echo "joined: $(wc -l < "$work/joined.json") lines, equal to the whole run but for times"
tail -n 1 "$work/joined.json"
echo PASS
[ "$ran_on" = slurm ] || exit 77
