#!/bin/bash
# The release executable needs the C library alone at run time (and the loader and vdso), and
# stripped it stays within the size limit. With "static": it needs nothing at all.
# Usage: runtime_deps_test.sh EXECUTABLE MAX_STRIPPED_BYTES [static]
set -euo pipefail
exe=$1
limit=$2
mode=${3:-shared}
failures=0
deps=$(ldd "$exe" 2>&1 || true)
if [ "$mode" = static ]; then
  if ! grep -qE "not a dynamic executable|statically linked" <<<"$deps"; then
    echo "FAIL: expected a static executable, ldd says:"
    echo "$deps"
    failures=$((failures + 1))
  fi
else
  unexpected=$(grep -vE "^\s*(linux-vdso\.so\.1|libc\.so\.6|/lib.*/ld-linux[-a-z0-9_.]*\.so\.[0-9]+)( |$)" <<<"$deps" || true)
  if [ -n "$unexpected" ] || ! grep -q "libc.so.6" <<<"$deps"; then
    echo "FAIL: run-time dependencies beyond libc:"
    echo "$deps"
    failures=$((failures + 1))
  fi
fi
stripped=$(mktemp)
trap 'rm -f "$stripped"' EXIT
strip -o "$stripped" "$exe"
size=$(stat -c %s "$stripped")
echo "stripped size: $size bytes (limit $limit)"
if [ "$size" -gt "$limit" ]; then
  echo "FAIL: stripped executable is larger than $limit bytes"
  failures=$((failures + 1))
fi
exit $((failures > 0))
