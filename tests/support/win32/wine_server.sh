#!/bin/sh
# wine_server.sh start WINE... | end WINE... | said WINE PROGRAM [ARGUMENT...]
#                | silent STATUS OUTPUT WINE PROGRAM [ARGUMENT...]
# One Wine server for all the runs of a step. A Wine program that finds no server of its prefix
# starts one, and Debian's server ends as soon as its last program has gone (the desktop's
# process a second later). A program that starts while that server is going away can be ended
# by it: exit status 1, not a word of its own, nothing from Wine with its debug channels off
# nor with its error channel on. So a step starts a server that stays, makes the prefix under
# it before its runs, and ends it afterwards. Where the server listens depends on TMPDIR too (Debian's Wine keeps its
# directory there): the runs must see the TMPDIR that the server saw. WINE is the command that
# runs Wine's loader, with its environment in front as env(1) takes it (WINEPREFIX=... there or
# in the environment):
#   start WINE...  starts the server of the prefix, which stays until it is ended, and makes
#                  the prefix (wineboot --init); the server's own messages go to server.log
#                  in the prefix
#   end WINE...    ends the server of the prefix and what still runs there, and waits until
#                  it is gone
#   said WINE PROGRAM [ARGUMENT...]
#                  for a run that ended with a failure and without a word from the program:
#                  runs it once more with Wine's error channel on (WINEDEBUG=err+all) and shows
#                  what Wine said, with the server's messages, indented
#   silent STATUS OUTPUT WINE PROGRAM [ARGUMENT...]
#                  for a run that ended with exit status STATUS and wrote the file OUTPUT:
#                  when it failed without a word, says so and what Wine said (as said does)
#                  and exits with 1, else with 0
set -u
action=$1
shift
for word in "$@"; do
  case $word in WINEPREFIX=*) WINEPREFIX=${word#WINEPREFIX=} ;; esac
done
: "${WINEPREFIX:?no Wine prefix given}"
export WINEPREFIX
log=$WINEPREFIX/server.log

# The server beside the loader, the one its programs would start.
wine_server() { # WINE...
  loader=""
  for loader in "$@"; do :; done
  if [ -x "$(dirname "$loader")/wineserver" ]; then
    echo "$(dirname "$loader")/wineserver"
  else
    command -v wineserver || { echo "no wineserver beside $loader nor on PATH" >&2; return 1; }
  fi
}

case $action in
start)
  server=$(wine_server "$@") || exit 1
  mkdir -p "$WINEPREFIX" || exit 1
  # -p: the server stays when its last program has gone. It returns when it listens, with
  # exit status 2 when another server has the prefix: one that ends with its programs is gone
  # within seconds.
  status=0
  "$server" -p </dev/null >/dev/null 2>>"$log" || status=$?
  if [ "$status" = 2 ]; then
    timeout 30 "$server" -w
    status=0
    "$server" -p </dev/null >/dev/null 2>>"$log" || status=$?
  fi
  if [ "$status" != 0 ]; then
    echo "no Wine server of its own for $WINEPREFIX (exit status $status): another one" \
      "stays there (end it with WINEPREFIX=$WINEPREFIX $server -k), or see $log" >&2
    exit 1
  fi
  # Every output of the prefix's first programs goes to a file: the Windows services they leave
  # running would hold a pipe open, and the step's reader would wait for its end.
  if ! "$@" wineboot --init </dev/null >"$WINEPREFIX/wineboot.log" 2>&1; then
    echo "wineboot --init failed in $WINEPREFIX:" >&2
    cat "$WINEPREFIX/wineboot.log" >&2
    "$server" -k
    "$server" -w
    exit 1
  fi
  ;;
end)
  server=$(wine_server "$@") || exit 1
  # -k stops every program of the prefix and then the server, which gives the lock up last.
  "$server" -k 2>/dev/null
  "$server" -w
  ;;
silent)
  status=$1 output=$2
  shift 2
  if [ "$status" = 0 ] || [ -s "$output" ]; then exit 0; fi
  echo "FAIL: $* ended with exit status $status and without a word"
  sh "$0" said "$@"
  exit 1
  ;;
said)
  # The same words with Wine's error channel on in place of the caller's debug channels.
  count=$#
  while [ "$count" -gt 0 ]; do
    word=$1
    shift
    case $word in WINEDEBUG=*) word=WINEDEBUG=err+all ;; esac
    set -- "$@" "$word"
    count=$((count - 1))
  done
  before=$(wc -c <"$log" 2>/dev/null || echo 0)
  said=$(WINEDEBUG=err+all "$@" </dev/null 2>&1 >/dev/null)
  status=$?
  said=$(
    printf '%s\n' "$said" | head -n 40
    tail -c +$((before + 1)) "$log" 2>/dev/null | sed 's/^/wineserver: /'
  )
  echo "once more with WINEDEBUG=err+all it ended with exit status $status; Wine said:"
  printf '%s\n' "${said:-(nothing)}" | sed '/^$/d; s/^/  | /'
  ;;
*)
  echo "wine_server.sh: no action $action" >&2
  exit 2
  ;;
esac
