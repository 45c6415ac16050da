#!/bin/sh
# console_wait_check.sh BINARY EMULATOR
# korvante.exe at a console under Wine, which gives a Windows program a console only on a
# terminal: a run that ends with an error shows its report and "Hit any key to return to
# system", waits for a key, ends at the key with exit code 0, and writes the same report file
# as a run without a console. (Keys typed before the wait are not typed here: Wine's console
# takes the terminal's bytes in at a time of its own, maybe after the wait's flush. The unit
# test ConsoleInput puts them into the console's buffer itself.)
set -u
binary=$1
emulator=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/console-wait.XXXXXX") ||
  { echo "no scratch directory can be made in ${TMPDIR:-/tmp}" >&2; exit 1; }
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/console" "$work/plain"
# The reference: the same run with standard input and output redirected.
# shellcheck disable=SC2086 # the emulator's command is a list of words
(cd "$work/plain" && $emulator "$binary" </dev/null >"$work/plain.out") || {
  code=$?
  (cd "$work/plain" && sh "$here/wine_server.sh" silent "$code" "$work/plain.out" $emulator "$binary") ||
    exit 1
}
mkfifo "$work/keys"
exec 3<>"$work/keys"
(cd "$work/console" && exec script -qec "$emulator $binary" /dev/null <&3 >"$work/screen") &
pid=$!
# The console draws with cursor moves in place of blanks and other escape sequences.
screen() { sed 's/\x1b\[1C/ /g; s/\x1b\[[0-9;?]*[A-Za-z]//g' "$work/screen" | tr -d '\r'; }
status=0
waited=0
while [ "$waited" -lt 200 ] && ! screen | grep -q 'Hit any key to return to system'; do
  sleep 0.1
  waited=$((waited + 1))
done
sleep 0.5
if ! kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: korvante.exe did not wait for a key"
  status=1
fi
printf ' ' >&3
waited=0
while [ "$waited" -lt 100 ] && kill -0 "$pid" 2>/dev/null; do
  sleep 0.1
  waited=$((waited + 1))
done
if kill -0 "$pid" 2>/dev/null; then
  echo "FAIL: korvante.exe did not end at the key"
  status=1
else
  wait "$pid"
  code=$?
  pid=""
  [ "$code" = 0 ] || { echo "FAIL: exit code $code"; status=1; }
fi
# The error report, without its line ends, then the prompt.
report=$(tr -d '\r' <"$work/plain.out" | sed '/^$/d')
if [ -z "$report" ] || ! screen | grep -qF "$report"; then
  echo "FAIL: the console does not show the error report \"$report\":"
  screen | head -5
  status=1
fi
if ! cmp -s "$work/plain/AGESTATS.TXT" "$work/console/AGESTATS.TXT"; then
  echo "FAIL: the report file differs from the run without a console"
  status=1
fi
[ "$status" = 0 ] && echo "the run showed its report, waited for a key and ended with 0"
exit "$status"
