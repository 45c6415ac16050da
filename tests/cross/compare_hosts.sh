#!/bin/sh
# compare_hosts.sh [BUILD_ROOT]
#
# Runs one set of user files through the korvante of every build under BUILD_ROOT (default:
# build/ of this source tree) and checks that each host gives the bytes of the x86-64 build:
# the same "AGESTATS.TXT", the same standard output, the same exit code and the same
# "userfile.dat" afterwards; and the same listing from the companion tool korvante-users
# (table and CSV), which must leave the directory as it was. The x86-64 reference is
# BUILD_ROOT/default; the aarch64, s390x, i686 and armhf builds run under qemu-user and must
# all be there; the release, clang and asan builds join in when they exist, and so do the
# Windows builds (korvante.exe of windows and windows-release), which run under wine64 in the
# Wine prefix of the first of them, under one Wine server kept from before their first run to
# the end. Every run starts in a fresh directory with standard input from /dev/null, an empty
# environment and a fixed time zone, so all hosts see the same date. A Windows run that fails
# without a word of its own is shown with what Wine said when it ran once more with its error
# channel on. KEEP=1 keeps the scratch directories of the runs.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
builds=${1:-$root/build}
work=$(mktemp -d "${TMPDIR:-/tmp}/compare-hosts.XXXXXX")
failures=0
keep=${KEEP:-0}
wine_server=$root/tests/support/win32/wine_server.sh
wine_home=""
cleanup() {
  if [ -n "$wine_home" ]; then wine_session end; fi
  if [ "$keep" = 0 ]; then rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# --- the hosts ------------------------------------------------------------------------
# name, machine number (ELF, or PE for Windows), ELF data encoding (1 little-endian,
# 2 big-endian; PE files are little-endian), emulator ("wine": Wine's loader, see wine_with)
wine64=/usr/lib/wine/wine64
[ -x "$wine64" ] || wine64=wine64
hosts="default:62:1:
aarch64:183:1:qemu-aarch64
s390x:22:2:qemu-s390x
i686:3:1:qemu-i386
armhf:40:1:qemu-arm
release:62:1:
clang:62:1:
asan:62:1:
windows:34404:1:wine
windows-release:34404:1:wine"
optional="release clang asan windows windows-release"

# The program of host $1, and its companion tool.
binary_of() {
  case $1 in
  windows*) echo "$builds/$1/korvante.exe" ;;
  *) echo "$builds/$1/korvante" ;;
  esac
}
tool_of() {
  case $1 in
  windows*) echo "$builds/$1/tools/korvante-users.exe" ;;
  *) echo "$builds/$1/tools/korvante-users" ;;
  esac
}

# Prints the byte at offset $2 of file $1 as a decimal number.
byte_at() { od -A n -t u1 -j "$2" -N 1 "$1" | tr -d ' '; }

# The header at offset $2 of file $1, as a 32-bit little-endian number.
word_at() {
  echo $(($(byte_at "$1" "$2") + 256 * $(byte_at "$1" $(($2 + 1))) +
    65536 * $(byte_at "$1" $(($2 + 2))) + 16777216 * $(byte_at "$1" $(($2 + 3)))))
}

# A Windows program: "MZ", then at the offset in its word 60 "PE\0\0" and the machine.
check_pe_machine() { # binary machine
  pe=$(word_at "$1" 60)
  if [ "$(od -A n -c -N 2 "$1" | tr -d ' ')" != MZ ] ||
    [ "$(od -A n -t x1 -j "$pe" -N 4 "$1" | tr -d ' ')" != 50450000 ]; then
    fail "$1 is not a Windows program"
    return 1
  fi
  machine=$(($(byte_at "$1" $((pe + 4))) + 256 * $(byte_at "$1" $((pe + 5)))))
  if [ "$machine" != "$2" ]; then
    fail "$1 is for machine $machine, not $2"
    return 1
  fi
}

# The ELF header tells which machine a binary is for; a build that quietly produced a host
# binary would make the comparison worthless.
check_machine() { # binary machine encoding
  case $1 in *.exe)
    check_pe_machine "$1" "$2"
    return
    ;;
  esac
  if [ "$(od -A n -c -j 1 -N 3 "$1" | tr -d ' ')" != ELF ]; then
    fail "$1 is not an ELF file"
    return 1
  fi
  machine=$(($(byte_at "$1" 18) + 256 * $(byte_at "$1" 19)))
  [ "$3" = 2 ] && machine=$((256 * $(byte_at "$1" 18) + $(byte_at "$1" 19)))
  if [ "$machine" != "$2" ] || [ "$(byte_at "$1" 5)" != "$3" ]; then
    fail "$1 is for machine $machine, encoding $(byte_at "$1" 5), not $2, $3"
    return 1
  fi
}

