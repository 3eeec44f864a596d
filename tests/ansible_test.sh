#!/bin/bash
# The fleet example (examples/ansible) with Debian's ansible-core against three "devices": three
# stand-ins on loopback ports, reached with the local connection, one of them stopped. The
# playbook exits 2; the recap counts two tasks ok and one changed on each running device, and one
# failure on the stopped one, whose output holds veycall's one-line report; each running stand-in
# logged its device's requests. Runs in a network namespace with loopback alone.
# Usage: ansible_test.sh VEYCALL STUB EXAMPLES_DIR WORK_DIR
source "$(dirname "$0")/netns.sh"
set -euo pipefail
veycall=$1
stub=$2
examples=$3
work=$4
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
    echo "      veycall_options: -p $pm"
  done
  echo "  vars:"
  echo "    ansible_connection: local"
  echo "    veycall: $veycall"
} >"$work/inventory.yml"
# device-3 (the last started) is down.
down_port=$pm
kill "${pids[2]}"
wait "${pids[2]}" 2>/dev/null || true

status=0
LC_ALL=C.UTF-8 HOME="$work/home" ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 ANSIBLE_RETRY_FILES_ENABLED=0 \
  ANSIBLE_LOCAL_TEMP="$work/home/tmp" ANSIBLE_PYTHON_INTERPRETER=auto_silent \
  ansible-playbook -i "$work/inventory.yml" "$examples/playbook.yml" >"$work/out" 2>&1 || status=$?
cat "$work/out"
check "ansible-playbook exits 2 (status $status)" test "$status" -eq 2
recap() { grep -E "^$1 +:" "$work/out" | tr -s ' '; }
for device in 1 2; do
  check "device-$device: ok=2 changed=1 failed=0" grep -q "ok=2 changed=1 unreachable=0 failed=0" <(recap "device-$device")
  check "device-$device's stand-in saw list and install" \
    bash -c "grep -q 'POST /veyipkSvr/list 200' '$work/stub$device.log' && grep -q 'POST /veyipkSvr/install 200' '$work/stub$device.log'"
done
check "device-3: ok=0 changed=0 failed=1" grep -q "ok=0 changed=0 unreachable=0 failed=1" <(recap device-3)
check "device-3 shows veycall's report" \
  grep -qF "send http request failed, POST http://127.0.0.1:$down_port/veyipkSvr/list: connect: Connection refused" "$work/out"
finish "ansible" "the recap as expected"
