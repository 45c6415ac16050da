#!/bin/sh
# on_terminal.sh COMMAND: runs the shell command COMMAND on a new pseudo-terminal (script),
# whose input stays open and silent until COMMAND ends; exits with COMMAND's exit code.
# Wine gives a Windows program a working console only on a terminal, and a terminal whose
# input ends would type an end-of-file key into it.
set -eu
work=$(mktemp -d "${TMPDIR:-/tmp}/on-terminal.XXXXXX") ||
  { echo "no scratch directory can be made in ${TMPDIR:-/tmp}" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
mkfifo "$work/input"
# Held open for reading and writing, the pipe never delivers a byte nor its end.
exec 3<>"$work/input"
# The console writes a cursor move in place of a blank; its other cursor and colour sequences
# are taken out of the output.
{
  status=0
  script -qec "$1" /dev/null <&3 || status=$?
  echo "$status" >"$work/status"
} | sed 's/\x1b\[1C/ /g; s/\x1b\[[0-9;?]*[A-Za-z]//g'
exec 3>&-
exit "$(cat "$work/status")"
