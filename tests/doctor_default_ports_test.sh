#!/bin/bash
# veycall --doctor with neither -u nor -p: both services at their default ports, 9999 and 8899,
# which are free in a network namespace of its own with loopback alone. The healthy report is the
# golden one; with the upgrade service not running, its line says so and the status is 2 (nothing
# delivered); the status is that of the first service checked that did not answer 2xx; the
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
stub_pid=""
trap '[ -n "$stub_pid" ] && kill "$stub_pid" 2>/dev/null; wait 2>/dev/null' EXIT
stop_stub() { kill "$stub_pid"; wait "$stub_pid" 2>/dev/null || true; stub_pid=""; }
normalised() { sed -E 's/[0-9]+\.[0-9]+ m?s\b/TIME/g'; }

start_stub "$stub" "$work/stub.log"
status=0
"$veycall" --doctor >"$work/out" 2>"$work/err" || status=$?
check "healthy: status 0 (got $status)" test "$status" -eq 0
check "healthy: the golden report" diff <(normalised <"$work/out") "$golden"
check "healthy: standard error empty" test ! -s "$work/err"
check "one request per service, read-only" \
  test "$(grep -o 'POST [^ ]*' "$work/stub.log" | sort | tr '\n' ' ')" = "POST /upgSvr/getTime POST /veyipkSvr/list "
# The same as one JSON document, read by Python.
status=0
"$veycall" --doctor --json >"$work/out" 2>"$work/err" || status=$?
check "--json: status 0 (got $status), standard error empty" test "$status" -eq 0 -a ! -s "$work/err"
check "--json: both services healthy, in the order checked" python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert d["healthy"] is True
assert [(s["service"], s["port"], s["finding"], s["exit_status"]) for s in d["services"]] == \
    [("veyipk", 9999, "healthy", 0), ("upgrade", 8899, "healthy", 0)], d
assert all(s["connected"] and s["status"] == 200 and s["body_is_json"] for s in d["services"]), d
' "$work/out"
stop_stub

# Each service on the other's port: with neither -u nor -p, a 404 means something else holds it.
start_stub "$stub" "$work/stub.log" --veyipk-port 8899 --upgrade-port 9999
status=0
"$veycall" --doctor >"$work/out" 2>&1 || status=$?
check "swapped ports: status 3 (got $status)" test "$status" -eq 3
check "swapped ports: something else holds 9999" grep -qx \
  "veyipk 127.0.0.1:9999: this port answers, but not as the package-manager service: something else holds port 9999" \
  "$work/out"
check "swapped ports: something else holds 8899" grep -qx \
  "upgrade 127.0.0.1:8899: this port answers, but not as the upgrade service: something else holds port 8899" \
  "$work/out"
stop_stub

start_stub "$stub" "$work/stub.log" --upgrade-port 0
status=0
"$veycall" --doctor >"$work/out" 2>&1 || status=$?
check "upgrade service down: status 2 (got $status)" test "$status" -eq 2
check "upgrade service down: the package-manager lines as before" \
  diff <(grep '^veyipk ' "$work/out" | normalised) <(grep '^veyipk ' "$golden")
check "upgrade service down: its line says so" test "$(grep '^upgrade ' "$work/out")" = \
  "upgrade 127.0.0.1:8899: no connection: connect: Connection refused (is the service running, and on this port?)"
stop_stub

# Both refuse (403, a clock 2 h ahead) with the upgrade service down: the package manager's 3 counts.
start_stub "$stub" "$work/stub.log" --upgrade-port 0 --clock-offset 7200
status=0
"$veycall" --doctor >"$work/out" 2>&1 || status=$?
check "first service refuses, second down: status 3 (got $status)" test "$status" -eq 3
stop_stub

# The package manager down, the upgrade service refusing: the first, 2, counts.
start_stub "$stub" "$work/stub.log" --veyipk-port 0 --clock-offset 7200
status=0
"$veycall" --doctor >"$work/out" 2>&1 || status=$?
check "first service down, second refuses: status 2 (got $status)" test "$status" -eq 2
finish "doctor on the default ports"
