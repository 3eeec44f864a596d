#!/bin/bash
# The checkers on the veycall.device collection: its version is the program's; ansible-doc renders
# each module, whose documented options equal the options its plugin takes; ansible-lint (offline,
# production profile) on galaxy.yml, meta/runtime.yml and the example playbook; Debian's
# yamllint, pycodestyle and pylint on its files; ansible-galaxy builds the tarball, which installs
# and holds no lint settings; the tests of ansible-test sanity that run without downloading
# anything; and validate-modules, pylint with ansible-test's collection settings and
# runtime-metadata, which ansible-test runs only in virtual environments that download pip, run
# here as it runs them.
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
modules=(package blacklist upgrade_time package_facts doctor client call)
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

# The tarball, built and installed where a user's collections go; it holds no lint settings.
run "ansible-galaxy collection build" ansible-galaxy collection build --output-path "$work" "$collection"
tarball="$work/veycall-device-$version.tar.gz"
check "the tarball: $tarball" test -f "$tarball"
check "the tarball holds no lint settings" bash -c "! tar -tzf '$tarball' | grep -qE '(^|/)\.(ansible-lint|pylintrc)\$'"
run "ansible-galaxy collection install" ansible-galaxy collection install -p "$work/installed" "$tarball"
run "the installed collection's modules" env ANSIBLE_COLLECTIONS_PATH="$work/installed" ansible-doc veycall.device.package

# ansible-test works in a collection's own tree: a copy, so that its output stays out of the source.
mkdir -p "$work/sanity/ansible_collections/veycall"
cp -r "$collection" "$work/sanity/ansible_collections/veycall/device"
offline=(action-plugin-docs changelog compile empty-init future-import-boilerplate ignores line-endings
  metaclass-boilerplate no-assert no-basestring no-dict-iteritems no-dict-iterkeys no-dict-itervalues
  no-get-exception no-illegal-filenames no-main-display no-smart-quotes no-unicode-literals replace-urlopen
  shebang symlinks use-argspec-type-path use-compat-six)
# The sanity tests that ansible-test runs in virtual environments of its own, which download pip:
# the same programs, run here with Debian's packages as ansible-test would run them.
sanity=/usr/lib/python3/dist-packages/ansible_test/_util/controller/sanity
copy="$work/sanity/ansible_collections/veycall/device"
# validate-modules, less what tests/sanity/ignore-2.14.txt passes over (each line there says why).
# The module files hold documentation alone: the options their plugins take are compared with it
# above, so validate-modules has no module code to analyse.
validated=$(cd "$copy" && ANSIBLE_COLLECTIONS_PATH="$work/sanity" PYTHONPATH="$sanity/validate-modules" \
  /usr/bin/python3 "$sanity/validate-modules/validate.py" --format plain \
  --collection ansible_collections/veycall/device --collection-version "$version" plugins/modules/*.py 2>&1)
left=$(echo "$validated" | while IFS= read -r line; do
  [ -n "$line" ] || continue
  path=${line%%:*}
  code=$(echo "$line" | sed -nE 's/^[^ ]+ E([a-z0-9-]+) .*/\1/p')
  grep -qE "^$path validate-modules:$code( |\$)" "$copy/tests/sanity/ignore-2.14.txt" || echo "$line"
done)
[ -z "$left" ] || echo "$left"
check "validate-modules" test -z "$left"
run "pylint with ansible-test's collection settings" bash -c "cd '$copy' &&
  PYTHONPATH='$sanity/pylint/plugins:$work/sanity' PYLINTHOME='$work/pylint' ANSIBLE_TEST_MODULES_PATH=\$PWD/plugins/modules/ \
  ANSIBLE_TEST_MODULE_UTILS_PATH=\$PWD/plugins/module_utils/ /usr/bin/python3 -m pylint --jobs 0 --reports n \
  --max-line-length 160 --max-complexity 20 --rcfile '$sanity/pylint/config/collection.cfg' \
  --load-plugins deprecated,pylint.extensions.mccabe,string_format,unwanted --collection-name veycall.device \
  --collection-version '$version' \$(find plugins -name '*.py')"
metadata=$(cd "$copy" && /usr/bin/python3 "$sanity/code-smell/runtime-metadata.py" meta/runtime.yml 2>&1)
[ -z "$metadata" ] || echo "$metadata"
check "runtime-metadata" test -z "$metadata"
for test in "${offline[@]}"; do
  run "ansible-test sanity --test $test" bash -c "cd '$work/sanity/ansible_collections/veycall/device' &&
    ansible-test sanity --test $test --python-interpreter /usr/bin/python3 --python 3.11"
done
finish "collection checkers" "${#offline[@]} sanity tests, validate-modules, pylint and runtime-metadata as ansible-test runs them"
