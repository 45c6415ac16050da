#!/bin/sh
# Measures what users run: the release build, linked dynamically against the C library, and
# the programs of this processor's Linux archive, static; each against a floor of its own kind,
# a minimal program that does the same system work and nothing else, linked as that build's
# programs are (dynamic, or as the archive's: -static-pie where they are position-independent,
# else -static). The cases:
#   full   a user file of 32,767 records, a good run, against the positioned reader (32,767
#          reads of 370 bytes, a small file written);
#   empty  an empty user file, an error end (Overflow), against the start floor, which makes
#          the run's system calls in the same order: the set-up, the local date, the user file
#          and the report opened the careful way, the error line and the report's first 40
#          bytes written;
#   list   korvante-users list of the full user file, the archive's against the release
#          build's.
# Run by hand, never by the tests. Needs hyperfine and GNU time (apt-get install hyperfine
# time), python3, gcc and g++; where valgrind is installed, each program's instruction count
# (callgrind), which load from elsewhere on the machine does not move, stands beside its time.
#   bench/run.sh [rounds]
# Each round times every program of a case back to back; a ratio is the median of the rounds'
# ratios, so that load from elsewhere hits both sides of a ratio alike. The report says of each
# target whether it is met; the exit status is 0 when every one is, 1 when one is missed. The
# files live in $TMPDIR when it is set, else in /dev/shm where there is one: on a disk file
# system the report's replacement can start a write-back on close, and the device's time would
# drown the programs' own.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
rounds=${1:-7}
if [ -n "${TMPDIR:-}" ]; then
  work=$(mktemp -d)
else
  work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
fi
trap 'rm -rf "$work"' EXIT
archive_preset=linux-$(uname -m)
for preset in release "$archive_preset"; do
  if ! cmake --workflow --preset "$preset" >"$work/build.log" 2>&1; then
    cat "$work/build.log"
    echo "bench: the preset $preset failed (above)" >&2
    exit 1
  fi
done
release=$root/build/release
archive=$root/build/$archive_preset
# The floors linked as each build's programs: the archive's are position-independent when
# their ELF type is DYN.
static=-static
if readelf -h "$archive/korvante" | grep -Eq '^ *Type: *DYN '; then static=-static-pie; fi
g++ -std=c++20 -O2 -o "$work/reader-dynamic" bench/reference_reader.cpp
g++ -std=c++20 -O2 "$static" -o "$work/reader-static" bench/reference_reader.cpp
gcc -std=c11 -O2 -o "$work/start-dynamic" bench/start_floor.c
gcc -std=c11 -O2 "$static" -o "$work/start-static" bench/start_floor.c
mkdir "$work/full" "$work/empty" "$work/list"
# The records drawn from a seed by the companion tool, the same file on every run.
"$release/tools/korvante-users" make --random 20240315 --records 32767 "$work/full/userfile.dat"
: >"$work/empty/userfile.dat"
cp "$work/full/userfile.dat" "$work/list/userfile.dat"
# The start floors write what a run on the empty user file writes, on standard output and in
# the report.
mkdir "$work/check"
# written_by NAME PROGRAM: what PROGRAM writes on an empty user file, in $work/check.NAME.
written_by() {
  (cd "$work/check" && rm -f AGESTATS.TXT && : >userfile.dat && "$2" </dev/null >output &&
    cat output AGESTATS.TXT) >"$work/check.$1" ||
    { echo "bench: $2 failed on an empty user file" >&2; exit 1; }
}
written_by release "$release/korvante"
written_by archive "$archive/korvante"
written_by dynamic-floor "$work/start-dynamic"
written_by static-floor "$work/start-static"
for name in archive dynamic-floor static-floor; do
  cmp "$work/check.release" "$work/check.$name" ||
    { echo "bench: the $name writes other bytes than the release build" >&2; exit 1; }
done

# peak_kib COMMAND: the largest resident set size of five runs, in KiB.
peak_kib() {
  for _ in 1 2 3 4 5; do
    # shellcheck disable=SC2086 # the command's words
    /usr/bin/time -f '%M' $1 2>&1 >/dev/null | tail -n 1
  done | sort -n | tail -n 1
}

# timed_round FILE RUNS NAME COMMAND [NAME COMMAND]...: one round of hyperfine over the named
# commands, its results in FILE.
timed_round() {
  file=$1 runs=$2
  shift 2
  # Each pair becomes --command-name NAME COMMAND at the end of the list.
  pairs=$#
  while [ "$pairs" -gt 0 ]; do
    set -- "$@" --command-name "$1" "$2"
    shift 2
    pairs=$((pairs - 2))
  done
  hyperfine -N --warmup 5 --runs "$runs" --export-json "$file" "$@" >"$file.txt" 2>&1
}

