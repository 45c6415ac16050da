#!/bin/sh
# reader_gone_check.sh TOOL EMULATOR
# A shell pipeline whose reader leaves early (`korvante-users list | head -c 1`) ends the tool
# without a message and with status 141, as it ends a GNU tool: by SIGPIPE on POSIX, by that
# exit status on Windows, where under Wine the pipe is the host shell's.
set -u
tool=$1
emulator=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/reader_gone.XXXXXX") ||
  { echo "no scratch directory can be made in ${TMPDIR:-/tmp}" >&2; exit 1; }
trap 'rm -rf "$scratch"' EXIT
# shellcheck disable=SC2086 # the emulator's command is a list of words
run() { (cd "$scratch" && $emulator "$tool" "$@" </dev/null); }
# 30,000 records list in about 2 MB, far more than a pipe holds.
if ! run make --random=1 --records=30000 userfile.dat; then
  echo "FAIL: korvante-users make did not make the user file"
  exit 1
fi
status=0
for command in list "list --csv"; do
  # shellcheck disable=SC2086 # the command is a list of words
  { run $command 2>"$scratch/err"; echo $? >"$scratch/status"; } | head -c 1 >/dev/null
  code=$(cat "$scratch/status")
  if [ "$code" != 141 ] || [ -s "$scratch/err" ]; then
    echo "FAIL: korvante-users $command | head -c 1: exit status $code, error:"
    cat "$scratch/err"
    status=1
  fi
done
[ "$status" = 0 ] && echo "every listing ended quietly with status 141 when its reader left"
exit "$status"
