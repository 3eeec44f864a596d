#!/bin/bash
# The example's two plays over SSH on a lab of devices without Python (tests/lab.sh): four
# devices, the first behind a link that delays every frame 50 ms each way, each with the
# stand-ins at the default ports and its login shell counting the execs it is handed, the
# example's inventory settings. --check first previews the whole rollout on devices without
# veycall; the first run puts veycall there and changes each device, the second changes nothing,
# and --check then predicts no change; each task's execs on each device
# are counted exactly (counts do not depend on timing), and every change that a result reports is
# one that the device's stand-in saw, in order, and no other.
# Skipped (77) unless veycall is statically linked (the static preset's, which tools/static-check
# runs), and where a private mount namespace cannot be made (in a chroot); with a static veycall,
# a missing busybox or vde2 fails (tools/install-deps --tests installs both).
# Usage: collection_lab_test.sh VEYCALL STUB COLLECTIONS_PATH EXAMPLES_DIR WORK_DIR
source "$(dirname "$0")/netns.sh"
set -euo pipefail
veycall=$1
stub=$2
collections=$3
examples=$4
work=$5
source "$(dirname "$0")/ssh_device.sh"
for tool in /bin/busybox /usr/bin/vde_switch /usr/bin/wirefilter; do
  [ -x "$tool" ] || { echo "FAIL: no $tool (tools/install-deps --tests)"; exit 1; }
done
rm -rf "$work"
mkdir -p "$work/home/tmp"
source "$(dirname "$0")/checks.sh"
source "$(dirname "$0")/lab.sh"
# The lab's roots: every part of their path root's and written by root alone, as sshd wants.
lab=$(mktemp -d /run/veycall-lab.XXXXXX)
trap 'lab_down; rm -rf "$lab"' EXIT
# Root's login shell is sh for sshd.
sed 's#^\(root:[^:]*:0:0:[^:]*:[^:]*:\).*#\1/bin/sh#' /etc/passwd >"$work/passwd"
mount --bind "$work/passwd" /etc/passwd
devices=4
lab_up "$lab" "$stub" "$devices" 50 1 "$examples/inventory.yml"

