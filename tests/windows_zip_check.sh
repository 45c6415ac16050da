#!/bin/sh
# Checks the Windows ZIP as a Windows user meets it, under Wine: the files it must hold, CR LF
# text, the example, the manual written for Windows; the failure check of README-Windows.txt,
# taken word for word from it and run by Wine's cmd.exe against a failing run, a good one
# (NO87 set), a folder whose name holds a parenthesis and an ampersand, a missing folder and a
# missing korvante.exe; and, with korvante-users.exe in the ZIP, each program's version
# resource against its --version, the example's list and the Windows example of
# korvante-users.html. Each case compares whole outputs. Every run goes under one Wine server
# kept from before the first to the end (tests/support/win32/wine_server.sh); a run that fails
# without a word is shown with what Wine said when it ran once more with its error channel on.
# Usage: windows_zip_check.sh ZIP  (WINEPREFIX: a Wine prefix to use, else a new one)
set -u
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
. "$source_dir/tests/example_outputs.sh"
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
scratch=$(mktemp -d) ||
  { echo "no scratch directory can be made in ${TMPDIR:-/tmp}" >&2; exit 1; }
export WINEPREFIX="${WINEPREFIX:-$scratch/wineprefix}" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
wine_server=$source_dir/tests/support/win32/wine_server.sh
# The data on drive C:, the programs and the check on Z:, where cmd.exe starts: the check
# must change the drive to reach the data.
data=$WINEPREFIX/drive_c/korvante-check.$$
server=""
cleanup() {
  if [ -n "$server" ]; then sh "$wine_server" end setarch x86_64 -R "$wine"; fi
  rm -rf "$scratch" "$data"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
sh "$wine_server" start setarch x86_64 -R "$wine" || exit 1
server=started
mkdir "$data"
status=0
fail() {
  printf '%s\n' "$*" >&2
  status=1
}
# Wine's loader with the address space laid out without chance, where its heap cannot land on
# the page every Windows process needs (see cmake/toolchains/mingw-w64.cmake).
wine_run() { setarch x86_64 -R "$wine" "$@"; }
# wine_said WINE_ARGUMENT...: for a run that failed without a word, in the directory it ran in.
wine_said() { sh "$wine_server" said setarch x86_64 -R "$wine" "$@" >&2; }
# windows PATH: the path as Wine shows it, on C: within the prefix and on Z: elsewhere.
windows() {
  case $1 in
    "$WINEPREFIX"/drive_c/*) printf 'C:/%s' "${1#"$WINEPREFIX"/drive_c/}" | tr / '\\' ;;
    *) printf 'Z:%s' "$1" | tr / '\\' ;;
  esac
}

unzip -q "$zip" -d "$scratch/unzipped" || exit 1
name=$(basename "$zip" .zip)
dir=$scratch/unzipped/$name
version=${name#korvante-}
version=${version%%-*}
for entry in README-Windows.txt NEWS.txt LICENSE.txt korvante.exe korvante.html \
  example/userfile.dat example/users.txt; do
  [ -f "$dir/$entry" ] || fail "$name/$entry is not in the ZIP"
done
pages=korvante
if [ -f "$dir/korvante-users.exe" ]; then
  pages="korvante korvante-users"
  [ -f "$dir/korvante-users.html" ] || fail "$name/korvante-users.html is not in the ZIP"
fi
for text in README-Windows.txt NEWS.txt LICENSE.txt example/users.txt; do
  # Every line ends with CR LF, the last one included.
  if ! awk '!/\r$/ { bad = 1 } END { exit bad }' "$dir/$text" ||
    [ "$(tail -c 1 "$dir/$text" | od -An -c | tr -d ' ')" != '\n' ]; then
    fail "$text has lines without CR LF"
  fi
done
cmp "$source_dir/examples/userfile.dat" "$dir/example/userfile.dat" || fail "the example differs"
# Every manual page is lint-free, and both HTML pages are the pages for Windows users: none of
# the POSIX tools, files and signals; each links README-Windows.txt and the other page.
mandoc -Tlint -Wall "$source_dir"/docs/*.1 >&2 || fail "mandoc -Tlint finds faults in docs/*.1"
for page in $pages; do
  text=$(sed 's/<[^>]*>//g' "$dir/$page.html")
  for posix in cron iconv flock umask /dev/ /tmp "tr -d" "man korvante" SIGHUP SIGPIPE sticky \
    "yes(1)" "(2)" "(7)" examples/; do
    case $text in *"$posix"*) fail "$page.html names \"$posix\", which Windows does not have" ;; esac
  done
  links=README-Windows.txt
  [ "$pages" = korvante ] || links="$links korvante.html korvante-users.html"
  for link in $links; do
    [ "$link" = "$page.html" ] && continue
    grep -qF "<a class=\"Lk\" href=\"$link\">" "$dir/$page.html" || fail "$page.html has no link to $link"
  done
done
manual=$(sed 's/<[^>]*>//g' "$dir/korvante.html")
case $manual in *"set NO87="*schtasks*) ;; *) fail "korvante.html has no batch check and scheduled task" ;; esac
case $manual in *"NO87"*"in any case"*) ;; *) fail "korvante.html does not take NO87 in any case" ;; esac

# The first indented block after the heading "In batch files", without its indentation.
awk '
  /^In batch files\r$/ { section = 1; next }
  section && /^    / { inBlock = 1; print substr($0, 5); next }
  inBlock { exit }
' "$dir/README-Windows.txt" >"$scratch/korvante-check.cmd"
[ -s "$scratch/korvante-check.cmd" ] || fail "no failure check found in README-Windows.txt"
# The driver puts a folder on PATH as the README says, sets NO87 (which the check must clear)
# and shows the check's exit code.
printf '%s\r\n' '@echo off' 'set "PATH=%PATH%;%~1"' 'set NO87=  coprocessor text' \
  'call korvante-check "%~2"' 'echo status %errorlevel%' >"$scratch/driver.cmd"
cp "$scratch/korvante-check.cmd" "$dir/"
mkdir "$data/good" "$data/failing" "$data/Sales (2026) & more"
cp "$dir/example/userfile.dat" "$data/good/userfile.dat"
: >"$data/failing/userfile.dat"
: >"$data/Sales (2026) & more/userfile.dat"
crlf=$(printf '\r')

# expect NAME BIN_FOLDER FOLDER OUTPUT: the driver's whole output (standard output and error).
expect() {
  actual=$(cd "$scratch" && wine_run cmd /c driver.cmd "$(windows "$2")" "$(windows "$3")" 2>&1;
           echo .)
  expected=$(printf '%s.' "$4")
  [ "$actual" = "$expected" ] || fail "$1: expected
$expected
got
$actual"
  if [ "$actual" = . ]; then
    (cd "$scratch" && wine_said cmd /c driver.cmd "$(windows "$2")" "$(windows "$3")")
  fi
}
failed_in() {
  printf 'korvante failed in "%s": Overflow in module KORVANTE at address 1000:0384%s\n' \
    "$(windows "$1")" "$crlf"
}
expect "good run" "$dir" "$data/good" "status 0$crlf
"
cmp "$dir/example/userfile.dat" "$data/good/userfile.dat" || fail "good run: the user file changed"
[ -f "$data/good/AGESTATS.TXT" ] || fail "good run: no report"
expect "failing run" "$dir" "$data/failing" "$(failed_in "$data/failing")
status 1$crlf
"
[ ! -s "$data/failing/userfile.dat" ] || fail "failing run: the user file changed"
expect "folder name with ( ) &" "$dir" "$data/Sales (2026) & more" \
  "$(failed_in "$data/Sales (2026) & more")
status 1$crlf
"
expect "no such folder" "$dir" "$data/missing" \
  "korvante-check: there is no folder \"$(windows "$data/missing")\"$crlf
status 1$crlf
"
# Without korvante.exe on PATH (only the check is there) cmd.exe names the missing command.
mkdir "$scratch/check-only"
cp "$scratch/korvante-check.cmd" "$scratch/check-only/"
expect "korvante.exe missing" "$scratch/check-only" "$data/good" \
  "Can't recognize 'korvante  ' as an internal or external command, or batch script.$crlf
korvante did not run to its end in \"$(windows "$data/good")\"$crlf
status 1$crlf
"
# The README's loop over many folders, on a failing and a good folder, each first by name
# and by creation once: it names the failing folder and ends with 1 whichever comes last.
awk '
  /Over many folders/ { section = 1; next }
  section && /^    / { inBlock = 1; print substr($0, 5); next }
  inBlock { exit }
' "$dir/README-Windows.txt" >"$scratch/loop.lines"
grep -qF 'D:\branches' "$scratch/loop.lines" || fail "README-Windows.txt has no loop over D:\branches"
for order in "failing good" "good failing"; do
  branches="$data/branches, $order"
  mkdir "$branches"
  set -- $order
  mkdir "$branches/a $1" "$branches/b $2"
  failing=$(cd "$branches" && echo ./*failing)
  failing=$branches/${failing#./}
  : >"$failing/userfile.dat"
  cp "$dir/example/userfile.dat" "$branches"/*good/
  printf '%s\r\n' '@echo off' "set \"PATH=%PATH%;$(windows "$dir")\"" >"$scratch/loop.cmd"
  sed "s/D:\\\\branches/$(windows "$branches" | sed 's/\\/\\\\/g')/g" \
    "$scratch/loop.lines" >>"$scratch/loop.cmd"
  printf '%s\r\n' '@echo off' 'call loop.cmd' 'echo status %errorlevel%' >"$scratch/loop-driver.cmd"
  actual=$(cd "$scratch" && wine_run cmd /c loop-driver.cmd 2>&1; echo .)
  expected=$(printf '%s\nstatus 1%s\n.' "$(failed_in "$failing")" "$crlf")
  [ "$actual" = "$expected" ] || fail "the loop over many folders ($order): expected
$expected
got
$actual"
  [ "$actual" != . ] || (cd "$scratch" && wine_said cmd /c loop-driver.cmd)
done
# Over a folder that is not there, it says so and ends with 1.
sed "s/D:\\\\branches/$(windows "$data/missing" | sed 's/\\/\\\\/g')/g" "$scratch/loop.lines" \
  >"$scratch/loop.cmd"
actual=$(cd "$scratch" && wine_run cmd /c loop-driver.cmd 2>&1; echo .)
expected=$(printf 'there is no folder "%s"%s\nstatus 1%s\n.' "$(windows "$data/missing")" "$crlf" "$crlf")
[ "$actual" = "$expected" ] || fail "the loop over a missing folder: expected
$expected
got
$actual"
[ "$actual" != . ] || (cd "$scratch" && wine_said cmd /c loop-driver.cmd)
for temporary in "$WINEPREFIX"/drive_c/users/*/Temp/korvante-check-*; do
  [ ! -e "$temporary" ] || fail "the check left $temporary behind"
done

# The README's lines that try the example, word for word but for the folder the ZIP was
# extracted to, run by cmd.exe from another folder: the ZIP in a folder and TEMP in a profile
# whose names hold a space, as on many Windows machines. The copy holds the example and the
# report of the good run above (the same day); nothing lands in the folder cmd.exe started in.
awk '
  /^To try the example/ { section = 1; next }
  section && /^    / { inBlock = 1; print substr($0, 5); next }
  inBlock { exit }
' "$dir/README-Windows.txt" >"$scratch/example.lines"
tools="$data/My Tools"
temp="$data/Ann Lee/Temp"
mkdir -p "$tools" "$temp"
cp -R "$dir" "$tools/"
if ! grep -qF "C:\\$name\\example" "$scratch/example.lines"; then
  fail "README-Windows.txt copies no example from C:\\$name\\example"
fi
{
  printf '%s\r\n' '@echo off' "set \"PATH=%PATH%;$(windows "$tools/$name")\"" \
    "set \"TEMP=$(windows "$temp")\""
  sed "s/C:\\\\$name\\\\/$(windows "$tools/$name" | sed 's/\\/\\\\/g')\\\\/g" \
    "$scratch/example.lines"
} >"$scratch/example.cmd"
mkdir "$scratch/start"
actual=$(cd "$scratch/start" && wine_run cmd /c ..\\example.cmd 2>&1 | sort; echo .)
[ "$actual" != . ] || (cd "$scratch/start" && wine_said cmd /c ..\\example.cmd)
expected=$(printf '%s%s\n' "$(windows "$tools/$name/example/userfile.dat")" "$crlf" \
  "$(windows "$tools/$name/example/users.txt")" "$crlf" "2 file(s) copied$crlf" | sort; echo .)
[ "$actual" = "$expected" ] || fail "the example's lines: expected
$expected
got
$actual"
copy=$temp/korvante-example
cmp "$dir/example/userfile.dat" "$copy/userfile.dat" || fail "the example's lines: no example copied"
cmp "$dir/example/users.txt" "$copy/users.txt" || fail "the example's lines: no users.txt copied"
cmp "$data/good/AGESTATS.TXT" "$copy/AGESTATS.TXT" || fail "the example's lines: another report"
[ -z "$(ls -A "$scratch/start")" ] || fail "the example's lines wrote into the start folder"

if [ ! -f "$dir/korvante-users.exe" ]; then
  echo "windows_zip_check: no korvante-users.exe in the ZIP: its list and the --version outputs are not checked" >&2
  exit $status
fi
[ -f "$dir/korvante-users.html" ] || fail "korvante-users.html is not in the ZIP"

# Each program's version resource says what its --version says: the name and the version on
# the first line, the licence on a line of its own.
mkdir "$scratch/empty"
for program in korvante korvante-users; do
  x86_64-w64-mingw32-windres -i "$dir/$program.exe" -O rc >"$scratch/$program.rc" ||
    { fail "$program.exe has no resources"; continue; }
  value() {
    sed -n "s/^ *VALUE \"$1\", \"\\(.*\\)\"\$/\\1/p" "$scratch/$program.rc"
  }
  for field in FileVersion ProductVersion; do
    [ "$(value $field)" = "$version" ] || fail "$program.exe: $field is \"$(value $field)\", not $version"
  done
  [ "$(value ProductName)" = korvante ] || fail "$program.exe: ProductName is \"$(value ProductName)\""
  said=$(cd "$scratch/empty" && wine_run "$dir/$program.exe" --version | tr -d '\r')
  [ -n "$said" ] || (cd "$scratch/empty" && wine_said "$dir/$program.exe" --version)
  [ "$(printf '%s\n' "$said" | head -n 1)" = "$(value InternalName) $version" ] ||
    fail "$program.exe --version says \"$said\", its resource $(value InternalName) $version"
  printf '%s\n' "$said" | grep -qxF "$(value LegalCopyright)" ||
    fail "$program.exe --version does not say \"$(value LegalCopyright)\""
done
[ -z "$(ls -A "$scratch/empty")" ] || fail "--version left files behind"
# Each program's --help names its manual, a file beside the program: the ZIP holds it.
for program in korvante korvante-users; do
  manual=$(cd "$scratch/empty" && wine_run "$dir/$program.exe" --help | tr -d '\r' |
    sed -n "s/^The manual: \(.*\), beside $program\.exe\.\$/\1/p")
  [ -n "$manual" ] && [ -f "$dir/$manual" ] ||
    fail "$program.exe --help names the manual \"$manual\", which is not beside it in the ZIP"
  [ -n "$manual" ] || (cd "$scratch/empty" && wine_said "$dir/$program.exe" --help)
done

# The list of the example, as CSV, on a fixed date.
example_csv >"$scratch/expected.csv"
(cd "$dir/example" && wine_run ../korvante-users.exe list --date 2027-05-31 --csv userfile.dat) \
  >"$scratch/list.csv" || {
  fail "korvante-users.exe list: exit status $?"
  [ -s "$scratch/list.csv" ] ||
    (cd "$dir/example" && wine_said ../korvante-users.exe list --date 2027-05-31 --csv userfile.dat)
}
cmp "$scratch/expected.csv" "$scratch/list.csv" || fail "korvante-users.exe list --csv differs"

# The Windows example of korvante-users.html, each line run by cmd.exe in the ZIP's folder with
# TEMP in the scratch directory: make writes the example user file, and list shows it as it
# shows the example's own.
awk '/On Windows, in/ { found = 1 } found && /<pre>/ { inBlock = 1; sub(/.*<pre>/, "") }
  inBlock && /<\/pre>/ { exit } inBlock' "$dir/korvante-users.html" |
  sed 's/&quot;/"/g; s/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g' >"$scratch/users-example.lines"
if ! grep -q '^korvante-users make ' "$scratch/users-example.lines"; then
  fail "korvante-users.html has no example in cmd.exe for Windows"
  exit $status
fi
mkdir "$scratch/temp"
i=0
while IFS= read -r line; do
  i=$((i + 1))
  printf '@set "TEMP=%s"\r\n@%s\r\n' "$(windows "$scratch/temp")" "$line" >"$scratch/users-example-$i.cmd"
  (cd "$dir" && wine_run cmd /c "$(windows "$scratch/users-example-$i.cmd")" </dev/null) \
    >"$scratch/users-example-$i.out" 2>&1 || {
    fail "korvante-users.html, the Windows example \"$line\": exit status $?: $(cat "$scratch/users-example-$i.out")"
    [ -s "$scratch/users-example-$i.out" ] ||
      (cd "$dir" && wine_said cmd /c "$(windows "$scratch/users-example-$i.cmd")")
  }
done <"$scratch/users-example.lines"
cmp "$dir/example/userfile.dat" "$scratch/temp/userfile.dat" ||
  fail "korvante-users.html, the Windows example makes another file than the example's"
day=$(sed -n 's/^korvante-users list --date=\([0-9-]*\) .*/\1/p' "$scratch/users-example.lines")
(cd "$dir/example" && wine_run ../korvante-users.exe list --date="$day" userfile.dat) |
  tail -n +2 >"$scratch/example-list.txt"
tail -n +2 "$scratch/users-example-$i.out" | cmp - "$scratch/example-list.txt" ||
  fail "korvante-users.html, the Windows example lists another table than the example's"
exit $status
