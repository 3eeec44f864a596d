#!/bin/bash
# What can be checked of Debian's hardening on the built files: each executable has a read-only
# segment for its relocations (GNU_RELRO) and, when it is linked dynamically, binds them at start
# (BIND_NOW); the object files of the program's code call the stack protector's failure
# (__stack_chk_fail), which in an executable could also come from a library. Object files that hold
# only link-time optimisation's intermediate code say nothing yet, and are passed over.
# Usage: hardening_test.sh "OBJECT;OBJECT;..." EXECUTABLE...
set -uo pipefail
source "$(dirname "$0")/checks.sh"
IFS=';' read -r -a objects <<<"$1"
shift
for executable in "$@"; do
  name=$(basename "$executable")
  check "$name: a GNU_RELRO segment" grep -q GNU_RELRO <(readelf -lW "$executable")
  if [[ $(readelf -dW "$executable") == *"Dynamic section"* ]]; then
    check "$name: BIND_NOW" grep -qE 'BIND_NOW|Flags: NOW' <(readelf -dW "$executable")
  fi
done
machine_code=()
for object in "${objects[@]}"; do
  [[ $(readelf -SW "$object") == *.gnu.lto_* ]] && continue
  machine_code+=("$object")
done
if [ ${#machine_code[@]} -gt 0 ]; then
  check "the program's objects call the stack protector" grep -q ' U __stack_chk_fail$' <(nm -A "${machine_code[@]}")
fi
finish "hardening" "${#machine_code[@]} object files with machine code"
