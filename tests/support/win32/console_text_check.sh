#!/bin/sh
# console_text_check.sh KORVANTE TOOL EMULATOR USER_FILE
# At a console under Wine (a Windows program has one only on a terminal): korvante.exe --help
# shows its text and ends without waiting or touching the directory, and korvante-users.exe
# shows a listing of a user file with a code page 437 letter in its name exactly as it writes
# it to a file: the name and the bars right, whatever the console's code page.
set -u
korvante=$1
tool=$2
emulator=$3
user_file=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/console-text.XXXXXX") ||
  { echo "no scratch directory can be made in ${TMPDIR:-/tmp}" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
status=0
# The console draws the terminal's line ends and leaves out blanks at the ends of lines.
plain() { tr -d '\r' <"$1" | sed 's/ *$//'; }
# Runs the words after $1 on a terminal in directory $1 (UTF-8, as the terminal is), then
# redirected; leaves the two outputs in $work/screen and $work/file.
both() {
  dir=$1
  shift
  (cd "$dir" && LC_ALL=C.UTF-8 timeout 60 sh "$here/on_terminal.sh" "$emulator $*") >"$work/screen" ||
    { echo "FAIL: $* at the console ended with $?"; status=1; }
  # shellcheck disable=SC2086 # the emulator's command is a list of words
  (cd "$dir" && LC_ALL=C.UTF-8 $emulator "$@" </dev/null >"$work/file") || {
    code=$?
    (cd "$dir" && sh "$here/wine_server.sh" silent "$code" "$work/file" $emulator "$@") || status=1
  }
}

mkdir "$work/help"
both "$work/help" "$korvante" --help
if [ "$(plain "$work/screen")" != "$(plain "$work/file")" ] ||
  ! grep -q '^Usage: korvante' "$work/file"; then
  echo "FAIL: korvante.exe --help at the console:"
  cat "$work/screen"
  status=1
fi
if [ -n "$(ls -A "$work/help")" ]; then
  echo "FAIL: korvante.exe --help left files: $(ls -A "$work/help")"
  status=1
fi

mkdir "$work/list"
cp "$user_file" "$work/list/ÜBER.DAT"
both "$work/list" "$tool" list --date 2024-03-15 ÜBER.DAT
if [ "$(plain "$work/screen")" != "$(plain "$work/file")" ] ||
  ! grep -q '^The records of ÜBER.DAT' "$work/file" || ! grep -q '▄' "$work/file"; then
  echo "FAIL: korvante-users.exe list at the console:"
  cat "$work/screen"
  status=1
fi
[ "$status" = 0 ] && echo "both texts showed at the console as written to a file"
exit "$status"
