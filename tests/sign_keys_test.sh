#!/bin/bash
# The signing texts are build settings: texts of the wrong length are refused when configuring, and
# texts with characters that mean something to CMake, C++ or a shell reach the program unchanged.
# Usage: sign_keys_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
failures=0

refused() {  # veyipk-key upgrade-key expected-message
  if output=$(cmake -S "$source_dir" -B "$work/refused" -DVEYCALL_VEYIPK_SIGN_KEY="$1" \
                -DVEYCALL_UPGRADE_SIGN_KEY="$2" 2>&1); then
    echo "FAIL: keys [$1] [$2] were accepted"; failures=$((failures + 1))
  elif ! grep -q "$3" <<<"$output"; then
    echo "FAIL: keys [$1] [$2]: no message '$3' in:"; echo "$output"; failures=$((failures + 1))
  else
    echo "ok: keys [$1] [$2] refused"
  fi
  rm -rf "$work/refused"
}

refused "vyke" "upgrdekey" "VEYCALL_VEYIPK_SIGN_KEY must be exactly 5 printable ASCII characters"
refused "vykeyy" "upgrdekey" "VEYCALL_VEYIPK_SIGN_KEY must be exactly 5 printable ASCII characters"
refused "vykey" "upgrdekeyy" "VEYCALL_UPGRADE_SIGN_KEY must be exactly 9 printable ASCII characters"
refused "vyk"$'\t'"y" "upgrdekey" "VEYCALL_VEYIPK_SIGN_KEY must be exactly 5 printable ASCII characters"
refused "vykey" "upgrd"$'\xc3\xa9'"ke" "VEYCALL_UPGRADE_SIGN_KEY must be exactly 9 printable ASCII characters"

veyipk='a"\#$'
upgrade=' ;${x}\'"'"'"'
if ! cmake -S "$source_dir" -B "$work/odd" -DVEYCALL_TESTS=ON -DVEYCALL_VEYIPK_SIGN_KEY="$veyipk" \
       -DVEYCALL_UPGRADE_SIGN_KEY="$upgrade" >"$work/odd.log" 2>&1 ||
   ! cmake --build "$work/odd" --target sign_key_probe >>"$work/odd.log" 2>&1; then
  echo "FAIL: keys [$veyipk] [$upgrade] do not configure and build:"; cat "$work/odd.log"; failures=$((failures + 1))
else
  expected=$(printf '%s' "$veyipk" | od -An -tx1 | tr -d ' \n'; echo; printf '%s' "$upgrade" | od -An -tx1 | tr -d ' \n'; echo)
  actual=$("$work/odd/tests/sign_key_probe")
  if [ "$actual" != "$expected" ]; then
    echo "FAIL: keys arrive as"; echo "$actual"; echo "expected"; echo "$expected"; failures=$((failures + 1))
  else
    echo "ok: keys [$veyipk] [$upgrade] arrive unchanged"
  fi
fi
rm -rf "$work"
exit $((failures > 0))
