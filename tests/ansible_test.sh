#!/bin/bash
# The fleet example (examples/ansible, on the veycall.device collection) with Debian's
# ansible-core against three "devices": three stand-ins on loopback ports, each with its own ports
# (per host in the inventory), reached with the local connection and a Python interpreter that does
# not exist, one of them stopped. The first run brings the two running devices to the example's
# state (the package started, the black list, the upgrade time, then the firmware in the staged
# second play) and fails the stopped one on the set-up check; a second run changes nothing and
# fails only the stopped one; --check with another package says what would change and installs
# nothing. Runs in a network namespace with loopback alone.
# Usage: ansible_test.sh VEYCALL STUB EXAMPLES_DIR COLLECTIONS_PATH WORK_DIR
source "$(dirname "$0")/netns.sh"
set -euo pipefail
veycall=$1
stub=$2
examples=$3
collections=$4
work=$5
rm -rf "$work"
mkdir -p "$work/home"
source "$(dirname "$0")/checks.sh"
pids=()
trap 'kill "${pids[@]}" 2>/dev/null; wait 2>/dev/null' EXIT

{
  echo "devices:"
  echo "  hosts:"
  for device in 1 2 3; do
    start_stub "$stub" "$work/stub$device.log" --veyipk-port 0 --upgrade-port 0
    pids+=("$stub_pid")
    echo "    device-$device:"
    echo "      veycall_port: $pm"
    echo "      veycall_upgrade_port: $up"
  done
  echo "  vars:"
  echo "    ansible_connection: local"
  echo "    ansible_python_interpreter: /nonexistent/python"
  echo "    veycall: $veycall"
} >"$work/inventory.yml"
# device-3 (the last started) is down.
kill "${pids[2]}"
wait "${pids[2]}" 2>/dev/null || true

# One run of the playbook with any further arguments; its output in $work/out.N, its status in $status.
runs=0
play() {
  runs=$((runs + 1))
  status=0
  LC_ALL=C.UTF-8 HOME="$work/home" ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 ANSIBLE_RETRY_FILES_ENABLED=0 \
    ANSIBLE_LOCAL_TEMP="$work/home/tmp" ANSIBLE_COLLECTIONS_PATH="$collections" \
    ANSIBLE_CALLBACKS_ENABLED=veycall.device.fleet_report VEYCALL_FLEET_REPORT="$work/report.$runs.json" \
    ansible-playbook -i "$work/inventory.yml" "$examples/playbook.yml" -e retry_delay=0 "$@" \
    >"$work/out.$runs" 2>&1 || status=$?
  cat "$work/out.$runs"
}
recap() { grep -E "^$1 +:" "$work/out.$runs" | tr -s ' '; }
installs() { grep -c 'POST /veyipkSvr/install ' "$work/stub$1.log" || true; }
upgrades() { grep -c 'POST /upgSvr/install ' "$work/stub$1.log" || true; }
# What the live devices' stand-ins were asked of the firmware, each stand-in's count a line.
firmware_asked() { grep -cE 'POST /upgSvr/(probeServer|getStatus|getDetail|install) ' "$work/stub1.log" "$work/stub2.log"; }

# A run on all three devices: the live ones changed as given (4 or 0), each stand-in having
# installed the package once and upgraded the firmware once in all; the stopped one failed on the
# set-up check, the first task.
expect_run() {  # NAME CHANGED
  check "$1: ansible-playbook exits 2 (status $status)" test "$status" -eq 2
  for device in 1 2; do
    check "$1: device-$device changed=$2, not failed: $(recap device-$device)" \
      grep -q "changed=$2 unreachable=0 failed=0" <(recap "device-$device")
    check "$1: device-$device's stand-in installed once in all" test "$(installs $device)" -eq 1
    check "$1: device-$device's stand-in upgraded once in all" test "$(upgrades $device)" -eq 1
  done
  check "$1: device-3 failed on the set-up check: $(recap device-3)" \
    grep -q "ok=0 changed=0 unreachable=0 failed=1" <(recap device-3)
}

# First run: the two live devices get the package, started, the black list, the upgrade time and
# the firmware's upgrade; the set-up check names the stopped one's fault, after its tries.
play
expect_run "first run" 4
check "first run: the set-up check names the fault" grep -q 'veyipk: no-connection' "$work/out.$runs"
check "first run: four tries of each service at the stopped device" \
  test "$(grep -c 'RETRYING --doctor' "$work/out.$runs")" -eq 6
# The hosts of each batch of the firmware play, a line each: one device, then a tenth (of two:
# one), then the rest (none left).
batches=$(awk '/^PLAY \[Firmware/ { if (n++) print hosts; hosts = "" } /^PLAY RECAP/ { print hosts; exit }
  /^(ok|changed|fatal): \[/ { sub(/^[a-z]+: \[/, ""); sub(/\].*/, ""); if (index(hosts, $0) == 0) hosts = hosts " " $0 }' \
  "$work/out.$runs" | paste -sd '|')
check "first run: the firmware one device at a time here ($batches)" test "$batches" = " device-1| device-2|"
check "first run: the package runs" grep -q '"state":"running"' <("$veycall" --raw -p "$(sed -n 's/.*veycall_port: //p' \
  "$work/inventory.yml" | head -1)" list)

# The fleet report: every device, the failed one with its cause; the same as JSON.
report=$(sed -n '/VEYCALL FLEET REPORT/,$p' "$work/out.$runs")
check "report: a row for each device" test "$(grep -cE '^device-[123] ' <<<"$report")" -eq 3
check "report: device-1 as it was left" grep -qE \
  '^device-1 +ok +plugin-qos running 1\.0\.0 +03:30 +kernel 5\.10\.1, rootfs 2\.3\.1$' <<<"$report"
check "report: device-3 failed, and why" \
  grep -qE '^device-3 +failed: Check the set-up of both services: veyipk: no-connection' <<<"$report"
check "report: the same as JSON" /usr/bin/python3 -c '
import json, sys
report = json.load(open(sys.argv[1]))
assert sorted(report) == ["device-1", "device-2", "device-3"], report
assert report["device-2"]["packages"] == {"plugin-qos": "running 1.0.0"}, report
assert report["device-2"]["firmware"] == {"kernel": "5.10.1", "rootfs": "2.3.1"}, report
assert report["device-3"]["outcome"] == "failed" and "no-connection" in report["device-3"]["cause"], report
' "$work/report.$runs.json"

# Second run: nothing to do on the live devices; the stopped one fails again, alone.
play
expect_run "second run" 0
firmware_asked | awk -F: '{ n += $2 } END { print n }' \
  >"$work/upgsvr-before"

# A stricter threshold than the fleet meets (one device of three failed the first play): the
# firmware play stops before it sends anything.
play -e rollout_failed_share=20
check "threshold: ansible-playbook fails (status $status)" test "$status" -eq 2
check "threshold: the firmware play says why it stops" \
  grep -q "1 of 3 devices failed the first play, more than 20 %: no firmware is sent" <(tr -s ' \n' ' ' <"$work/out.$runs")
check "threshold: no firmware asked for" \
  test "$(firmware_asked | awk -F: '{ n += $2 } END { print n }')" -eq "$(cat "$work/upgsvr-before")"

# Check mode says what a run would change, and installs nothing.
play --check -e '{"packages_started": ["plugin-vpn"]}' 
check "check mode: device-1 would change: $(recap device-1)" grep -q "changed=1 unreachable=0 failed=0" <(recap device-1)
check "check mode: nothing installed" test "$(installs 1)" -eq 1
finish "ansible" "the three runs as expected"
