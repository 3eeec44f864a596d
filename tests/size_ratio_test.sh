#!/bin/bash
# tools/size-ratio passes within its bound and fails past it, on either ratio: the size floor
# against itself is exactly 1; the executable is larger than the floor.
# Usage: size_ratio_test.sh SIZE_RATIO EXECUTABLE SIZE_FLOOR
set -uo pipefail
ratio=$1
program=$2
floor=$3
source "$(dirname "$0")/checks.sh"

check "the floor against itself, bound 1.00: passes" "$ratio" "$floor" "$floor" 1.00
check "the floor against itself, bound 0.99: fails" bash -c '! "$0" "$1" "$1" 0.99' "$ratio" "$floor"
out=$("$ratio" "$floor" "$floor" 0.99)
check "a ratio past the bound is said: $out" grep -q "^FAIL: a ratio is over 0.99$" <<<"$out"
check "both ratios printed" test "$(grep -c ': ratio 1.000 (bound 0.99)' <<<"$out")" -eq 2
check "the executable against the floor, bound 1.00: fails" bash -c '! "$0" "$1" "$2" 1.00' "$ratio" "$program" "$floor"
check "no arguments: usage, status 2" bash -c '"$0"; test $? -eq 2' "$ratio"
finish "size ratio"
