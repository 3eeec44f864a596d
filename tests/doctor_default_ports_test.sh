#!/bin/bash
# veycall --doctor with neither -u nor -p: both services at their default ports, 9999 and 8899,
# which are free in a network namespace of its own with loopback alone. The healthy report is the
# golden one; with the upgrade service not running, its line says so and the status is 1; the
# stand-in sees one read-only request per service and nothing else.
# Usage: doctor_default_ports_test.sh VEYCALL STUB GOLDEN WORK_DIR
source "$(dirname "$0")/netns.sh"
set -euo pipefail
veycall=$1
stub=$2
golden=$3
work=$4
rm -rf "$work"
mkdir -p "$work"
source "$(dirname "$0")/checks.sh"
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null' EXIT

start_stub() {  # ARGS...: the stand-in, once both its services listen
  "$stub" "$@" >"$work/ports" 2>"$work/stub.log" &
  pid=$!
  for _ in $(seq 100); do [ "$(wc -l <"$work/ports")" -ge 2 ] && break; sleep 0.05; done
}
stop_stub() { kill "$pid"; wait "$pid" 2>/dev/null || true; pid=""; }
normalised() { sed -E 's/[0-9]+\.[0-9]+ m?s\b/TIME/g'; }

start_stub
status=0
"$veycall" --doctor >"$work/out" 2>"$work/err" || status=$?
check "healthy: status 0 (got $status)" test "$status" -eq 0
check "healthy: the golden report" diff <(normalised <"$work/out") "$golden"
check "healthy: standard error empty" test ! -s "$work/err"
check "one request per service, read-only" \
  test "$(grep -o 'POST [^ ]*' "$work/stub.log" | sort | tr '\n' ' ')" = "POST /upgSvr/getTime POST /veyipkSvr/list "
stop_stub

start_stub --upgrade-port 0
status=0
"$veycall" --doctor >"$work/out" 2>&1 || status=$?
check "upgrade service down: status 1 (got $status)" test "$status" -eq 1
check "upgrade service down: the package-manager lines as before" \
  diff <(grep '^veyipk ' "$work/out" | normalised) <(grep '^veyipk ' "$golden")
check "upgrade service down: its line says so" test "$(grep '^upgrade ' "$work/out")" = \
  "upgrade 127.0.0.1:8899: no connection: connect: Connection refused (is the service running, and on this port?)"
finish "doctor on the default ports"
