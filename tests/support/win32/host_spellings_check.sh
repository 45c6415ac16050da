#!/bin/sh
# host_spellings_check.sh BINARY EMULATOR USER_FILE
# Under Wine a directory may hold two spellings of one name, which Windows code cannot make
# there (every open finds the name in any case), so a shell makes them. korvante.exe must
# take the entry that every host takes: the first in byte order among those that match
# without regard to case, and leave the other as it was.
set -u
binary=$1
emulator=$2
users=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/host-spellings.XXXXXX") ||
  { echo "no scratch directory can be made in ${TMPDIR:-/tmp}" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
# Another user file, with every count doubled.
others=$work/others.dat
cat "$users" "$users" >"$others"
status=0
fail() {
  echo "FAIL: $*"
  status=1
}
run() { # DIRECTORY
  # shellcheck disable=SC2086 # the emulator's command is a list of words
  (cd "$1" && $emulator "$binary" </dev/null >"$1.out") && return
  code=$?
  # shellcheck disable=SC2086 # the emulator's command is a list of words
  (cd "$1" && sh "$here/wine_server.sh" silent "$code" "$1.out" $emulator "$binary") || status=1
}

# The reports of the two user files, each alone in its directory.
for f in users others; do
  mkdir "$work/$f"
  eval "cp \"\$$f\" \"$work/$f/userfile.dat\""
  run "$work/$f"
  [ -s "$work/$f.out" ] && fail "the reference run on $f reported an error"
done

# The report in two spellings: "AgeStats.Txt" comes before "agestats.txt" in byte order.
mkdir "$work/report"
cp "$users" "$work/report/userfile.dat"
printf 'first\r\n' >"$work/report/AgeStats.Txt"
printf 'second\r\n' >"$work/report/agestats.txt"
run "$work/report"
[ -s "$work/report.out" ] && fail "two spellings of the report: an error report"
cmp -s "$work/users/AGESTATS.TXT" "$work/report/AgeStats.Txt" ||
  fail "the report did not go to AgeStats.Txt, the first in byte order"
[ "$(cat "$work/report/agestats.txt")" = "$(printf 'second\r\n')" ] ||
  fail "agestats.txt, the second spelling, was changed"

# The user file in two spellings, each order of making them: "USERFILE.DAT" is read.
for order in upper-first lower-first; do
  d=$work/$order
  mkdir "$d"
  if [ "$order" = upper-first ]; then
    cp "$users" "$d/USERFILE.DAT"
    cp "$others" "$d/UserFile.Dat"
  else
    cp "$others" "$d/UserFile.Dat"
    cp "$users" "$d/USERFILE.DAT"
  fi
  run "$d"
  [ -s "$d.out" ] && fail "$order: an error report"
  cmp -s "$work/users/AGESTATS.TXT" "$d/AGESTATS.TXT" ||
    fail "$order: the report is not that of USERFILE.DAT, the first in byte order"
  cmp -s "$users" "$d/USERFILE.DAT" && cmp -s "$others" "$d/UserFile.Dat" ||
    fail "$order: a user file was changed"
done
# A letter that the OEM code page lacks is no ASCII letter in another case: "ŭSERFILE.DAT" is
# not the user file, whatever look-alike the code page would give it.
mkdir "$work/missing" "$work/look-alike"
run "$work/missing"
cp "$users" "$work/look-alike/ŭSERFILE.DAT"
run "$work/look-alike"
cmp -s "$work/missing.out" "$work/look-alike.out" ||
  fail "ŭSERFILE.DAT beside no user file: not the run on a missing user file"
cmp -s "$users" "$work/look-alike/ŭSERFILE.DAT" || fail "ŭSERFILE.DAT was changed"
[ -f "$work/look-alike/userfile.dat" ] && [ ! -s "$work/look-alike/userfile.dat" ] ||
  fail "no empty userfile.dat was created beside ŭSERFILE.DAT"

cmp -s "$work/users/AGESTATS.TXT" "$work/others/AGESTATS.TXT" &&
  fail "the two user files give one report"
[ "$status" = 0 ] && echo "the first spelling in byte order was taken, the other left alone"
exit "$status"