# Each exec's task, from its command line.
tasks_of() {  # EXEC_LOG
  /usr/bin/python3 - "$1" <<'PYTHON'
import collections, sys
counts = collections.Counter()
for line in open(sys.argv[1]):
    rules = [("client", "veycall-checksum" in line), ("transfer", "dd of=" in line or "scp " in line),
             ("doctor", "--doctor" in line),
             ("upgrade_facts", "get_status" in line and "get_time" in line),
             ("upgrade", "get_detail" in line or " -u -p 8899 install " in line),
             ("upgrade_time", "get_time" in line or "set_time" in line),
             ("blacklist", "blacklist" in line), ("package", "veycall" in line), ("other", True)]
    counts[next(name for name, matches in rules if matches)] += 1
print(" ".join("%s=%d" % item for item in sorted(counts.items())))
PYTHON
}
# The changes that the results of a run report, as the stand-in's paths, against those the stand-in
# saw since the run began.
changes_held() {  # RECORD DEVICE LOGGED_BEFORE
  /usr/bin/python3 - "$1" "device-$2" "$(lab_stub_log "$lab" "$2")" "$3" <<'PYTHON'
import json, sys
record, host, log, before = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
paths = {"install": "/veyipkSvr/install", "start": "/veyipkSvr/start", "blacklistadd": "/veyipkSvr/blacklistAdd",
         "set_time": "/upgSvr/setTime"}
reported = []
for line in open(record):
    entry = json.loads(line)
    if entry["host"] == host:
        # upgrade_time says its set_time by changed alone.
        if "hour" in entry["result"] and entry["result"].get("changed"):
            reported.append(paths["set_time"])
        for command in entry["result"].get("commands") or []:
            word = command.split(" ", 1)[0]
            upgrade = entry["task"] == "The firmware at its latest version"
            reported.append("/upgSvr/install" if upgrade and word == "install" else paths[word])
reads = {"list", "update", "blacklistShow", "ipkInfo", "getStatus", "getDetail", "getTime", "probeServer"}
seen = [line.split()[3] for line in open(log).read().splitlines()[before:]
        if line.split()[2:3] == ["POST"] and line.split()[3].rsplit("/", 1)[1] not in reads]
sys.exit(0 if reported == seen else "reported %s, seen %s" % (reported, seen))
PYTHON
}
# One run of the example on the lab with any further arguments: its output in example-NAME.out,
# its results in record-NAME.jsonl, the fleet report in report-NAME.json, its status in $status.
playbook() {  # NAME [ansible-playbook arguments]
  local name=$1
  shift
  status=0
  HOME="$work/home" ANSIBLE_COLLECTIONS_PATH="$collections" ANSIBLE_NOCOLOR=1 ANSIBLE_LOCAL_TEMP="$work/home/tmp" \
    ANSIBLE_RETRY_FILES_ENABLED=0 ANSIBLE_CALLBACK_PLUGINS="$(dirname "$0")/ansible_callback" \
    ANSIBLE_CALLBACKS_ENABLED=record,veycall.device.fleet_report VEYCALL_RECORD="$work/record-$name.jsonl" \
    VEYCALL_FLEET_REPORT="$work/report-$name.json" ansible-playbook -i "$lab/inventory.yml" \
    "$examples/playbook.yml" -e retry_delay=0 "$@" >"$work/example-$name.out" 2>&1 || status=$?
  cat "$work/example-$name.out"
}
# A run with veycall_src on every device, its execs counted and its changes held against the
# stand-ins'.
example() {  # NAME [ansible-playbook arguments]
  local name=$1 i
  shift
  for i in $(seq "$devices"); do
    : >"$(lab_execs "$lab" "$i")"
    wc -l <"$(lab_stub_log "$lab" "$i")" >"$work/logged-$i"
  done
  playbook "$name" -e veycall_src="$veycall" "$@"
  check "$name run: passes (status $status)" test "$status" -eq 0
  for i in $(seq "$devices"); do
    counted=$(tasks_of "$(lab_execs "$lab" "$i")")
    echo "$name run, device-$i: $counted"
    check "$name run, device-$i: execs $counted" test "$counted" = "$expected"
    held=0
    said=$(changes_held "$work/record-$name.jsonl" "$i" "$(cat "$work/logged-$i")" 2>&1) || held=1
    check "$name run, device-$i: the changes reported are the stand-in's $said" test "$held" -eq 0
  done
}
# --check before anything is there: client would put veycall in place, and each later task says
# that veycall is not there yet (skipped, a warning) without failing the device; the firmware,
# due on every device, goes through every batch; nothing changes.
expected="blacklist=1 client=1 doctor=1 package=1 upgrade=1 upgrade_facts=1 upgrade_time=1"
example preview --check
check "preview: every device would change once, none failed" test "$(sed -n '/^PLAY RECAP/,$p' \
  "$work/example-preview.out" | tr -s ' ' | grep -cE '^device-[0-9]+ : ok=2 changed=1 unreachable=0 failed=0 ')" \
  -eq "$devices"
check "preview: the later tasks say veycall is not there yet" \
  grep -q "veycall is not at /usr/bin/veycall yet" <(tr -s ' \n' ' ' <"$work/example-preview.out")
check "preview: no veycall put there" test ! -e "$lab/device-1/root/usr/bin/veycall"
# The first run: client checks, sends the file and moves it into place with the check after it;
# package reads update and list in one exec, then install, then start (its install's reply says
# the state it leaves); upgrade reads probe_server, get_status and get_detail in one.
expected="blacklist=2 client=2 doctor=1 package=3 transfer=1 upgrade=2 upgrade_facts=1 upgrade_time=2"
example first
check "first run: each device changed 5 times" test "$(sed -n '/^PLAY RECAP/,$p' "$work/example-first.out" \
  | tr -s ' ' | grep -cE '^device-[0-9]+ : ok=9 changed=5 unreachable=0 failed=0 ')" -eq "$devices"
