#!/bin/bash
# The checkers on the veycall.device collection: its version is the program's; ansible-doc renders
# each module, whose documented options equal the options its plugin takes; ansible-lint (offline,
# production profile) on galaxy.yml, meta/runtime.yml and the example playbook; Debian's
# yamllint, pycodestyle and pylint on its files; ansible-galaxy builds the tarball, which installs;
# and the tests of ansible-test sanity that run without downloading anything (the others bootstrap
# pip from the network).
# Usage: collection_checks_test.sh COLLECTIONS_PATH EXAMPLES_DIR VERSION WORK_DIR
set -uo pipefail
collections=$1
examples=$2
version=$3
work=$4
collection=$collections/ansible_collections/veycall/device
source "$(dirname "$0")/checks.sh"
rm -rf "$work"
mkdir -p "$work/home"
export HOME="$work/home" ANSIBLE_COLLECTIONS_PATH="$collections" ANSIBLE_NOCOLOR=1 NO_COLOR=1 \
  ANSIBLE_LOCAL_TEMP="$work/home/tmp"
modules=(package blacklist upgrade_time package_facts doctor)
# Reports a failed check with the command's output.
run() {  # WHAT COMMAND...
  local what=$1 output
  shift
  if ! output=$("$@" 2>&1); then
    echo "$output" | tail -40
    check "$what" false
  fi
}

check "galaxy.yml's version is the program's ($version)" grep -qx "version: $version" "$collection/galaxy.yml"
for module in "${modules[@]}"; do
  run "ansible-doc veycall.device.$module" ansible-doc "veycall.device.$module"
done
run "the documented options are the options taken" /usr/bin/python3 "$(dirname "$0")/collection_options_test.py" \
  "$collections"
run "ansible-lint" ansible-lint --offline --nocolor -c "$collection/.ansible-lint" "$collection/galaxy.yml" \
  "$collection/meta/runtime.yml" "$examples/playbook.yml"
run "yamllint" yamllint -s -d '{extends: default, rules: {line-length: {max: 120}}}' "$collection" "$examples"
run "pycodestyle" pycodestyle --max-line-length=120 "$collection" "$(dirname "$0")/collection_test.py" \
  "$(dirname "$0")/collection_options_test.py" "$(dirname "$0")/collection_units_test.py" "$(dirname "$0")/ansible_callback"
run "pylint" env PYTHONPATH="$collections" /usr/bin/python3 -m pylint --rcfile "$collection/.pylintrc" \
  "$collection/plugins"

# The tarball, built and installed where a user's collections go.
run "ansible-galaxy collection build" ansible-galaxy collection build --output-path "$work" "$collection"
tarball="$work/veycall-device-$version.tar.gz"
check "the tarball: $tarball" test -f "$tarball"
run "ansible-galaxy collection install" ansible-galaxy collection install -p "$work/installed" "$tarball"
run "the installed collection's modules" env ANSIBLE_COLLECTIONS_PATH="$work/installed" ansible-doc veycall.device.package

# ansible-test works in a collection's own tree: a copy, so that its output stays out of the source.
mkdir -p "$work/sanity/ansible_collections/veycall"
cp -r "$collection" "$work/sanity/ansible_collections/veycall/device"
offline=(action-plugin-docs changelog compile empty-init future-import-boilerplate ignores line-endings
  metaclass-boilerplate no-assert no-basestring no-dict-iteritems no-dict-iterkeys no-dict-itervalues
  no-get-exception no-illegal-filenames no-main-display no-smart-quotes no-unicode-literals replace-urlopen
  shebang symlinks use-argspec-type-path use-compat-six)
for test in "${offline[@]}"; do
  run "ansible-test sanity --test $test" bash -c "cd '$work/sanity/ansible_collections/veycall/device' &&
    ansible-test sanity --test $test --python-interpreter /usr/bin/python3 --python 3.11"
done
finish "collection checkers" "${#offline[@]} sanity tests, and the others need a download"
