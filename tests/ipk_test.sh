#!/bin/bash
# Packs an executable with tools/make-ipk and unpacks the result with ar and tar: three members in
# order, format 2.0, the control fields, and the files with their modes and machine type.
# Usage: ipk_test.sh EXECUTABLE VERSION ARCH MACHINE MANPAGE WORK_DIR   (MACHINE as readelf names it)
set -euo pipefail
exe=$1
version=$2
arch=$3
machine=$4
manpage=$5
work=$6
root=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$work"
mkdir -p "$work/unpacked"
ipk=$("$root/tools/make-ipk" "$exe" "$version" "$arch" "$work" "$manpage")
source "$(dirname "$0")/checks.sh"
check "file name" test "$(basename "$ipk")" = "veycall_${version}_${arch}.ipk"
check "members in order" test "$(ar t "$ipk" | tr '\n' ' ')" = "debian-binary control.tar.gz data.tar.gz "
cd "$work/unpacked"
ar x "$ipk"
check "format 2.0" test "$(cat debian-binary)" = "2.0"
check "control archive holds ./control" test "$(tar -tzf control.tar.gz | grep -v '^\./$')" = "./control"
tar -xzf control.tar.gz
for field in "Package: veycall" "Version: $version" "Architecture: $arch" "Maintainer: " "Description: "; do
  check "control field $field" grep -q "^$field" control
done
data=$(tar -tzvf data.tar.gz)
check "data holds ./usr/bin/veycall, mode 0755" grep -qE '^-rwxr-xr-x (root/root|0/0) .* \./usr/bin/veycall$' <<<"$data"
check "data holds the manual page" grep -qE '^-rw-r--r-- (root/root|0/0) .* \./usr/share/man/man1/veycall\.1$' <<<"$data"
check "data holds nothing else" test "$(tar -tzf data.tar.gz | grep -vE '/$' | sort | tr '\n' ' ')" = "./usr/bin/veycall ./usr/share/man/man1/veycall.1 "
mkdir data
tar -xzf data.tar.gz -C data
check "executable for $machine" grep -q "Machine: *$machine" <<<"$(readelf -h data/usr/bin/veycall)"
check "executable stripped" bash -c "! readelf -S data/usr/bin/veycall | grep -q '\.symtab'"
finish "ipk" "$(basename "$ipk")"
