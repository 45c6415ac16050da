#!/bin/sh
# Runs the failure check that the README gives script authors, taken word for word from its
# "In scripts and cron" section, against a run that fails, a good run (with NO87 set, whose
# text must not count as a failure) and a program killed before its end; then the section's
# script that checks many directories, on a mix of them. Each case compares the check's exit
# status and its whole standard error.
# Usage: readme_failure_check.sh README BINARY EXAMPLE_USER_FILE [EMULATOR]
set -u
readme=$1
binary=$2
example=$3
emulator=${4:-}

# block N: the Nth indented block of the section, without its indentation.
block() {
  awk -v wanted="$1" '
    /^## In scripts and cron$/ { section = 1; next }
    section && /^## / { exit }
    section && /^    / { if (!inBlock) count++; inBlock = 1; if (count == wanted) print substr($0, 5); next }
    { inBlock = 0 }
  ' "$readme"
}
check=$(block 1)
many=$(block 2)
if [ -z "$check" ] || [ -z "$many" ]; then
  echo "no failure check or no check of many directories found in $readme" >&2
  exit 1
fi

# The check calls `korvante` by name, as an installed program is called: its stand-ins are
# scripts, which a temporary directory mounted noexec cannot start. The scratch directory is
# the first of TMPDIR, /tmp and /var/tmp where they start.
scratch=
trap 'rm -rf "$scratch"' EXIT
for parent in "${TMPDIR:-/tmp}" /tmp /var/tmp; do
  scratch=$(mktemp -d "$parent/readme-check.XXXXXX" 2>/dev/null) || { scratch=; continue; }
  mkdir "$scratch/bin" "$scratch/killed" "$scratch/good" "$scratch/failing"
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$emulator" "$binary" >"$scratch/bin/korvante"
  # Killed by SIGPIPE, the one signal whose end the shell does not announce on standard error.
  printf '#!/bin/sh\nkill -PIPE $$\n' >"$scratch/killed/korvante"
  chmod +x "$scratch/bin/korvante" "$scratch/killed/korvante"
  printf '#!/bin/sh\n' >"$scratch/probe" && chmod +x "$scratch/probe"
  "$scratch/probe" 2>/dev/null && break
  rm -rf "$scratch"
  scratch=
done
if [ -z "$scratch" ]; then
  echo "skipped: no temporary directory (TMPDIR, /tmp, /var/tmp) lets the check's scripts start (all mounted noexec or unwritable)" >&2
  exit 77
fi
cp "$example" "$scratch/good/userfile.dat"
: >"$scratch/failing/userfile.dat"

status=0
# expect NAME DIRECTORY BIN_DIRECTORY EXIT_STATUS STANDARD_ERROR
expect() {
  actualError=$(cd "$2" && PATH="$3:$PATH" NO87="  coprocessor text" sh -c "$check" 2>&1 >/dev/null;
                echo "status $?")
  expectedError=$(printf '%sstatus %s' "$5" "$4")
  if [ "$actualError" != "$expectedError" ]; then
    printf '%s: expected\n%s\ngot\n%s\n' "$1" "$expectedError" "$actualError" >&2
    status=1
  fi
}

expect "failing run" "$scratch/failing" "$scratch/bin" 1 \
  "korvante failed in $scratch/failing:
Overflow in module KORVANTE at address 1000:0384
"
expect "good run" "$scratch/good" "$scratch/bin" 0 ""
expect "killed run" "$scratch/good" "$scratch/killed" 1 "korvante did not run to its end
"

printf '%s\n' "$many" >"$scratch/korvante-check"
mkdir "$scratch/second good"
cp "$example" "$scratch/second good/userfile.dat"
# expect_many NAME BIN_DIRECTORY EXIT_STATUS STANDARD_ERROR DIRECTORY...
expect_many() {
  name=$1 bin=$2 wantedStatus=$3 wantedError=$4
  shift 4
  actualError=$(PATH="$bin:$PATH" NO87="  coprocessor text" sh "$scratch/korvante-check" "$@" \
                  2>&1 >/dev/null; echo "status $?")
  expectedError=$(printf '%sstatus %s' "$wantedError" "$wantedStatus")
  if [ "$actualError" != "$expectedError" ]; then
    printf '%s: expected\n%s\ngot\n%s\n' "$name" "$expectedError" "$actualError" >&2
    status=1
  fi
}
expect_many "many, all good" "$scratch/bin" 0 "" "$scratch/good" "$scratch/second good"
expect_many "many, one failing" "$scratch/bin" 1 "korvante failed in $scratch/failing:
Overflow in module KORVANTE at address 1000:0384
" "$scratch/good" "$scratch/failing" "$scratch/second good"
expect_many "many, killed" "$scratch/killed" 1 "korvante did not run to its end in $scratch/good
korvante did not run to its end in $scratch/second good
" "$scratch/good" "$scratch/second good"
exit $status
