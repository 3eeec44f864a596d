# Shared by the shell tests: check DESCRIPTION COMMAND... runs the command quietly and counts a
# failure, naming it, when the command fails; finish NAME ends the test with the verdict;
# start_listener and start_stub (below) start a scripted listener and the stand-in.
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

# start_listener WORK PROGRAM starts python3 -c PROGRAM in the background with WORK/ready as its
# argument, a file it makes once it listens (a probe connection could take a place in a queue
# that the test needs), ends it and removes WORK when the test ends, and returns once the file is
# there: within 10 s, or with a failed check.
start_listener() {
  python3 -c "$2" "$1/ready" &
  listener_pid=$!
  listener_work=$1
  trap 'kill $listener_pid 2>/dev/null; wait 2>/dev/null; rm -rf "$listener_work"' EXIT
  for _ in $(seq 200); do
    [ -e "$1/ready" ] && break
    sleep 0.05
  done
  check "the listener is ready within 10 s" test -e "$1/ready"
}

# start_stub STUB LOG [ARGS...] starts the stand-in in the background with ARGS, its log in LOG,
# and returns once both services listen, with stub_pid set, and pm and up to their ports.
start_stub() {
  local stub=$1 log=$2 ports
  shift 2
  ports=$(mktemp)
  "$stub" "$@" >"$ports" 2>"$log" &
  stub_pid=$!
  for _ in $(seq 100); do [ "$(wc -l <"$ports")" -ge 2 ] && break; sleep 0.05; done
  pm=$(awk '$1 == "veyipk" {sub(/.*:/, "", $2); print $2}' "$ports")
  up=$(awk '$1 == "upgrade" {sub(/.*:/, "", $2); print $2}' "$ports")
  rm -f "$ports"
}