expected="blacklist=1 client=1 doctor=1 package=1 upgrade=1 upgrade_facts=1 upgrade_time=1"
example second
check "second run: nothing changed" test "$(sed -n '/^PLAY RECAP/,$p' "$work/example-second.out" \
  | tr -s ' ' | grep -cE '^device-[0-9]+ : ok=9 changed=0 unreachable=0 failed=0 ')" -eq "$devices"
example check --check
check "check run: nothing would change" test "$(sed -n '/^PLAY RECAP/,$p' "$work/example-check.out" \
  | tr -s ' ' | grep -cE '^device-[0-9]+ : ok=9 changed=0 unreachable=0 failed=0 ')" -eq "$devices"
# The fleet report after a run where device-2's services are stopped and a fifth device does not
# answer: every device in the table and the file, each failure with its cause.
kill "$(cat "$lab/device-2/stub.pid")"
printf 'devices:\n  hosts:\n    device-5: {ansible_host: 10.77.0.250}\n' >"$work/unreachable.yml"
playbook report -i "$work/unreachable.yml"
report=$(sed -n '/VEYCALL FLEET REPORT/,$p' "$work/example-report.out")
check "report: a row for each of the five devices" test "$(grep -cE '^device-[1-5] ' <<<"$report")" -eq 5
check "report: device-2 failed on the set-up check, and why" \
  grep -qE '^device-2 +failed: Check the set-up of both services: veyipk: no-connection' <<<"$report"
check "report: device-5 unreachable" grep -qE '^device-5 +unreachable: ' <<<"$report"
check "report: device-1 as it is" grep -qE \
  '^device-1 +ok +plugin-qos running 1\.0\.0 +03:30 +kernel 5\.10\.1, rootfs 2\.3\.1$' <<<"$report"
check "report: the same as JSON" /usr/bin/python3 -c '
import json, sys
report = json.load(open(sys.argv[1]))
assert sorted(report) == ["device-%d" % i for i in range(1, 6)], sorted(report)
assert report["device-5"]["outcome"] == "unreachable", report["device-5"]
assert report["device-2"]["outcome"] == "failed" and "no-connection" in report["device-2"]["cause"], report["device-2"]
assert report["device-3"]["firmware"] == {"kernel": "5.10.1", "rootfs": "2.3.1"}, report["device-3"]
' "$work/report-report.json"
# With a stricter share than the fleet meets (two of five failed), the firmware play stops before
# it asks any device anything.
for i in 1 3 4; do wc -l <"$(lab_stub_log "$lab" "$i")" >"$work/logged-$i"; done
playbook threshold -i "$work/unreachable.yml" -e rollout_failed_share=30
check "threshold: the run fails (status $status)" test "$status" -eq 2
check "threshold: the firmware play says why it stops" grep -q \
  "2 of 5 devices failed the first play, more than 30 %: no firmware is sent" <(tr -s ' \n' ' ' <"$work/example-threshold.out")
for i in 1 3 4; do
  check "threshold: device-$i's firmware not asked" test -z "$(tail -n +"$(($(cat "$work/logged-$i") + 1))" \
    "$(lab_stub_log "$lab" "$i")" | grep -E 'POST /upgSvr/(probeServer|getStatus|getDetail|install) ')"
done
rtt=$(busybox ping -c 1 "$(lab_address 1)" | sed -n 's/.*time=\([0-9]*\).*/\1/p')
check "the delayed link delays every frame both ways: a round trip of ${rtt:-no} ms, at least 100" \
  test "${rtt:-0}" -ge 100
finish "collection lab" "the example's plays on $devices devices over SSH, each task's execs counted"
