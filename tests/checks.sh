# Shared by the shell tests: check DESCRIPTION COMMAND... runs the command quietly and counts a
# failure, naming it, when the command fails; finish NAME ends the test with the verdict.
failures=0
check() {
  local what=$1
  shift
  if ! "$@" >/dev/null 2>&1; then
    echo "FAIL: $what"
    failures=$((failures + 1))
  fi
}
finish() {
  if ((failures > 0)); then
    echo "$failures $1 check(s) failed"
    exit 1
  fi
  echo "$1 checks passed${2:+: $2}"
}
