#!/bin/bash
# Packs an executable with tools/make-ipk and reads the result the way the device's package
# managers do: a gzip'd GNU tar whose members are ./debian-binary, ./data.tar.gz and
# ./control.tar.gz in that order, owner 0/0, with no pax headers; the control fields, with
# Installed-Size equal to the data's bytes; the program alone in the data, stripped, for MACHINE;
# and the same bytes from a second build.
# Usage: ipk_test.sh EXECUTABLE VERSION ARCH MACHINE WORK_DIR   (MACHINE as readelf names it)
set -euo pipefail
exe=$(realpath "$1")
version=$2
arch=$3
machine=$4
work=$5
root=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$work"
mkdir -p "$work/unpacked" "$work/again"
ipk=$("$root/tools/make-ipk" "$exe" "$version" "$arch" "$work")
source "$(dirname "$0")/checks.sh"

# Each 512-byte header of an uncompressed tar, one line each: type flag, magic (GNU: "ustar  "),
# owner, group and name; the walk skips each member's data by its octal size.
headers() {
  local tar=$1 offset=0 total size
  total=$(stat -c %s "$tar")
  while ((offset + 512 <= total)); do
    local name
    name=$(dd if="$tar" bs=1 skip="$offset" count=100 2>/dev/null | tr -d '\0')
    [ -n "$name" ] || break
    size=$(dd if="$tar" bs=1 skip=$((offset + 124)) count=12 2>/dev/null | tr -dc '0-7')
    printf '%s|%s|%s|%s|%s\n' \
      "$(dd if="$tar" bs=1 skip=$((offset + 156)) count=1 2>/dev/null | tr '\0' '0')" \
      "$(dd if="$tar" bs=1 skip=$((offset + 257)) count=8 2>/dev/null | tr -d '\0')" \
      "$(dd if="$tar" bs=1 skip=$((offset + 108)) count=8 2>/dev/null | tr -dc '0-7' | sed 's/^0*//')" \
      "$(dd if="$tar" bs=1 skip=$((offset + 116)) count=8 2>/dev/null | tr -dc '0-7' | sed 's/^0*//')" \
      "$name"
    offset=$((offset + 512 + (8#${size:-0} + 511) / 512 * 512))
  done
}

check "file name" test "$(basename "$ipk")" = "veycall_${version}_${arch}.ipk"
check "starts with the gzip bytes 1f 8b" test "$(head -c 2 "$ipk" | od -An -tx1 | tr -d ' \n')" = "1f8b"
gzip -dc "$ipk" >"$work/outer.tar"
outer=$(headers "$work/outer.tar")
expected=$'0|ustar  |||./debian-binary\n0|ustar  |||./data.tar.gz\n0|ustar  |||./control.tar.gz'
check "outer tar: the three members in order, GNU headers, owner 0/0, no pax headers (got: $outer)" \
  test "$outer" = "$expected"
cd "$work/unpacked"
tar -xf "$work/outer.tar"
check "format 2.0" test "$(cat debian-binary)" = "2.0"
for inner in control data; do
  gzip -dc "$inner.tar.gz" >"$inner.tar"
  check "$inner.tar: GNU headers with ./ names, owner 0/0, no pax headers" \
    bash -c '! grep -v "^[05]|ustar  |||\./" <<<"$1"' _ "$(headers "$inner.tar")"
done
check "control archive holds ./control" test "$(tar -tf control.tar | grep -v '/$')" = "./control"
tar -xf control.tar
for field in "Package: veycall" "Version: $version" "Architecture: $arch" "Maintainer: " "Description: " \
    "License: MIT" "Source: veycall" "Priority: optional" "Installed-Size: "; do
  check "control field $field" grep -q "^$field" control
done
check "data holds ./usr/bin/veycall alone, mode 0755" \
  test "$(tar -tvf data.tar | grep -v '/$' | awk '{print $1, $2, $6}')" = "-rwxr-xr-x 0/0 ./usr/bin/veycall"
mkdir data
tar -xf data.tar -C data
installed=$(sed -n 's/^Installed-Size: //p' control)
check "Installed-Size ($installed) is the data's size in bytes" test "$installed" = "$(stat -c %s data/usr/bin/veycall)"
check "executable for $machine" grep -q "Machine: *$machine" <<<"$(readelf -h data/usr/bin/veycall)"
check "executable stripped" bash -c "! readelf -S data/usr/bin/veycall | grep -q '\.symtab'"
again=$("$root/tools/make-ipk" "$exe" "$version" "$arch" "$work/again")
check "a second build gives the same bytes" cmp "$ipk" "$again"
SOURCE_DATE_EPOCH=1700000000 "$root/tools/make-ipk" "$exe" "$version" "$arch" "$work/again" >/dev/null
check "SOURCE_DATE_EPOCH sets the file times" \
  test "$(TZ=UTC tar -tvzf "$again" --full-time | awk '{print $4 "T" $5}' | sort -u)" = "2023-11-14T22:13:20"
finish "ipk" "$(basename "$ipk")"
