#!/bin/sh
# host_symlink_check.sh BINARY EMULATOR USER_FILE
# Wine shows a host's symbolic link to Windows programs as the file it points to. With
# AGESTATS.TXT such a link to userfile.dat, korvante.exe must refuse the report as it refuses
# a directory of that name (the same error report on standard output) and leave the user
# file as it was.
set -u
binary=$1
emulator=$2
users=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/host-symlink.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/directory" "$work/link"
cp "$users" "$work/directory/userfile.dat"
mkdir "$work/directory/AGESTATS.TXT"
cp "$users" "$work/link/userfile.dat"
ln -s userfile.dat "$work/link/AGESTATS.TXT"
for run in directory link; do
  # shellcheck disable=SC2086 # the emulator's command is a list of words
  (cd "$work/$run" && $emulator "$binary" </dev/null >"$work/$run.out")
done
status=0
if [ ! -s "$work/directory.out" ]; then
  echo "FAIL: a directory in place of the report gave no error report"
  status=1
fi
if ! cmp -s "$work/directory.out" "$work/link.out"; then
  echo "FAIL: the link to the user file gave another standard output:"
  od -c "$work/link.out" | head -5
  status=1
fi
if ! cmp -s "$users" "$work/link/userfile.dat"; then
  echo "FAIL: the user file was written through the link"
  status=1
fi
[ "$status" = 0 ] && echo "the link was refused as the directory was; the user file is unchanged"
exit "$status"
