#!/bin/sh
# Measures whole korvante runs against two floors, each a minimal program that does the same
# system work and nothing else: for a full user file the positioned reader (32,767 reads of
# 370 bytes, a small file written), for an empty one the start floor (local date, the user
# file opened, the report created with its first 40 bytes, one error line). Run by hand,
# never by the tests. Needs hyperfine and GNU time (apt-get install hyperfine time), python3,
# gcc and g++.
#   bench/run.sh [rounds]   prints both programs' medians, the ratio and the peak memory
# Each round times both programs back to back; the ratio printed is the median of the rounds'
# ratios, so that load from elsewhere on the machine hits both sides of a ratio alike. The
# files live in /dev/shm when there is one: on a disk file system the report's replacement
# can start a write-back on close, and the device's time would drown the programs' own.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
rounds=${1:-7}
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cmake --workflow --preset release >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  exit 1
fi
korvante="$root/build/release/korvante"
g++ -std=c++20 -O2 -o "$work/reference_reader" bench/reference_reader.cpp
gcc -std=c11 -O2 -o "$work/start_floor" bench/start_floor.c
mkdir "$work/full" "$work/empty"
# The records drawn from a seed by the companion tool, the same file on every run.
"$root/build/release/tools/korvante-users" make --random 20240315 --records 32767 \
  "$work/full/userfile.dat"
: >"$work/empty/userfile.dat"

peak_kib() {  # peak_kib COMMAND: the largest resident set size of five runs, in KiB
  for run in 1 2 3 4 5; do
    /usr/bin/time -f '%M' "$1" 2>&1 >/dev/null | tail -n 1
  done | sort -n | tail -n 1
}

echo "$(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
  "load $(cut -d ' ' -f 1 /proc/loadavg), files on $(stat -f -c %T "$work")"
for case in full empty; do
  if [ "$case" = full ]; then
    floor="$work/reference_reader" floor_name="positioned reader" goal=1.15 runs=30
  else
    floor="$work/start_floor" floor_name="start floor" goal=1.25 runs=100
  fi
  cd "$work/$case"
  round=1
  while [ "$round" -le "$rounds" ]; do
    hyperfine -N --warmup 5 --runs "$runs" --export-json "$work/$case.$round.json" \
      --command-name korvante "$korvante" --command-name floor "$floor" \
      >"$work/$case.$round.txt" 2>&1
    round=$((round + 1))
  done
  echo "$case user file ($(stat -c %s userfile.dat) bytes) against the $floor_name," \
    "$rounds rounds of $runs runs each:"
  python3 - "$work/$case" "$rounds" "$goal" <<'PY'
import json, statistics, sys
prefix, rounds, goal = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
k, f = [], []
for i in range(1, rounds + 1):
    results = json.load(open(f"{prefix}.{i}.json"))["results"]
    k.append(results[0]["median"])
    f.append(results[1]["median"])
ratio = statistics.median(a / b for a, b in zip(k, f))
print(f"  median korvante {statistics.median(k) * 1e3:.3f} ms, "
      f"floor {statistics.median(f) * 1e3:.3f} ms, "
      f"ratio {ratio:.3f} (target at most {goal:.2f}: {'met' if ratio <= goal else 'MISSED'})")
PY
  peak=$(peak_kib "$korvante")
  if [ "$peak" -le 2560 ]; then verdict=met; else verdict=MISSED; fi
  echo "  peak resident memory: korvante $peak KiB, floor $(peak_kib "$floor") KiB" \
    "(target for korvante at most 2560 KiB: $verdict)"
done
