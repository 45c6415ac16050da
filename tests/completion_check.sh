#!/bin/sh
# completion_check.sh SHELL COMPLETIONS_DIRECTORY
# Runs SHELL (bash, zsh or fish) on its completion of korvante-users from the directory and
# compares the candidates it offers, in a scratch directory of known files, with the expected
# ones: the commands, the options of each command, an option's value and the file arguments,
# before and after the word --. Skips (exit 77) where the shell is not installed.
set -u
shell=$1
completions=$(cd "$2" && pwd) || exit 1
if ! command -v "$shell" >/dev/null 2>&1; then
  echo "$shell is not installed: its completion of korvante-users is not checked"
  exit 77
fi
work=$(mktemp -d) || { echo "no scratch directory can be made in ${TMPDIR:-/tmp}" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/files" "$work/files/old reports"
: >"$work/files/userfile.dat"
: >"$work/files/users.txt"
: >"$work/files/-listed.txt"
today=$(date +%Y-%m-%d)

# candidates LINE: every candidate the shell offers at the end of LINE, one a line, sorted.
case $shell in
  bash)
    candidates() {
      bash --norc --noprofile -c '
        . "$1"/korvante-users.bash || exit 1
        read -ra COMP_WORDS <<<"$2"
        case $2 in *" ") COMP_WORDS+=("") ;; esac
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$2 COMP_POINT=${#2}
        $(complete -p korvante-users | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
        printf "%s\n" "${COMPREPLY[@]}"' bash "$completions" "$1" | sed '/^$/d' | LC_ALL=C sort
    }
    ;;
  zsh)
    # zsh completes only in its line editor: an interactive zsh on a pseudo-terminal (zpty)
    # takes each line and a Tab, and every word the completion functions add is printed.
    cat >"$work/setup.zsh" <<'SETUP'
PS1= PS2= RPS1=
fpath=($1 $fpath)
autoload -Uz compinit && compinit -u -D
zstyle ':completion:*' list-prompt ''
zstyle ':completion:*' menu no
unsetopt beep
compadd() {
  if (( ${argv[(I)-[OAD]]} )); then builtin compadd "$@"; return; fi
  local -a found
  builtin compadd -O found "$@"
  local word
  for word in $found; do print -r -- $'\nCANDIDATE:'$word; done
  builtin compadd "$@"
}
complete-then-mark() { zle complete-word; print -r -- $'\nCOMPLETION''DONE'; }
zle -N complete-then-mark
bindkey '^I' complete-then-mark
SETUP
    cat >"$work/line.zsh" <<'LINE'
zmodload zsh/zpty || exit 1
zpty z zsh -f -i
zpty -w z "source ${(q)2} ${(q)1}"
zpty -w -n z "$3"$'\t'
zpty -r z chunk '*COMPLETIONDONE*'
print -r -- ${chunk//$'\r'} | sed -n 's/^CANDIDATE://p'
zpty -d z
LINE
    if ! zsh -fc 'zmodload zsh/zpty && zpty probe true' >/dev/null 2>&1; then
      echo "zsh cannot open a pseudo-terminal here: its completion of korvante-users is not checked"
      exit 77
    fi
    candidates() {
      timeout 60 zsh -f "$work/line.zsh" "$completions" "$work/setup.zsh" "$1" | LC_ALL=C sort
    }
    ;;
  fish)
    candidates() {
      fish --no-config -c 'source $argv[1]/korvante-users.fish; or exit 1
        complete -C"$argv[2]"' "$completions" "$1" | cut -f1 | LC_ALL=C sort
    }
    ;;
  *)
    echo "completion_check: no check for the shell $shell" >&2
    exit 2
    ;;
esac

# The cases: the line typed, then the expected candidates separated by |, for each shell.
status=0
check() {
  line=$1 expected=$(printf '%s' "$2" | tr '|' '\n')
  got=$(cd "$work/files" && HOME=$work/home XDG_CONFIG_HOME=$work/home XDG_DATA_HOME=$work/home \
    candidates "$line")
  if [ "$got" != "$expected" ]; then
    printf 'FAIL: %s for "%s" offers:\n%s\nexpected:\n%s\n' "$shell" "$line" "$got" "$expected"
    status=1
  fi
}

# Words as each shell offers them: bash and zsh leave a directory's slash to the line editor,
# zsh quotes a blank, fish adds the slash; bash offers the options that take a value with
# their equals sign, and bash and fish a value given in the option's word with the option.
case $shell in
  bash) folder='old reports' eq='=' dashes='--|' day="--date=$today" ;;
  zsh) folder='old\ reports' eq= dashes= day=$today ;;
  fish) folder='old reports/' eq= dashes= day="--date=$today" ;;
esac
commands='list|make'
[ "$shell" = bash ] && commands="--help|--version|$commands"
files="-listed.txt|$folder|userfile.dat|users.txt"

check 'korvante-users ' "$commands"
check 'korvante-users m' 'make'
check 'korvante-users --v' '--version'
check 'korvante-users list --' "$dashes--csv|--date$eq"
check 'korvante-users make --r' "--random$eq|--raw|--records$eq"
check 'korvante-users make --f' '--force'
check 'korvante-users list --date ' "$today"
check 'korvante-users list --date=' "$day"
check 'korvante-users make --records ' ''
check 'korvante-users list us' 'userfile.dat|users.txt'
check 'korvante-users list --csv ' "$files"
check 'korvante-users make users.txt ' "$files"
check 'korvante-users make --force -- ' "$files"
check 'korvante-users list -- -' '-listed.txt'
check 'korvante-users list -- --d' ''
check 'korvante-users unknown ' ''
[ "$status" = 0 ] && echo "the $shell completion of korvante-users offers what the tool takes"
exit "$status"
