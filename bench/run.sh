#!/bin/sh
# Measures a whole korvante run against the I/O floor: a minimal reader that makes the same
# 32,767 positioned reads of 370 bytes and writes a small file. Run by hand, never by the tests.
# Needs hyperfine and time (apt-get install hyperfine time), python3 and g++.
#   bench/run.sh [rounds]   prints the median time ratios and the peak resident memory
# Each round times both programs back to back; the ratio printed is the median of the rounds'
# ratios, so that load from elsewhere on the machine hits both sides of a ratio alike.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
rounds=${1:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cmake --workflow --preset release >"$work/build.log" 2>&1; then
  cat "$work/build.log"
  exit 1
fi
korvante="$root/build/release/korvante"
g++ -std=c++20 -O2 -o "$work/reference_reader" bench/reference_reader.cpp
reference="$work/reference_reader"
mkdir "$work/full" "$work/empty"
python3 bench/make_user_file.py 32767 >"$work/full/userfile.dat"
: >"$work/empty/userfile.dat"

peak_kib() {  # peak_kib COMMAND: the maximum resident set size of one run, in KiB
  /usr/bin/time -v "$1" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
}

for case in full empty; do
  cd "$work/$case"
  round=1
  while [ "$round" -le "$rounds" ]; do
    hyperfine -N --warmup 5 --runs 30 --export-json "$work/$case.$round.json" \
      --command-name korvante "$korvante" --command-name reference "$reference" \
      >"$work/$case.$round.txt" 2>&1
    round=$((round + 1))
  done
  if [ "$case" = full ]; then goal="target at most 1.15"; else goal="start-up cost"; fi
  echo "$case user file ($(stat -c %s userfile.dat) bytes), $rounds rounds of 30 runs each:"
  python3 - "$work/$case" "$rounds" "$goal" <<'PY'
import json, statistics, sys
prefix, rounds, goal = sys.argv[1], int(sys.argv[2]), sys.argv[3]
k, r = [], []
for i in range(1, rounds + 1):
    results = json.load(open(f"{prefix}.{i}.json"))["results"]
    k.append(results[0]["median"])
    r.append(results[1]["median"])
ratio = statistics.median(a / b for a, b in zip(k, r))
print(f"  median korvante {statistics.median(k) * 1e3:.3f} ms, "
      f"reference {statistics.median(r) * 1e3:.3f} ms, ratio {ratio:.3f} ({goal})")
PY
  echo "  peak resident memory: korvante $(peak_kib "$korvante") KiB," \
    "reference $(peak_kib "$reference") KiB (target at most 4096 KiB)"
done
