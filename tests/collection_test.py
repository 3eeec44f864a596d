"""The veycall.device collection with Debian's ansible-core against three stand-ins on loopback,
reached with the local connection and a Python interpreter that does not exist (the modules need
none): device-1 plain, device-2 two hours ahead (managed with device_clock), device-3 stopped.
Each module changes once and then not, check mode predicts without sending, diff mode shows
before and after, failures name their cause, and become (su, which asks for a terminal) reads the
document as well. Run by collection_test.sh, in a network namespace with loopback alone.

Usage: collection_test.py VEYCALL STUB COLLECTIONS_PATH WORK_DIR
"""

import json
import os
import re
import socket
import subprocess
import sys
import threading

VEYCALL, STUB, COLLECTIONS, WORK = sys.argv[1:5]
CALLBACKS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ansible_callback")
failures = []


def check(what, ok, detail=""):
    if not ok:
        failures.append(what)
        print("FAIL: %s %s" % (what, detail))


def start_stub(name, *extra):
    log = open(os.path.join(WORK, name + ".log"), "w")
    process = subprocess.Popen([STUB, "--veyipk-port", "0", "--upgrade-port", "0", *extra],
                               stdout=subprocess.PIPE, stderr=log, text=True)
    ports = {}
    while len(ports) < 2:
        service, where = process.stdout.readline().split()[:2]
        ports[service] = int(where.rsplit(":", 1)[1])
    return process, ports


def stub_log(name):
    with open(os.path.join(WORK, name + ".log")) as log:
        return log.read()


def silent_listener():
    """A service that takes the request and never answers."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    held = []

    def serve():
        while True:
            connection, _ = listener.accept()
            held.append(connection)

    threading.Thread(target=serve, daemon=True).start()
    return listener.getsockname()[1]


def inventory(hosts):
    lines = ["devices:", "  hosts:"]
    for name, variables in hosts.items():
        lines.append("    %s:" % name)
        lines += ["      %s: %s" % (key, json.dumps(value)) for key, value in variables.items()]
    lines += ["  vars:", "    ansible_connection: local", "    ansible_python_interpreter: /nonexistent/python"]
    path = os.path.join(WORK, "inventory.yml")
    with open(path, "w") as out:
        out.write("\n".join(lines) + "\n")
    return path


def play(tasks, *options, hosts="devices", environment=None):
    """Runs one play of tasks (YAML text) with the json callback; each host's task results."""
    text = """- hosts: %s
  gather_facts: false
  module_defaults:
    group/veycall.device.all:
      executable: %s
      port: "{{ veycall_port }}"
      upgrade_port: "{{ veycall_upgrade_port }}"
      device_clock: "{{ veycall_device_clock | default(false) }}"
      retries: 2
      delay: 0
  tasks:
%s""" % (hosts, VEYCALL, tasks)
    path = os.path.join(WORK, "play.yml")
    with open(path, "w") as out:
        out.write(text)
    record = os.path.join(WORK, "record.jsonl")
    if os.path.exists(record):
        os.remove(record)
    environment = dict(os.environ, ANSIBLE_COLLECTIONS_PATH=COLLECTIONS, ANSIBLE_CALLBACK_PLUGINS=CALLBACKS,
                       ANSIBLE_CALLBACKS_ENABLED="record", VEYCALL_RECORD=record, ANSIBLE_NOCOLOR="1",
                       ANSIBLE_RETRY_FILES_ENABLED="0", HOME=WORK, LC_ALL="C.UTF-8",
                       ANSIBLE_LOCAL_TEMP=os.path.join(WORK, "tmp"), **(environment or {}))
    finished = subprocess.run(["ansible-playbook", "-i", INVENTORY, path, *options], env=environment,
                              capture_output=True, text=True, check=False)
    with open(os.path.join(WORK, "ansible.log"), "a") as log:
        log.write(finished.stdout + finished.stderr)
    results = {}
    if os.path.exists(record):
        with open(record) as lines:
            for line in lines:
                entry = json.loads(line)
                results.setdefault(entry["host"], []).append(dict(entry["result"], failed=entry["failed"]))
    return results


