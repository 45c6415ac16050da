#!/bin/sh
# Runs every fuzz target of the fuzz preset's build for a bounded time, starting from its
# committed seed corpus; new inputs go to a scratch directory, so the committed corpus stays
# as it is. Exits non-zero on the first finding and leaves the failing input and the log in
# the scratch directory it names.
#   fuzz/run.sh [seconds per target]   (default 20)
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-20}
build=$root/build/fuzz/fuzz
scratch=$(mktemp -d)
ran=0
for target in $(cat "$build/targets.txt"); do
  mkdir -p "$scratch/$target"
  echo "fuzz: $target for ${seconds}s"
  if ! (cd "$scratch/$target" && "$build/$target" -max_total_time="$seconds" -max_len=8192 \
          -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
          "$scratch/$target" "$root/fuzz/corpus/$target" >"$scratch/$target.log" 2>&1); then
    tail -n 60 "$scratch/$target.log"
    echo "fuzz: FINDING in $target; input and log kept in $scratch"
    exit 1
  fi
  grep -E '^(stat::number_of_executed_units|Done)' "$scratch/$target.log" || true
  ran=$((ran + 1))
done
rm -rf "$scratch"
echo "fuzz: $ran targets ran without a finding"