active=""
IFS_saved=$IFS
IFS='
'
for line in $hosts; do
  IFS=$IFS_saved
  name=${line%%:*}
  binary=$(binary_of "$name")
  if [ ! -x "$binary" ]; then
    case " $optional " in
    *" $name "*) echo "skip: no $binary" ;;
    *) fail "no $binary (build it with: cmake --workflow --preset $name)" ;;
    esac
    continue
  fi
  rest=${line#*:}
  machine=${rest%%:*}
  rest=${rest#*:}
  encoding=${rest%%:*}
  if [ ! -x "$(tool_of "$name")" ]; then
    fail "no $(tool_of "$name") beside $binary"
    continue
  fi
  if check_machine "$binary" "$machine" "$encoding" &&
    check_machine "$(tool_of "$name")" "$machine" "$encoding"; then
    active="$active $name"
  fi
done
IFS=$IFS_saved
case " $active " in
*" default "*) ;;
*) echo "FAIL: the x86-64 reference build is missing"; exit 1 ;;
esac

# Wine's loader in the comparison's prefix, with the debug channels $1; with the address space
# laid out without chance (setarch -R), where Wine's loader heap cannot land on the page that
# every Windows process needs (see cmake/toolchains/mingw-w64.cmake).
wine_with() {
  echo "env HOME=$wine_home WINEPREFIX=$wine_home/wineprefix WINEDEBUG=$1" \
    "WINEDLLOVERRIDES=mscoree,mshtml= setarch x86_64 -R $wine64"
}
# Starts or ends the comparison's Wine server, in the empty environment of the runs: the
# server's directory depends on TMPDIR, and a run that looked for it elsewhere would start a
# server of its own.
wine_session() { # start|end
  # shellcheck disable=SC2046 # the emulator's command is a list of words
  env -i PATH=/usr/bin:/bin sh "$wine_server" "$1" $(wine_with -all)
}
emulator_of() {
  emulator=$(echo "$hosts" | sed -n "s/^$1:[^:]*:[^:]*://p")
  if [ "$emulator" = wine ]; then wine_with -all; else echo "$emulator"; fi
}

# The Windows builds share one prefix, made before their runs, and one Wine server, which
# stays from then to the end: a Wine program that found none would start one that ends with
# its last program, and a program that started while it went away could be ended by it.
for name in $active; do
  case $name in windows*)
    wine_home=$builds/$name
    if ! wine_session start; then
      wine_home=""
      echo "FAIL: no Wine server for the Windows builds"
      exit 1
    fi
    break
    ;;
  esac
done

# --- the user files ---------------------------------------------------------------------
# Each case is a directory holding what the program finds when it starts.
cases=$work/cases
mkdir -p "$cases"
# The x86-64 build's tool makes every user file; each host's tool draws the same bytes
# (checked below).
users_tool=$(tool_of default)
make_users() { # SEED RECORDS TAIL OUTPUT [raw]
  "$users_tool" make --random "$1" --records "$2" --tail "$3" ${5:+--raw} "$4"
}
# A user file from a text list on standard input.
make_listed() {
  cat >"$work/list.txt"
  "$users_tool" make "$work/list.txt" "$1"
  rm "$work/list.txt"
}
new_case() {
  mkdir "$cases/$1"
  echo "$cases/$1"
}

d=$(new_case random-40)
make_users 1 40 0 "$d/userfile.dat"
d=$(new_case random-5000-tail-351)
make_users 2 5000 351 "$d/userfile.dat"
d=$(new_case random-300-tail-200-old-report)
make_users 3 300 200 "$d/userfile.dat"
perl -e 'print "old report line\r\n" x 100' >"$d/AGESTATS.TXT"
d=$(new_case random-32767)
make_users 12 32767 0 "$d/userfile.dat"
# Birthdays around today's date, where a day decides the age and so the band.
# The day before may be day 0 and the day after day 32 of the month, as a record can hold them.
d=$(new_case report-birthdays-around-today)
year=$(TZ=UTC0 date +%Y) month=$(TZ=UTC0 date +%-m) day=$(TZ=UTC0 date +%-d)
for age in 6 7 12 13 17 18 24 25 29 30 39 40 49 50 59 60; do
  for shift in -1 0 1; do
    echo "aged $age, shift $shift | $((year - age))-$month-$((day + shift)) | yes"
  done
