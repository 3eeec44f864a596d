#!/bin/bash
# Installs the build into a scratch prefix, then makes the two Debian packages with CPack and
# checks them: what each holds, their dependencies, lintian (no hardening tag, informational ones
# included), and an install and a purge in a scratch dpkg root that leaves this machine's own
# package database alone.
# Usage: package_test.sh BUILD_DIR VERSION WORK_DIR
set -euo pipefail
build=$1
version=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
source "$(dirname "$0")/checks.sh"
arch=$(dpkg --print-architecture)

# A plain install under a prefix other than /usr.
root="$work/root"
cmake --install "$build" --prefix "$root" >/dev/null
for path in bin/veycall bin/veycall-stub share/man/man1/veycall.1.gz share/man/man1/veycall-stub.1.gz \
            share/bash-completion/completions/veycall share/zsh/site-functions/_veycall \
            share/fish/vendor_completions.d/veycall.fish share/doc/veycall/copyright \
            share/doc/veycall/changelog.gz share/doc/veycall-stub/copyright share/doc/veycall-stub/changelog.gz; do
  check "installed: $path" test -f "$root/$path"
done
check "installed veycall runs" "$root/bin/veycall" --version
check "man finds both pages" env MANPATH="$root/share/man" man -w veycall veycall-stub
check "bash completion registers itself" bash -c "source '$root/share/bash-completion/completions/veycall' && complete -p veycall"
check "the changelog's version is the build's" \
  test "$(dpkg-parsechangelog -l "$(dirname "$0")/../docs/changelog" -S Version)" = "$version"

# The packages: one per component, and nothing else.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
check "exactly two packages" test "$(cd "$work" && ls ./*.deb | tr '\n' ' ')" = \
  "./veycall-stub_${version}_${arch}.deb ./veycall_${version}_${arch}.deb "
client="$work/veycall_${version}_${arch}.deb"
stub="$work/veycall-stub_${version}_${arch}.deb"
files_of() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sort | tr '\n' ' '; }
check "veycall holds the program, its page, completions and docs" test "$(files_of "$client")" = \
  "./usr/bin/veycall ./usr/share/bash-completion/completions/veycall ./usr/share/doc/veycall/changelog.gz ./usr/share/doc/veycall/copyright ./usr/share/fish/vendor_completions.d/veycall.fish ./usr/share/man/man1/veycall.1.gz ./usr/share/zsh/vendor-completions/_veycall "
check "veycall-stub holds the stand-in, its page and docs" test "$(files_of "$stub")" = \
  "./usr/bin/veycall-stub ./usr/share/doc/veycall-stub/changelog.gz ./usr/share/doc/veycall-stub/copyright ./usr/share/man/man1/veycall-stub.1.gz "
for deb in "$client" "$stub"; do
  name=$(basename "$deb")
  depends=$(dpkg-deb -f "$deb" Depends)
  check "$name depends on libc6 alone ($depends)" grep -qx "libc6 (>= [0-9.]*)" <<<"$depends"
  check "$name architecture" test "$(dpkg-deb -f "$deb" Architecture)" = "$arch"
done
lintian_log="$work/lintian.log"
if ! lintian -I --fail-on error,warning "$client" "$stub" >"$lintian_log" 2>&1; then
  echo "FAIL: lintian:"
  cat "$lintian_log"
  failures=$((failures + 1))
fi
# Informational tags too: none about hardening (the packages are built with Debian's flags).
check "no lintian tag about hardening: $(grep hardening "$lintian_log")" test -z "$(grep hardening "$lintian_log")"

# Installed and purged in a dpkg root of its own; libc6 is not in it, hence --force-depends.
admin="$work/dpkg-root/var/lib/dpkg"
mkdir -p "$admin/updates" "$admin/info"
touch "$admin/status"
dpkg_root=(dpkg --root="$work/dpkg-root" --force-depends --force-script-chrootless)
[ "$(id -u)" -eq 0 ] || dpkg_root+=(--force-not-root)
check "both packages install" "${dpkg_root[@]}" -i "$client" "$stub"
check "the program is in the root" test -x "$work/dpkg-root/usr/bin/veycall"
check "the installed program runs" "$work/dpkg-root/usr/bin/veycall" --version
check "dpkg lists both as installed" bash -c "${dpkg_root[*]} -l veycall veycall-stub | grep -c '^ii' | grep -qx 2"
check "both packages purge" "${dpkg_root[@]}" -P veycall veycall-stub
check "nothing of them is left" test -z "$(find "$work/dpkg-root" -path "$admin" -prune -o -type f -print)"

finish "install and package" "$(basename "$client") $(basename "$stub")"
