#!/bin/sh
# The product does its real arithmetic in integer code: no long double, no <cfenv>, no inline
# assembly in the sources, and (on an x86-64 build) no x87 instruction in the binary.
# Usage: product_check.sh SOURCE_DIR BINARY
set -u
sources=$1
binary=$2
status=0
if grep -rnE 'long[[:space:]]+double|<cfenv>|fenv\.h|__asm|\basm\b|__float80|_Float64x' "$sources"; then
  echo "forbidden construct in $sources" >&2
  status=1
fi
if objdump -f "$binary" 2>/dev/null | grep -q 'elf64-x86-64'; then
  # x87 mnemonics all begin with f; SSE and integer ones never do.
  x87=$(objdump -d --no-show-raw-insn "$binary" | awk -F'\t' 'NF >= 2 && $2 ~ /^f[a-z]/ {print}')
  if [ -n "$x87" ]; then
    echo "$x87" | head -20 >&2
    echo "x87 instructions in $binary" >&2
    status=1
  fi
else
  echo "not an x86-64 binary: the instruction check does not apply"
fi
exit $status