# measure CASE RUNS NAME COMMAND [NAME COMMAND]...: in CASE's directory, the rounds, then each
# command's instruction count (where valgrind is installed) and peak memory.
measure() {
  case=$1 runs=$2
  shift 2
  cd "$work/$case"
  round=1
  while [ "$round" -le "$rounds" ]; do
    timed_round "$work/$case.$round.json" "$runs" "$@"
    round=$((round + 1))
  done
  while [ $# -gt 0 ]; do
    if command -v valgrind >/dev/null; then
      # shellcheck disable=SC2086 # the command's words
      valgrind --tool=callgrind --callgrind-out-file="$work/$case.$1.callgrind" $2 </dev/null \
        >/dev/null 2>"$work/$case.$1.valgrind"
      sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p' "$work/$case.$1.valgrind" \
        >"$work/$case.$1.instructions"
    fi
    peak_kib "$2" >"$work/$case.$1.peak"
    shift 2
  done
}

echo "$(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
  "load $(cut -d ' ' -f 1 /proc/loadavg), files on $(stat -f -c %T "$work")," \
  "the archive's programs and the static floors linked $static"
measure full 30 release "$release/korvante" dynamic-floor "$work/reader-dynamic" \
  archive "$archive/korvante" static-floor "$work/reader-static"
measure empty 100 release "$release/korvante" dynamic-floor "$work/start-dynamic" \
  archive "$archive/korvante" static-floor "$work/start-static"
measure list 30 release "$release/tools/korvante-users list userfile.dat" \
  archive "$archive/tools/korvante-users list userfile.dat"
cd "$work"
python3 - "$work" "$rounds" "$(stat -c %s full/userfile.dat)" <<'PY'
import json, os, statistics, sys
work, rounds, full_size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
missed = 0

def verdict(value, goal):
    global missed
    met = value <= goal
    missed += not met
    return "met" if met else "MISSED"

def read(path):
    path = os.path.join(work, path)
    return open(path).read().strip() if os.path.exists(path) else None

def medians(case):
    times = {}
    for i in range(1, rounds + 1):
        for result in json.load(open(f"{work}/{case}.{i}.json"))["results"]:
            times.setdefault(result["command"], []).append(result["median"])
    return times

def instructions(case, name):
    count = read(f"{case}.{name}.instructions")
    return int(count) if count else None

def show(case, name, times):
    count = instructions(case, name)
    text = f"{name} {statistics.median(times[name]) * 1e3:.3f} ms"
    return text + (f" ({count:,} instructions)" if count else "")

# Each pair: the program, the one it is measured against, the most the ratio of their times
# may be.
cases = {
    "full": (f"a full user file ({full_size:,} bytes), a good run, against the positioned reader",
             [("release", "dynamic-floor", 1.15), ("archive", "static-floor", 1.15)]),
    "empty": ("an empty user file, an error end, against the start floor",
              [("release", "dynamic-floor", 1.25), ("archive", "static-floor", 1.20)]),
    "list": ("korvante-users list of the full user file", [("archive", "release", 1.05)]),
}
for case, (title, pairs) in cases.items():
    times = medians(case)
    print(f"{title}, {rounds} rounds:")
    for program, floor, goal in pairs:
        ratio = statistics.median(a / b for a, b in zip(times[program], times[floor]))
        print(f"  {show(case, program, times)} / {show(case, floor, times)}: ratio {ratio:.3f}"
              f" (target at most {goal:.2f}: {verdict(ratio, goal)})")
    if case == "list":
        print(f"  peak resident memory: release {read('list.release.peak')} KiB,"
              f" archive {read('list.archive.peak')} KiB")
        continue
    for program, floor in ("release", "dynamic-floor"), ("archive", "static-floor"):
        peak = read(f"{case}.{program}.peak")
        print(f"  peak resident memory: {program} {peak} KiB, its floor"
              f" {read(f'{case}.{floor}.peak')} KiB (target for {program} at most 2560 KiB:"
              f" {verdict(int(peak), 2560)})")
# Without a dynamic loader the archive's start does less than the release build's.
release, archive = instructions("empty", "release"), instructions("empty", "archive")
if release and archive:
    print(f"instructions of an error end: archive {archive:,}, release {release:,}"
          f" (target: the archive's fewer: {verdict(archive, release - 1)})")
else:
    print("instructions not counted: valgrind is not installed")
print("every target met" if missed == 0 else f"{missed} targets MISSED")
sys.exit(1 if missed else 0)
PY
