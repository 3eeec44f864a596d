#!/bin/bash
# Installs the build into a scratch prefix and packs it with CPack, then checks what lands where:
# the two programs, the manual page, the completion, and the Debian package's contents and
# dependencies. Usage: package_test.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
source "$(dirname "$0")/checks.sh"

cmake --install "$build" --prefix "$work/root" >/dev/null
check "veycall installed" test -x "$work/root/bin/veycall"
check "veycall-stub installed" test -x "$work/root/bin/veycall-stub"
check "manual page installed" test -f "$work/root/share/man/man1/veycall.1"
check "completion installed" test -f "$work/root/share/bash-completion/completions/veycall"
check "installed veycall runs" "$work/root/bin/veycall" --version
check "man finds the page" env MANPATH="$work/root/share/man" man -w veycall
check "completion registers itself" bash -c "source '$work/root/share/bash-completion/completions/veycall' && complete -p veycall"

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$work"/veycall_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/veycall ./usr/bin/veycall-stub ./usr/share/man/man1/veycall.1 \
            ./usr/share/bash-completion/completions/veycall; do
  check "package holds $path" grep -qxF "$path" <<<"$contents"
done
check "package name" test "$(dpkg-deb -f "$deb" Package)" = veycall
depends=$(dpkg-deb -f "$deb" Depends)
check "package depends on libc6 ($depends)" grep -q "^libc6 (>= " <<<"$depends"
check "package needs no C++ runtime ($depends)" bash -c "! grep -q libstdc <<<'$depends'"
check "package architecture" test "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)"

finish "install and package" "$(basename "$deb")"