done | make_listed "$d/userfile.dat"
d=$(new_case raw-bytes-1295)
make_users 4 3 185 "$d/userfile.dat" raw
d=$(new_case raw-bytes-20000)
make_users 5 54 20 "$d/userfile.dat" raw
d=$(new_case report-one-band)
for _ in 1 2 3 4 5 6 7; do echo "born 1990 | 1990-01-01 | yes"; done | make_listed "$d/userfile.dat"
d=$(new_case no87-text)
make_users 7 25 0 "$d/userfile.dat"
echo "NO87=  software arithmetic" >"$d/.environment"
d=$(new_case missing)
d=$(new_case empty)
: >"$d/userfile.dat"
d=$(new_case short-185)
make_users 8 0 185 "$d/userfile.dat"
d=$(new_case all-excluded)
perl -e 'print "\0" x (370 * 20)' >"$d/userfile.dat"
# The largest file that still has a count, 32,767, with one counted user in the last record.
d=$(new_case sparse-largest-count)
truncate -s 12123974 "$d/userfile.dat"
echo "last | 1990-01-01 | yes" | make_listed "$work/counted-record"
dd if="$work/counted-record" of="$d/userfile.dat" bs=370 seek=32766 conv=notrunc status=none
d=$(new_case sparse-too-large)
truncate -s 12123975 "$d/userfile.dat"
perl -e 'print "previous report\r\n"' >"$d/AGESTATS.TXT"
d=$(new_case agestats-is-directory)
make_users 11 10 0 "$d/userfile.dat"
mkdir "$d/AGESTATS.TXT"
d=$(new_case user-file-is-directory)
mkdir "$d/userfile.dat"

case_names=$(cd "$cases" && echo *)

# --- the runs ---------------------------------------------------------------------------
# Runs host $1 on case $2; leaves in $work/out/$1/$2 the directory after the run, the
# standard output and the exit code.
run_case() {
  out=$work/out/$1/$2
  mkdir -p "$out"
  set +e
  copy_case "$2" "$out/dir"
  run_on_host "$1" "$out/dir" "$out/stdout" "$out/stderr" "$extra" "$(binary_of "$1")"
  echo $? >"$out/exit"
  # The tool's listings, the table on a fixed day and CSV on today's, in a copy of their own.
  copy_case "$2" "$out/listed"
  run_tool "$1" "$out" list-table list --date 2024-03-15
  run_tool "$1" "$out" list-csv list --csv
  set -e
}

# Copies case $1 to directory $2, afresh; its environment goes to $extra.
copy_case() {
  rm -rf "$2"
  cp -a "$cases/$1" "$2"
  extra=""
  if [ -f "$2/.environment" ]; then
    extra=$(cat "$2/.environment")
    rm "$2/.environment"
  fi
}