os.makedirs(os.path.join(WORK, "tmp"), exist_ok=True)
plain, plain_ports = start_stub("device-1")
ahead, ahead_ports = start_stub("device-2", "--clock-offset", "7200")
stopped, stopped_ports = start_stub("device-3")
stopped.terminate()
stopped.wait()
INVENTORY = inventory({
    "device-1": {"veycall_port": plain_ports["veyipk"], "veycall_upgrade_port": plain_ports["upgrade"]},
    "device-2": {"veycall_port": ahead_ports["veyipk"], "veycall_upgrade_port": ahead_ports["upgrade"],
                 "veycall_device_clock": True},
    "device-3": {"veycall_port": stopped_ports["veyipk"], "veycall_upgrade_port": stopped_ports["upgrade"]},
})

# present changes the two live devices once; the stopped one fails with no-connection, after as
# many attempts as retries says.
task = "    - veycall.device.package: {name: plugin-qos, state: present}\n"
for round_ in ("first", "second"):
    results = play(task)
    for device in ("device-1", "device-2"):
        result = results[device][0]
        check("%s run: %s changed" % (round_, device), result.get("changed") == (round_ == "first"), result)
        check("%s run: %s not failed" % (round_, device), not result.get("failed"), result)
    down = results["device-3"][0]
    check("%s run: the stopped device fails with no-connection" % round_,
          down.get("failed") and "no-connection" in down.get("msg", ""), down)
    check("%s run: three attempts at the stopped device" % round_, len(down.get("runs", [])) == 3, down)
check("device-2 was managed with its own clock",
      results["device-2"][0]["runs"][0].get("device_clock", {}).get("resent") is True, results["device-2"][0])
check("one install on device-1", stub_log("device-1").count("POST /veyipkSvr/install ") == 1)

# Every state changes once, and its second run changes nothing.
for state, commands in (("started", ["start plugin-qos"]), ("stopped", ["stop plugin-qos"]),
                        ("absent", ["uninstall plugin-qos"]), ("started", ["install plugin-qos", "start plugin-qos"]),
                        ("absent", ["uninstall plugin-qos"]), ("present", ["install plugin-qos"])):
    task = "    - veycall.device.package: {name: plugin-qos, state: %s}\n" % state
    first, second = play(task, "--limit", "device-1"), play(task, "--limit", "device-1")
    check("%s: changes once" % state, first["device-1"][0].get("changed") is True, first["device-1"][0])
    check("%s: sends %s" % (state, commands), first["device-1"][0].get("commands") == commands, first["device-1"][0])
    check("%s: then not" % state, second["device-1"][0].get("changed") is False, second["device-1"][0])

# Check mode predicts, and sends nothing that changes; diff mode shows before and after.
installs = stub_log("device-1").count("POST /veyipkSvr/install ")
results = play("    - veycall.device.package: {name: plugin-vpn, state: started}\n", "--check", "--diff",
               "--limit", "device-1")
predicted = results["device-1"][0]
check("check mode: changed", predicted.get("changed") is True, predicted)
check("check mode: the commands it would send",
      predicted.get("commands") == ["install plugin-vpn", "start plugin-vpn"], predicted)
check("check mode: no install sent", stub_log("device-1").count("POST /veyipkSvr/install ") == installs)
check("diff mode: before and after",
      predicted.get("diff", {}) == {"before": "plugin-vpn: absent\n", "after": "plugin-vpn: running\n"}, predicted)

# The black list and the upgrade time change once, then not; a name with ' and ; reaches the
# service as given; the facts.
odd = "it's;plugin"
tasks = """    - veycall.device.blacklist: {name: ["plugin-ftp", "%s"]}
    - veycall.device.upgrade_time: {hour: 4, minute: 30}
    - veycall.device.upgrade_time: {hour: 4}
    - veycall.device.package_facts:
""" % odd
first, second = play(tasks, "--limit", "device-1"), play(tasks, "--limit", "device-1")
check("blacklist: changes once", first["device-1"][0].get("changed") is True, first["device-1"][0])
check("blacklist: then not", second["device-1"][0].get("changed") is False, second["device-1"][0])
shown = subprocess.run([VEYCALL, "--json", "-p", str(plain_ports["veyipk"]), "blacklistshow"], capture_output=True,
                       text=True, check=False)
