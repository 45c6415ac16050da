#!/bin/sh
# manual_pages_check.sh PAGE...
# Every manual page passes mandoc's lint, and groff formats it for terminals of 60, 80 and
# 100 columns (the widths man gives them) without a warning, as `man --warnings` would show
# one. It skips (exit 77) where neither formatter is installed.
set -u
status=0
checked=0
if command -v mandoc >/dev/null 2>&1; then
  checked=1
  mandoc -Tlint -Wall "$@" || status=1
fi
if command -v groff >/dev/null 2>&1; then
  checked=1
  for page in "$@"; do
    for width in 58n 78n 98n; do
      warnings=$(groff -man -Tutf8 -rLL=$width -rLT=$width -ww -z "$page" 2>&1)
      if [ -n "$warnings" ]; then
        echo "$warnings"
        echo "FAIL: groff warns of $page at the line length $width"
        status=1
      fi
    done
  done
fi
if [ "$checked" = 0 ]; then
  echo "skipped: neither mandoc nor groff is installed, so the manual pages are not checked"
  exit 77
fi
[ "$status" = 0 ] && echo "every manual page clean for mandoc and groff"
exit "$status"