# Runs on host $1, in directory $2, with standard output to $3 and standard error to $4, the
# environment entry $5 (or none), program $6 and the arguments after it. A Windows run that
# fails without a word runs once more, in a copy of the directory after it, with Wine's error
# channel on; what Wine said then goes to $4.wine.
run_on_host() {
  on=$1 emulator=$(emulator_of "$1")
  dir=$2 stdout=$3 stderr=$4 entry=$5 program=$6
  shift 6
  status=0
  # shellcheck disable=SC2086 # the emulator's command is a list of words
  (cd "$dir" && env -i TZ=UTC0 PATH=/usr/bin:/bin ${entry:+"$entry"} $emulator "$program" \
    "$@" </dev/null >"$stdout" 2>"$stderr") || status=$?
  case $on in windows*)
    if [ "$status" != 0 ] && [ ! -s "$stdout" ] && [ ! -s "$stderr" ]; then
      rm -rf "$dir.wine"
      cp -a "$dir" "$dir.wine"
      # shellcheck disable=SC2086 # the emulator's command is a list of words
      (cd "$dir.wine" && env -i TZ=UTC0 PATH=/usr/bin:/bin ${entry:+"$entry"} \
        sh "$wine_server" said $emulator "$program" "$@") >"$stderr.wine" 2>&1
    fi
    ;;
  esac
  return "$status"
}
# Shows what Wine said about the runs in directory $1 that ended without a word.
show_wine_said() {
  for said in "$1"/*.wine; do
    if [ -f "$said" ]; then
      echo "  the run whose standard error is $(basename "$said" .wine) failed without a word;"
      sed 's/^/  /' "$said"
    fi
  done
}

# Runs the tool of host $1 in $2/listed with the arguments after $3, the name of its results.
run_tool() {
  host=$1 out=$2 result=$3
  shift 3
  run_on_host "$host" "$out/listed" "$out/$result" "$out/$result-stderr" "" "$(tool_of "$host")" "$@"
  echo $? >"$out/$result-exit"
}

# The whole set of runs must see one date; a run across midnight is repeated.
for _ in 1 2; do
  rm -rf "$work/out"
  day=$(TZ=UTC0 date +%F)
  for name in $active; do
    for c in $case_names; do run_case "$name" "$c"; done
  done
  [ "$(TZ=UTC0 date +%F)" = "$day" ] && break
done

# --- the reference must be meaningful ----------------------------------------------------
ref=$work/out/default
lines_of() { tr -cd '\n' <"$1" | wc -c | tr -d ' '; }
for c in $case_names; do
  r=$ref/$c
  if [ -s "$r/stderr" ]; then fail "$c: the reference wrote to standard error"; fi
  if [ "$(cat "$r/exit")" != 0 ]; then fail "$c: the reference exited with $(cat "$r/exit")"; fi
  case $c in
  random-* | raw-bytes-* | report-* | sparse-largest-count | no87-text)
    if [ ! -f "$r/dir/AGESTATS.TXT" ] || [ "$(lines_of "$r/dir/AGESTATS.TXT")" != 14 ]; then
      fail "$c: the reference wrote no report of 14 lines"
    fi
    if [ "$c" = no87-text ]; then
      [ -s "$r/stdout" ] || fail "$c: the reference did not write the NO87 text"
    elif [ -s "$r/stdout" ]; then
      fail "$c: the reference reported an error"
    fi
    ;;
  *)
    if [ ! -s "$r/stdout" ]; then fail "$c: the reference reported no error"; fi
    ;;
  esac
done
# The tool's listing counts each record where the report counts it: the CSV's rows per band
# (today's date, as the program's run) against the report's band lines.
csv_band_counts() {
  LC_ALL=C awk -F, '{ sub(/\r$/, "") } NR > 1 && $8 != "" { n[$8]++ }
    END { for (b = 1; b <= 8; b++) printf "%d\n", n[b] }' "$1"
}
# The count field: four characters, or "%" and five digits, then a blank.
report_band_counts() { sed -n '4,11p' "$1" | cut -c 16-21 | LC_ALL=C awk '{ sub(/%/, ""); print $1 + 0 }'; }
for c in $case_names; do
  r=$ref/$c
  case $c in
  missing | user-file-is-directory)
    if [ "$(cat "$r/list-csv-exit")" != 1 ] || [ ! -s "$r/list-csv-stderr" ]; then
      fail "$c: the reference tool did not fail with a message"
    fi
    ;;
  *)
    for f in list-table list-csv; do
      if [ "$(cat "$r/$f-exit")" != 0 ] || [ -s "$r/$f-stderr" ] || [ ! -s "$r/$f" ]; then
        fail "$c: the reference tool's $f failed"
      fi
    done
    if [ -f "$r/dir/AGESTATS.TXT" ] && [ "$(lines_of "$r/dir/AGESTATS.TXT")" = 14 ] &&
      [ "$(csv_band_counts "$r/list-csv")" != "$(report_band_counts "$r/dir/AGESTATS.TXT")" ]; then
      fail "$c: the reference tool's CSV counts other bands than the report"
    fi
    ;;
  esac
done
for c in sparse-too-large random-300-tail-200-old-report; do
  if cmp -s "$cases/$c/AGESTATS.TXT" "$ref/$c/dir/AGESTATS.TXT"; then
    [ "$c" = sparse-too-large ] || fail "$c: the reference left the old report"
  else
    [ "$c" != sparse-too-large ] || fail "$c: the reference changed the old report"
  fi
done

# --- every host against the reference ---------------------------------------------------
# Prints a line for each way the run of host $1 on case $2 differs from the reference's.
differences() {
  a=$ref/$2
  b=$work/out/$1/$2
  for f in stdout stderr exit; do
    cmp -s "$a/$f" "$b/$f" || echo "$1, $2: $f differs: $(cmp "$a/$f" "$b/$f" 2>&1 | head -1)"
  done
  for f in AGESTATS.TXT userfile.dat; do
    if [ -f "$a/dir/$f" ] && [ -f "$b/dir/$f" ]; then
      cmp -s "$a/dir/$f" "$b/dir/$f" ||
        echo "$1, $2: $f differs: $(cmp "$a/dir/$f" "$b/dir/$f" 2>&1 | head -1)"
    elif [ -d "$a/dir/$f" ] && [ -d "$b/dir/$f" ]; then
      :
    elif [ -e "$a/dir/$f" ] || [ -e "$b/dir/$f" ]; then
      echo "$1, $2: $f exists after one run and not after the other"
    fi
  done
  if [ "$(ls -A "$a/dir")" != "$(ls -A "$b/dir")" ]; then
    echo "$1, $2: the directories hold different files"
  fi
  for f in list-table list-csv; do
    for g in "$f" "$f-stderr" "$f-exit"; do
      want=$a/$g
      # Windows writes the table to a file or pipe as a text file, with CR LF line ends.
      case $1:$g in windows*:list-table)
        sed 's/$/\r/' "$a/$g" >"$b/$g.expected"
        want=$b/$g.expected
        ;;
      esac
      cmp -s "$want" "$b/$g" ||
        echo "$1, $2: the tool's $g differs: $(cmp "$want" "$b/$g" 2>&1 | head -1)"
    done
  done
  # What a differing run said on standard error tells why it differs.
  for g in stderr list-table-stderr list-csv-stderr; do
    if ! cmp -s "$a/$g" "$b/$g"; then
      echo "$1, $2: its $g: $(head -c 500 "$b/$g" | tr '\r\n' '  ')"
    fi
  done
}

compared=0
for name in $active; do
  [ "$name" = default ] && continue
  for c in $case_names; do
    found=$(differences "$name" "$c")
    if [ -n "$found" ]; then
      echo "$found" | sed 's/^/FAIL: /'
      failures=$((failures + $(echo "$found" | wc -l)))
      show_wine_said "$work/out/$name/$c"
    fi
    compared=$((compared + 1))
  done
done
# No listing changes its directory, on any host.
for name in $active; do
  for c in $case_names; do
    diff -r --exclude=.environment "$cases/$c" "$work/out/$name/$c/listed" >/dev/null ||
      fail "$name, $c: the tool's listing changed its directory"
  done
done

# --- the tool's user files --------------------------------------------------------------
# Every host's tool makes the example user file from its list, and draws from a seed the
# bytes the reference's tool draws.
for name in $active; do
  m=$work/made/$name
  mkdir -p "$m"
  cp "$root/examples/users.txt" "$m/users.txt"
  set +e
  for made in "users.txt userfile.dat" "--random 2 --records 50 --tail 351 drawn.dat" \
    "--random 5 --records 3 --tail 20 --raw raw.dat"; do
    # shellcheck disable=SC2086 # the make's arguments are a list of words
    run_on_host "$name" "$m" "$m/make.out" "$m/make-stderr" "" "$(tool_of "$name")" make $made
    status=$?
    if [ "$status" != 0 ]; then
      fail "$name: the tool's make $made ended with exit status $status:" \
        "$(cat "$m/make.out" "$m/make-stderr")"
      show_wine_said "$m"
      break
    fi
  done
  set -e
  cmp -s "$m/userfile.dat" "$root/examples/userfile.dat" ||
    fail "$name: the tool made another example user file"
  for f in drawn.dat raw.dat; do
    cmp -s "$m/$f" "$work/made/default/$f" || fail "$name: the tool drew another $f"
  done
done

echo "compared $compared runs of$(echo "$active" | sed 's/ default//') with x86-64 on $day"
if [ "$failures" != 0 ]; then
  keep=1
  echo "$failures failures; the runs are kept in $work"
  exit 1
fi
echo "all hosts gave the same bytes"
