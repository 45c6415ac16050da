#!/bin/sh
# win32_unnamable_check.sh TOOL EMULATOR USER_FILE
# Under Wine, names come from the shell in UTF-8: korvante-users.exe refuses a name with a
# character that the OEM code page lacks, with exit status 2, instead of reading or replacing
# the file of its look-alike (c.dat for a c with a circumflex). Every file stays as it was.
set -u
tool=$1
emulator=$2
user_file=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/unnamable.XXXXXX") ||
  { echo "no scratch directory can be made in ${TMPDIR:-/tmp}" >&2; exit 1; }
trap 'rm -rf "$scratch"' EXIT
work=$scratch/files
mkdir "$work"
status=0
cp "$user_file" "$work/c.dat"
printf 'kept' >"$work/u.dat"
printf 'one | 1990-01-01 | yes\n' >"$work/list.txt"
snapshot() { (cd "$work" && for f in *; do printf '%s ' "$f"; cksum <"$f"; done); }
before=$(snapshot)
# check EXPECTED_ERROR WORDS...: exit status 2, nothing on standard output, the error exactly.
check() {
  expected=$1
  shift
  # shellcheck disable=SC2086 # the emulator's command is a list of words
  (cd "$work" && LC_ALL=C.UTF-8 $emulator "$tool" "$@" </dev/null >"$scratch/out" 2>"$scratch/err")
  code=$?
  printf '%s\nTry '\''korvante-users --help'\''.\n' "$expected" >"$scratch/want"
  if [ "$code" != 2 ] || [ -s "$scratch/out" ] || ! cmp -s "$scratch/err" "$scratch/want"; then
    echo "FAIL: korvante-users $*: exit status $code, output:"
    cat "$scratch/out" "$scratch/err"
    status=1
  fi
}
check "korvante-users: ĉ.dat: a character outside the code page that korvante takes names in" \
  list --csv --date 2024-03-15 ĉ.dat
check "korvante-users: ŭ.dat: a character outside the code page that korvante takes names in" \
  make --force list.txt ŭ.dat
if [ "$(snapshot)" != "$before" ]; then
  echo "FAIL: the directory changed:"
  snapshot
  status=1
fi
[ "$status" = 0 ] && echo "names outside the code page refused, every file as it was"
exit "$status"