check("blacklist: the odd name as given", odd in json.loads(shown.stdout)["body"]["blacklist"], shown.stdout)
check("upgrade_time: changes once", first["device-1"][1].get("changed") is True, first["device-1"][1])
check("upgrade_time: then not", second["device-1"][1].get("changed") is False, second["device-1"][1])
check("upgrade_time: the hour alone compared", first["device-1"][2].get("changed") is False, first["device-1"][2])
facts = first["device-1"][3].get("ansible_facts", {}).get("veycall_packages")
check("package_facts", facts == [{"name": "plugin-qos", "version": "1.0.0", "state": "stopped"}], facts)
results = play("    - veycall.device.blacklist: {name: plugin-ftp, state: absent}\n", "--limit", "device-1")
check("blacklist absent: changes", results["device-1"][0].get("commands") == ["blacklistdel plugin-ftp"], results)

# Under become (su, with root becoming root), the document is read all the same.
results = play("    - veycall.device.package_facts:\n      become: true\n      become_method: ansible.builtin.su\n",
               "--limit", "device-1", environment={"ANSIBLE_BECOME_ALLOW_SAME_USER": "1"})
check("become: the facts", results["device-1"][0].get("ansible_facts", {}).get("veycall_packages") == facts,
      results["device-1"][0])

# A terminal merges standard error into standard output and ends lines with CR LF: the document
# is found all the same, and a line that is not one is passed over.
sys.path.insert(0, COLLECTIONS)
from ansible_collections.veycall.device.plugins.plugin_utils.veycall import read_document  # noqa: E402
merged = 'Password: \r\n* a note\r\n{"finding": "healthy",\r\n"body": {"a": [1,\r\n2]}}\r\n'
check("a terminal's output", read_document(merged) == {"finding": "healthy", "body": {"a": [1, 2]}}, merged)
check("no document", read_document("argument format error, use help to get usage\n") is None)

# The set-up check: healthy, healthy with the device's clock, no-connection.
results = play("    - veycall.device.doctor:\n")
check("doctor: device-1 healthy", results["device-1"][0].get("healthy") is True, results["device-1"][0])
check("doctor: device-2 healthy with its clock", results["device-2"][0].get("healthy") is True, results["device-2"][0])
check("doctor: device-3 fails with no-connection", "no-connection" in results["device-3"][0].get("msg", ""),
      results["device-3"][0])

# A service that takes the request and never answers: status 4, not tried again.
INVENTORY = inventory({"device-4": {"veycall_port": silent_listener(), "veycall_upgrade_port": 1}})
results = play("    - veycall.device.package: {name: plugin-qos, max_time: 1}\n")
silent = results["device-4"][0]
check("status 4: fails", silent.get("failed") is True and silent.get("rc") == 4, silent)
check("status 4: one attempt", len(silent.get("runs", [])) == 1, silent)
check("status 4: may have been carried out", "it may have been carried out; look before trying again"
      in silent.get("msg", ""), silent)

# A host without veycall, and one whose veycall is too old for --json.
old = os.path.join(WORK, "old-veycall")
with open(old, "w") as script:
    script.write("#!/bin/sh\necho 'argument format error, use help to get usage'\nexit 1\n")
os.chmod(old, 0o755)
for executable, cause in (("/nonexistent/veycall", "not found"), (old, "older than 0.4.0")):
    results = play("    - veycall.device.package_facts: {executable: %s}\n" % executable)
    check("%s: %s" % (executable, cause), cause in results["device-4"][0].get("msg", ""), results["device-4"][0])

plain.terminate()
ahead.terminate()
if failures:
    print("%d collection check(s) failed" % len(failures))
    sys.exit(1)
print("collection checks passed")
