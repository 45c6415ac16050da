#!/bin/sh
# host_symlink_check.sh BINARY EMULATOR USER_FILE
# Wine shows a host's symbolic link to Windows programs as the file it points to. With
# AGESTATS.TXT such a link to userfile.dat, korvante.exe must refuse the report as it refuses
# a directory of that name (the same error report on standard output) and leave the user
# file as it was. A dangling link, in place of either file, is refused as a directory of its
# name is, and nothing is created through it. A link that leads to itself is a path that
# cannot be found, as on every host: "Path not found" where the directory gave "Path/File
# access error".
set -u
binary=$1
emulator=$2
users=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/host-symlink.XXXXXX") ||
  { echo "no scratch directory can be made in ${TMPDIR:-/tmp}" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# Each run: its name, the run whose standard output it must give, and how its directory is
# made (in it).
runs="report-directory:-:cp '$users' userfile.dat; mkdir AGESTATS.TXT
user-directory:-:mkdir userfile.dat
link:report-directory:cp '$users' userfile.dat; ln -s userfile.dat AGESTATS.TXT
dangling-report:report-directory:cp '$users' userfile.dat; ln -s made.txt AGESTATS.TXT
dangling-user:user-directory:ln -s made.dat userfile.dat
dangling-report-other-case:report-directory:cp '$users' USERFILE.DAT; ln -s userfile.dat AGESTATS.TXT
loop-report:report-not-found:cp '$users' userfile.dat; ln -s AGESTATS.TXT AGESTATS.TXT
loop-user:user-not-found:ln -s userfile.dat userfile.dat"

IFS_saved=$IFS
IFS='
'
for line in $runs; do
  IFS=$IFS_saved
  run=${line%%:*}
  rest=${line#*:}
  make=${rest#*:}
  mkdir "$work/$run"
  (cd "$work/$run" && eval "$make")
  (cd "$work/$run" && ls -A) >"$work/$run.before"
  # shellcheck disable=SC2086 # the emulator's command is a list of words
  (cd "$work/$run" && $emulator "$binary" </dev/null >"$work/$run.out") || {
    code=$?
    (cd "$work/$run" && sh "$here/wine_server.sh" silent "$code" "$work/$run.out" $emulator "$binary") ||
      status=1
  }
done
IFS=$IFS_saved

for run in report-directory user-directory; do
  [ -s "$work/$run.out" ] || fail "$run gave no error report"
  sed 's|Path/File access error|Path not found|' "$work/$run.out" >"$work/${run%-directory}-not-found.out"
done
IFS='
'
for line in $runs; do
  IFS=$IFS_saved
  run=${line%%:*}
  rest=${line#*:}
  reference=${rest%%:*}
  [ "$reference" = - ] && continue
  if ! cmp -s "$work/$reference.out" "$work/$run.out"; then
    fail "$run gave another standard output than $reference:"
    od -c "$work/$run.out" | head -5
  fi
  (cd "$work/$run" && ls -A) | cmp -s "$work/$run.before" - ||
    fail "$run: a file was created through the link: $(cd "$work/$run" && ls -A | tr '\n' ' ')"
  for file in userfile.dat USERFILE.DAT; do
    if [ -f "$work/$run/$file" ] && ! cmp -s "$users" "$work/$run/$file"; then
      fail "$run: $file was written through the link"
    fi
  done
done
IFS=$IFS_saved
[ "$status" = 0 ] && echo "every link gave the report of its reference run; nothing was created or written"
exit "$status"
