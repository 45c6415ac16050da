#!/bin/sh
# Measures a whole korvante run against the I/O floor: a minimal reader that makes the same
# 32,767 positioned reads of 370 bytes and writes a small file. Run by hand, never by the tests.
# Needs hyperfine and time (apt-get install hyperfine time), python3 and g++.
#   bench/run.sh            prints the median time ratios and the peak resident memory
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --workflow --preset release >/dev/null
korvante="$root/build/release/korvante"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++20 -O2 -o "$work/reference_reader" bench/reference_reader.cpp
reference="$work/reference_reader"
mkdir "$work/full" "$work/empty"
python3 bench/make_user_file.py 32767 >"$work/full/userfile.dat"
: >"$work/empty/userfile.dat"

median() {  # median() JSON INDEX: the median time in seconds of one command of a run
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][int(sys.argv[2])]["median"])' "$1" "$2"
}
peak_kib() {  # peak_kib COMMAND: the maximum resident set size of one run, in KiB
  /usr/bin/time -v "$1" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
}

for case in full empty; do
  cd "$work/$case"
  hyperfine -N --warmup 10 --min-runs 50 --export-json "$work/$case.json" \
    --command-name korvante "$korvante" --command-name reference "$reference" \
    >"$work/$case.txt" 2>&1
  k=$(median "$work/$case.json" 0)
  r=$(median "$work/$case.json" 1)
  echo "$case user file ($(stat -c %s userfile.dat) bytes):"
  python3 -c 'import sys; k,r=map(float,sys.argv[1:]); print(f"  median korvante {k*1e3:.3f} ms, reference {r*1e3:.3f} ms, ratio {k/r:.3f} (target at most 1.15)")' "$k" "$r"
  echo "  peak resident memory: korvante $(peak_kib "$korvante") KiB, reference $(peak_kib "$reference") KiB (target at most 4096 KiB)"
done
