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


def scripted_service(answers):
    """A service that answers each path from answers: path -> body (a 200 with it), (status,
    body), or None to take the request and never answer; or a list of those, one a request in
    turn. seen (returned beside the port) holds each path asked for."""
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    held, seen = [], []

    def one(connection):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = connection.recv(65536)
            if not chunk:
                return
            data += chunk
        path = data.split(b" ", 2)[1].decode()
        seen.append(path)
        answer = answers.get(path)
        if isinstance(answer, list):
            answer = answer.pop(0) if answer else None
        if answer is None:
            held.append(connection)
            return
        status, body = answer if isinstance(answer, tuple) else (200, answer)
        connection.sendall(b"HTTP/1.1 %d X\r\nContent-Length: %d\r\n\r\n%s" % (status, len(body), body.encode()))
        connection.close()

    def serve():
        while True:
            connection, _ = listener.accept()
            threading.Thread(target=one, args=(connection,), daemon=True).start()

    threading.Thread(target=serve, daemon=True).start()
    return listener.getsockname()[1], seen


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
check("device-2 was managed with its own clock, and a warning says so",
      "device-2: the device's clock is 2 h ahead of this machine's; device_clock carried the command, signed again "
      "with the device's clock" in results["device-2"][0].get("warnings", []), results["device-2"][0])
check("runs: each run's command, exit status, finding and HTTP status",
      results["device-1"][0]["runs"][0] == {"command": "list", "exit_status": 0, "finding": "healthy", "status": 200},
      results["device-1"][0])
play("    - veycall.device.package_facts:\n", "-vvv", "--limit", "device-1")
with open(os.path.join(WORK, "ansible.log")) as log:
    check("-vvv displays each whole document",
          re.search(r'veycall list: \{"command": "list", .*"finding": "healthy", .*"body": \{', log.read()) is not None)
results = play("    - veycall.device.package_facts: {device_clock: false}\n", "--limit", "device-2")
check("a refusal that the clocks explain names device_clock: true",
      "list: refused-clock (HTTP 403)" in results["device-2"][0].get("msg", "")
      and "device_clock: true" in results["device-2"][0].get("msg", ""), results["device-2"][0])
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

# A task that changed the device and then failed says what it changed.
results = play("    - veycall.device.package: {name: [plugin-dns, plugin-nosuch], state: started}\n",
               "--limit", "device-1")
partial = results["device-1"][0]
check("partial failure: failed and changed", partial.get("failed") is True and partial.get("changed") is True, partial)
check("partial failure: what was carried out",
      partial.get("commands") == ["install plugin-dns", "start plugin-dns"], partial)
check("partial failure: the failing command and its cause",
      partial.get("msg", "").startswith("install plugin-nosuch: other-status (HTTP 404)"), partial)
play("    - veycall.device.package: {name: plugin-dns, state: absent}\n", "--limit", "device-1")

# Check mode fails where the run would: a package the repository lacks, one on the black list, a
# minute out of range; nothing that changes anything is sent.
play("    - veycall.device.blacklist: {name: plugin-ntp}\n", "--limit", "device-1")
changes = [line for line in stub_log("device-1").splitlines() if "/veyipkSvr/list" not in line]
for task, said in (("veycall.device.package: {name: plugin-nosuch}", "plugin-nosuch: the repository has no such"),
                   ("veycall.device.package: {name: plugin-ntp}", "plugin-ntp: the package is on the black list"),
                   ("veycall.device.upgrade_time: {hour: 4, minute: 75}", "minute must be 0 to 59, not 75")):
    results = play("    - %s\n" % task, "--check", "--limit", "device-1")
    refused = results["device-1"][0]
    check("check mode refuses: %s" % said, refused.get("failed") is True and said in refused.get("msg", ""), refused)
after = [line for line in stub_log("device-1").splitlines() if "/veyipkSvr/list" not in line]
check("check mode refusals: only info was sent",
      all("/veyipkSvr/ipkInfo" in line for line in after[len(changes):]), after[len(changes):])
play("    - veycall.device.blacklist: {name: plugin-ntp, state: absent}\n", "--limit", "device-1")

# restarted: a change every time; update_cache: the refresh alone is no change, and is not sent in
# check mode, where a package the repository lacks then only warns.
results = play("    - veycall.device.package: {name: plugin-qos, state: restarted}\n"
               "    - veycall.device.package: {name: plugin-qos, state: restarted}\n", "--limit", "device-1")
for index in (0, 1):
    restart = results["device-1"][index]
    check("restarted: a change, run %d" % index, restart.get("changed") is True and restart.get("commands", [])[-1:]
          == ["start plugin-qos"], restart)
check("restarted: stop, then start", results["device-1"][1].get("commands") == ["stop plugin-qos", "start plugin-qos"],
      results["device-1"][1])
task = "    - veycall.device.package: {name: plugin-qos, state: started, update_cache: true}\n"
first, second = play(task, "--limit", "device-1"), play(task, "--limit", "device-1")
for name, result in (("first", first["device-1"][0]), ("second", second["device-1"][0])):
    check("update_cache, %s run: refreshed, no change" % name,
          result.get("changed") is False and result.get("cache_updated") is True
          and result["runs"][0]["command"] == "update", result)
logged = stub_log("device-1").count("POST /veyipkSvr/update ")
results = play("    - veycall.device.package: {name: plugin-nosuch, update_cache: true}\n", "--check",
               "--limit", "device-1")
predicted = results["device-1"][0]
check("update_cache in check mode: not sent", stub_log("device-1").count("POST /veyipkSvr/update ") == logged)
check("update_cache in check mode: a package the repository lacks warns, not fails",
      not predicted.get("failed") and predicted.get("cache_updated") is False
      and any("the refresh may bring it" in warning for warning in predicted.get("warnings", [])), predicted)
play("    - veycall.device.package: {name: plugin-qos, state: stopped}\n", "--limit", "device-1")

# The longest time limit is written as veycall reads it; an hour alone keeps the device's minute.
results = play("    - veycall.device.upgrade_time: {hour: 3, minute: 30, max_time: 2592000}\n"
               "    - veycall.device.upgrade_time: {hour: 5}\n", "--diff", "--limit", "device-1")
check("max_time 2592000 taken", not results["device-1"][0].get("failed"), results["device-1"][0])
kept = results["device-1"][1]
check("an hour alone keeps the minute", kept.get("minute") == 30 and kept.get("diff", {}).get("after") == "05:30\n",
      kept)
shown = subprocess.run([VEYCALL, "--json", "-u", "-p", str(plain_ports["upgrade"]), "get_time"], capture_output=True,
                       text=True, check=False)
check("the device holds 05:30", json.loads(shown.stdout)["body"] == {"result": 0, "hour": 5, "minute": 30},
      shown.stdout)
play("    - veycall.device.upgrade_time: {hour: 3, minute: 0}\n", "--limit", "device-1")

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
facts = first["device-1"][3].get("ansible_facts", {})
check("package_facts: packages in the builtin schema",
      facts.get("packages") == {"plugin-qos": [{"name": "plugin-qos", "version": "1.0.0", "source": "veycall",
                                                "state": "stopped"}]}, facts)
check("package_facts: the black list", facts.get("veycall_blacklist") == sorted(["plugin-ftp", odd]), facts)
# A packages fact that the host already has is kept, but for its entries from veycall.
results = play("""    - ansible.builtin.set_fact:
        cacheable: true
        packages:
          busybox: [{name: busybox, version: "1.35", source: apk}]
          plugin-qos: [{name: plugin-qos, version: "0.9", source: veycall},
                       {name: plugin-qos, version: "0.8", source: apk}]
    - veycall.device.package_facts:
""", "--limit", "device-1")
merged_facts = results["device-1"][1].get("ansible_facts", {}).get("packages")
check("package_facts: merged into the host's",
      merged_facts == {"busybox": [{"name": "busybox", "version": "1.35", "source": "apk"}],
                       "plugin-qos": [{"name": "plugin-qos", "version": "0.8", "source": "apk"},
                                      {"name": "plugin-qos", "version": "1.0.0", "source": "veycall",
                                       "state": "stopped"}]}, merged_facts)
results = play("    - veycall.device.blacklist: {name: plugin-ftp, state: absent}\n", "--limit", "device-1")
check("blacklist absent: changes", results["device-1"][0].get("commands") == ["blacklistdel plugin-ftp"], results)

# Under become (su, with root becoming root), the document is read all the same.
results = play("    - veycall.device.package_facts:\n      become: true\n      become_method: ansible.builtin.su\n",
               "--limit", "device-1", environment={"ANSIBLE_BECOME_ALLOW_SAME_USER": "1"})
check("become: the facts", results["device-1"][0].get("ansible_facts", {}).get("packages") == facts["packages"],
      results["device-1"][0])

# A terminal ends lines with CR LF: the document is read all the same.
sys.path.insert(0, COLLECTIONS)
from ansible_collections.veycall.device.plugins.plugin_utils.veycall import read_document  # noqa: E402
merged = '\r\n{"finding": "healthy", "exit_status": 0, "body": {"a": [1, 2]}}\r\n'
check("a terminal's output",
      read_document(merged, 0) == {"finding": "healthy", "exit_status": 0, "body": {"a": [1, 2]}}, merged)
check("no document", read_document("argument format error, use help to get usage\n") is None)

# The set-up check: healthy, healthy with the device's clock, no-connection.
results = play("    - veycall.device.doctor:\n")
check("doctor: device-1 healthy", results["device-1"][0].get("healthy") is True, results["device-1"][0])
check("doctor: device-2 healthy with its clock", results["device-2"][0].get("healthy") is True, results["device-2"][0])
check("doctor: device-3 fails with no-connection", "no-connection" in results["device-3"][0].get("msg", ""),
      results["device-3"][0])

# A service that takes the request and never answers: status 4. A read is tried again, and then
# says that no complete reply came; a change is not tried again, and may have been carried out.
INVENTORY = inventory({"device-4": {"veycall_port": silent_listener(), "veycall_upgrade_port": 1}})
results = play("    - veycall.device.package: {name: plugin-qos, max_time: 1}\n")
silent = results["device-4"][0]
check("status 4: fails", silent.get("failed") is True and silent.get("rc") == 4, silent)
check("status 4: a read, tried three times", len(silent.get("runs", [])) == 3, silent)
check("status 4: a read has no complete reply", silent.get("msg") == "list: no complete reply (no-reply)", silent)
check("status 4: no change", silent.get("changed") is False, silent)
with open(os.path.join(WORK, "ansible.log")) as log:
    check("RETRYING names the host", "RETRYING list on device-4: veycall status 4, 2 left" in log.read())
hanging, _ = scripted_service({"/veyipkSvr/list": json.dumps({"result": 0, "packages": []}),
                               "/veyipkSvr/install": None})
INVENTORY = inventory({"device-4": {"veycall_port": hanging, "veycall_upgrade_port": 1}})
results = play("    - veycall.device.package: {name: plugin-qos, max_time: 1}\n")
silent = results["device-4"][0]
check("status 4 on a change: one attempt", len(silent.get("runs", [])) == 2, silent)
check("status 4 on a change: may have been carried out", "it may have been carried out; look before trying again"
      in silent.get("msg", ""), silent)
check("status 4 on a change: uncertain, and a change",
      silent.get("uncertain") == ["install plugin-qos"] and silent.get("changed") is True
      and silent.get("commands") == [], silent)

# A reply nested deeper than Python reads, and arguments out of range: a msg, no exception. (list
# said status 0, so blacklistshow goes in its exec all the same.)
deep, _ = scripted_service({"/veyipkSvr/list": "[" * 3000 + "]" * 3000, "/veyipkSvr/blacklistShow": "{}"})
INVENTORY = inventory({"device-4": {"veycall_port": deep, "veycall_upgrade_port": 1}})
results = play("".join("    - veycall.device.package_facts: %s\n      ignore_errors: true\n" % args
                       for args in ("{}", "{retries: -1}", "{max_time: 2592000.5}")))
for index, said in ((0, "nested too deep"), (1, "retries must be 0 or more"), (2, "max_time must be from 0.001")):
    result = results["device-4"][index] if len(results["device-4"]) > index else {}
    check("a cause, not an exception: %s" % said, said in result.get("msg", ""), result)

# A reply 325 deep, from which Ansible's handling of call's result would fail with a traceback:
# refused as too deep, a clean msg.
nested, _ = scripted_service({"/veyipkSvr/list": "[" * 325 + "]" * 325})
INVENTORY = inventory({"device-4": {"veycall_port": nested, "veycall_upgrade_port": 1}})
called = play("    - veycall.device.call: {word: list}\n")["device-4"][0]
check("a reply 325 deep: a clean msg, no traceback",
      "nested too deep (more than 100 levels)" in called.get("msg", "") and "exception" not in called, called)

# Runs in one exec: a reply that holds a forged document and end line (veycall writes it inside its
# own one-line document) is not taken for the next run's; a change refused in the middle of a
# batch stops it there, as one run an exec would.
forged = json.dumps({"exit_status": 0, "finding": "healthy", "status": 200, "body": {"blacklist": ["forged"]}})
forging, _ = scripted_service({
    "/veyipkSvr/list": json.dumps({"packages": [], "note": "\n%s\nveycall-run-0 1 0\n" % forged}),
    "/veyipkSvr/blacklistShow": json.dumps({"blacklist": ["plugin-ftp"]})})
INVENTORY = inventory({"device-4": {"veycall_port": forging, "veycall_upgrade_port": 1}})
facts = play("    - veycall.device.package_facts:\n")["device-4"][0]
check("a forged document in a reply: each run's own document read",
      facts.get("ansible_facts", {}).get("veycall_blacklist") == ["plugin-ftp"] and len(facts.get("runs", [])) == 2,
      facts)
refusing, seen = scripted_service({"/veyipkSvr/blacklistShow": json.dumps({"blacklist": []}),
                                   "/veyipkSvr/blacklistAdd": ["{}", (409, json.dumps({"msg": "busy"})), "{}"]})
INVENTORY = inventory({"device-4": {"veycall_port": refusing, "veycall_upgrade_port": 1}})
refused = play("    - veycall.device.blacklist: {name: [plugin-a, plugin-b, plugin-c]}\n")["device-4"][0]
check("a change refused in the middle of a batch: what was carried out, then stopped",
      refused.get("failed") is True and refused.get("msg") == "blacklistadd plugin-b: other-status (HTTP 409): busy"
      and refused.get("commands") == ["blacklistadd plugin-a"] and refused.get("changed") is True
      and seen == ["/veyipkSvr/blacklistShow", "/veyipkSvr/blacklistAdd", "/veyipkSvr/blacklistAdd"], refused)

# A host without veycall, and one whose veycall is too old for --json.
old = os.path.join(WORK, "old-veycall")
with open(old, "w") as script:
    script.write("#!/bin/sh\necho 'argument format error, use help to get usage'\nexit 1\n")
os.chmod(old, 0o755)
for executable, cause in (("/nonexistent/veycall", "not found"), (old, "older than 0.4.0")):
    results = play("    - veycall.device.package_facts: {executable: %s}\n" % executable)
    check("%s: %s" % (executable, cause), cause in results["device-4"][0].get("msg", ""), results["device-4"][0])

# veycall itself put on the device (here with the local connection, into a folder of the test's):
# the first run copies it, the second sends one command line and changes nothing, check mode
# copies nothing, absent removes it, and a name that is not a path is refused.
device_root = os.path.join(WORK, "device-bin")
os.makedirs(device_root, exist_ok=True)
placed = os.path.join(device_root, "veycall")
client = "    - veycall.device.client: {src: %s, executable: %s}\n" % (VEYCALL, placed)
first, second = play(client, "--diff"), play(client)
with open(VEYCALL, "rb") as source:
    wanted = source.read()
with open(placed, "rb") as copied:
    check("client: the file, whole, mode 0755", copied.read() == wanted and os.stat(placed).st_mode & 0o777 == 0o755)
check("client: changes once", first["device-4"][0].get("changed") is True, first["device-4"][0])
check("client: the version and the checksum on the device",
      first["device-4"][0].get("version") == "veycall " + subprocess.run(
          [VEYCALL, "--version"], capture_output=True, text=True, check=False).stdout.split()[1]
      and len(first["device-4"][0].get("checksum") or "") == 64, first["device-4"][0])
check("client: then not", second["device-4"][0].get("changed") is False, second["device-4"][0])
check("client: no temporary file left", os.listdir(device_root) == ["veycall"], os.listdir(device_root))
elsewhere = os.path.join(device_root, "other")
results = play("    - veycall.device.client: {src: %s, executable: %s}\n" % (VEYCALL, elsewhere), "--check")
check("client: check mode says it would copy, and copies nothing",
      results["device-4"][0].get("changed") is True and not os.path.exists(elsewhere), results["device-4"][0])
results = play("    - veycall.device.client: {executable: %s, state: absent}\n" % placed
               + "    - veycall.device.client: {src: %s, executable: veycall}\n      ignore_errors: true\n" % VEYCALL)
check("client: absent removes it", results["device-4"][0].get("changed") is True and not os.path.exists(placed),
      results["device-4"][0])
check("client: a name that is not a path is refused",
      "executable must be the path of veycall on the device" in results["device-4"][1].get("msg", ""),
      results["device-4"][1])
# A directory at executable is refused before anything is sent; a symbolic link there is replaced
# by the file, the file it points to left as it was, and the result and a warning say so.
directory = os.path.join(device_root, "a-directory")
os.makedirs(directory)
results = play("    - veycall.device.client: {src: %s, executable: %s}\n" % (VEYCALL, directory))
check("client: a directory at executable is refused, nothing sent or left",
      results["device-4"][0].get("failed") is True and "is a directory" in results["device-4"][0].get("msg", "")
      and os.listdir(directory) == [] and sorted(os.listdir(device_root)) == ["a-directory"], results["device-4"][0])
target, link = os.path.join(device_root, "target"), os.path.join(device_root, "linked")
with open(target, "w") as other:
    other.write("#!/bin/sh\necho veycall 0.0.1\n")
os.symlink(target, link)
results = play("    - veycall.device.client: {src: %s, executable: %s}\n" % (VEYCALL, link))
with open(target) as other:
    check("client: a symbolic link is replaced by the file, its target left as it was",
          results["device-4"][0].get("changed") is True and results["device-4"][0].get("replaced_link") == target
          and not os.path.islink(link) and other.read() == "#!/bin/sh\necho veycall 0.0.1\n"
          and any("was a symbolic link to %s" % target in warning
                  for warning in results["device-4"][0].get("warnings", [])), results["device-4"][0])
check("client: no temporary file left beside the link",
      sorted(os.listdir(device_root)) == ["a-directory", "linked", "target"], os.listdir(device_root))

# call: every word of both services, each a change or not as it says; an unknown word, or one
# without its argument, refused before anything is sent; check mode sends only the reads.
words, words_ports = start_stub("device-6")
INVENTORY = inventory({"device-6": {"veycall_port": words_ports["veyipk"],
                                    "veycall_upgrade_port": words_ports["upgrade"]}})
every_word = [
    ("veyipk", "list", None, False), ("veyipk", "info", "plugin-qos", False), ("veyipk", "update", None, False),
    ("veyipk", "install", "plugin-vpn", True), ("veyipk", "uninstall", "plugin-vpn", True),
    ("veyipk", "installurl", "/tmp/plugin-ntp_0.9.1_tarvoarm64.ipk", True), ("veyipk", "start", "plugin-ntp", True),
    ("veyipk", "stop", "plugin-ntp", True), ("veyipk", "blacklistshow", None, False),
    ("veyipk", "blacklistadd", "plugin-ftp", True), ("veyipk", "blacklistdel", "plugin-ftp", True),
    ("veyipk", "blacklistclear", None, True), ("upgrade", "probe_server", None, False),
    ("upgrade", "get_status", None, False), ("upgrade", "get_detail", None, False),
    ("upgrade", "install", "kernel", True), ("upgrade", "install_local", "/tmp/rootfs_2.3.2.ipk", True),
    ("upgrade", "get_time", None, False), ("upgrade", "set_time", '{"hour":2,"minute":15}', True),
    ("upgrade", "trigger_timer", None, True), ("upgrade", "reload_zlog", "/etc/zlog.conf", True),
]


def call_task(service, word, argument):
    task = {"service": service, "word": word}
    if argument is not None:
        task["argument"] = argument
    return "    - veycall.device.call: %s\n" % json.dumps(task)


logged = len(stub_log("device-6").splitlines())
results = play("".join(call_task(*case[:3]) for case in every_word), "--check")
sent = [line.split()[3] for line in stub_log("device-6").splitlines()[logged:] if " POST " in line]
check("call in check mode: the six reads alone are sent",
      sorted(sent) == sorted(["/veyipkSvr/list", "/veyipkSvr/ipkInfo", "/veyipkSvr/blacklistShow", "/upgSvr/getStatus",
                              "/upgSvr/getDetail", "/upgSvr/getTime"]), sent)
check("call in check mode: changed as a run would say",
      [result.get("changed") for result in results.get("device-6", [])] == [case[3] for case in every_word],
      results.get("device-6"))
results = play("".join(call_task(*case[:3]) for case in every_word))
for (service, word, argument, changes), result in zip(every_word, results.get("device-6", [])):
    check("call %s %s: done, changed %s" % (service, word, changes),
          not result.get("failed") and result.get("changed") is changes
          and result.get("document", {}).get("exit_status") == 0, result)
check("call: every word ran", len(results.get("device-6", [])) == len(every_word), results.get("device-6"))
logged = len(stub_log("device-6").splitlines())
results = play("    - veycall.device.call: {word: nosuch}\n      ignore_errors: true\n"
               "    - veycall.device.call: {word: install}\n      ignore_errors: true\n"
               "    - veycall.device.call: {word: list, argument: x}\n      ignore_errors: true\n")
for index, said in ((0, "nosuch is not a command word of the veyipk service"), (1, "install takes an argument"),
                    (2, "list takes no argument")):
    result = results["device-6"][index]
    check("call refused: %s" % said, result.get("failed") is True and said in result.get("msg", ""), result)
check("call refused: nothing sent", len(stub_log("device-6").splitlines()) == logged)
words.terminate()

# A service whose install leaves the package running: the install reply decides what follows, so
# that a second run changes nothing.
running, running_ports = start_stub("device-5", "--install-running")
INVENTORY = inventory({"device-5": {"veycall_port": running_ports["veyipk"],
                                    "veycall_upgrade_port": running_ports["upgrade"]}})
task = "    - veycall.device.package: {name: plugin-qos, state: stopped}\n"
first, second = play(task), play(task)
check("install leaves it running: install, then stop",
      first["device-5"][0].get("commands") == ["install plugin-qos", "stop plugin-qos"], first["device-5"][0])
check("install leaves it running: the state left",
      first["device-5"][0].get("packages") == {"plugin-qos": {"state": "stopped", "version": "1.0.0"}},
      first["device-5"][0])
check("install leaves it running: then nothing", second["device-5"][0].get("changed") is False, second["device-5"][0])
running.terminate()

# url: an ipk file. Installed from it once; the same version again sends list alone; another
# version replaces it (uninstall, installurl, then start, as it was running); black-listed at
# another version, or in check mode where a run would install, nothing is sent; a file name that
# does not say the package fails before anything is sent; absent uninstalls any version.
files, files_ports = start_stub("device-7")
INVENTORY = inventory({"device-7": {"veycall_port": files_ports["veyipk"],
                                    "veycall_upgrade_port": files_ports["upgrade"]}})


def sent_since(name, logged):
    return [line.split()[3] for line in stub_log(name).splitlines()[logged:] if " POST " in line]


first_file = "/tmp/plugin-qos_1.0.0_tarvoarm64.ipk"
task = "    - veycall.device.package: {url: %s, state: started}\n" % first_file
first = play(task, "--diff")["device-7"][0]
logged = len(stub_log("device-7").splitlines())
second = play(task)["device-7"][0]
check("url: installed from the file, then started",
      first.get("commands") == ["installurl " + first_file, "start plugin-qos"]
      and first.get("packages") == {"plugin-qos": {"state": "running", "version": "1.0.0"}}, first)
check("url: diff mode shows the version",
      first.get("diff") == {"before": "plugin-qos: absent\n", "after": "plugin-qos 1.0.0: running\n"}, first)
check("url, the same version: no change, list alone",
      second.get("changed") is False and sent_since("device-7", logged) == ["/veyipkSvr/list"], second)
newer_file = "http://repo.example/ipk/plugin-qos_1.1.0_tarvoarm64.ipk"
task = "    - veycall.device.package: {url: '%s'}\n" % newer_file
logged = len(stub_log("device-7").splitlines())
predicted = play(task, "--check")["device-7"][0]
check("url in check mode: the three commands, only reads sent",
      predicted.get("commands") == ["uninstall plugin-qos", "installurl " + newer_file, "start plugin-qos"]
      and sent_since("device-7", logged) == ["/veyipkSvr/list", "/veyipkSvr/blacklistShow"], predicted)
first, second = play(task)["device-7"][0], play(task)["device-7"][0]
check("url, another version: uninstall, installurl, start as it ran",
      first.get("commands") == ["uninstall plugin-qos", "installurl " + newer_file, "start plugin-qos"]
      and first.get("packages") == {"plugin-qos": {"state": "running", "version": "1.1.0"}}, first)
check("url, another version: then not", second.get("changed") is False, second)
play("    - veycall.device.call: {word: blacklistadd, argument: plugin-qos}\n"
     "    - veycall.device.call: {word: blacklistadd, argument: plugin-dns}\n")
logged = len(stub_log("device-7").splitlines())
results = play("    - veycall.device.package: {url: /tmp/plugin-qos_1.2.0_tarvoarm64.ipk}\n      ignore_errors: true\n"
               "    - veycall.device.package: {url: /tmp/plugin-dns_1.2.3_all.ipk}\n      ignore_errors: true\n",
               "--check")["device-7"]
results += play("    - veycall.device.package: {url: /tmp/plugin-qos_1.2.0_tarvoarm64.ipk}\n"
                "      ignore_errors: true\n")["device-7"]
for index, said in ((0, "plugin-qos: the package is on the black list, so installurl"),
                    (1, "plugin-dns: the package is on the black list, so installurl"),
                    (2, "plugin-qos: the package is on the black list, so installurl")):
    check("url black-listed: refused (%d)" % index,
          results[index].get("failed") is True and said in results[index].get("msg", "")
          and results[index].get("changed") is False, results[index])
check("url black-listed: only reads sent",
      set(sent_since("device-7", logged)) == {"/veyipkSvr/list", "/veyipkSvr/blacklistShow"},
      sent_since("device-7", logged))
logged = len(stub_log("device-7").splitlines())
results = play("    - veycall.device.package: {url: /tmp/plugin-qos-1.2.0.ipk}\n      ignore_errors: true\n"
               "    - veycall.device.package: {name: plugin-qos, url: /tmp/plugin-qos_1.2.0_all.ipk}\n"
               "      ignore_errors: true\n")["device-7"]
check("url: a file name without the package and version fails before sending",
      "/tmp/plugin-qos-1.2.0.ipk: the file name does not say the package and its version; an ipk file is named "
      "NAME_VERSION_ARCH.ipk" in results[0].get("msg", ""), results[0])
check("url and name: refused", results[1].get("msg") == "give exactly one of name, url and src", results[1])
check("url refusals: nothing sent", sent_since("device-7", logged) == [], sent_since("device-7", logged))
results = play("    - veycall.device.package: {url: /tmp/plugin-qos_9.9.9_all.ipk, state: absent}\n")["device-7"]
check("url absent: uninstalls the version installed", results[0].get("commands") == ["uninstall plugin-qos"],
      results[0])
# src where veycall runs on the controller (the local connection, as here): the device would be
# sent a path of this machine's, so it is refused before anything is sent, with what to do
# instead. (Over SSH, collection_ssh_test.sh puts files on a device with src.)
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ipk_fixture import make_ipk  # noqa: E402
own = os.path.join(WORK, "plugin-own_2.0.0_all.ipk")
make_ipk(own, "plugin-own", "2.0.0", "all")
landing = os.path.join(WORK, "device-tmp")
os.makedirs(landing)
logged = len(stub_log("device-7").splitlines())
results = play("    - veycall.device.package: {src: %s, dest_dir: %s}\n      ignore_errors: true\n"
               "    - veycall.device.upgrade: {src: %s, dest_dir: %s}\n      ignore_errors: true\n"
               % (own, landing, own, landing))["device-7"]
for result in results:
    check("src under the local connection: refused, saying what to do instead",
          result.get("failed") is True and "this task's connection is local" in result.get("msg", "")
          and "give its path there as url" in result.get("msg", ""), result)
check("src under the local connection: nothing sent, no file", sent_since("device-7", logged) == []
      and os.listdir(landing) == [], sent_since("device-7", logged))
files.terminate()

# upgrade: the packages at their latest version; the first probe_server of this stand-in brings a
# newer version of each; from a file; a name the service lacks; facts.
firmware, firmware_ports = start_stub("device-8", "--newer-after-probe")
INVENTORY = inventory({"device-8": {"veycall_port": firmware_ports["veyipk"],
                                    "veycall_upgrade_port": firmware_ports["upgrade"]}})
task = "    - veycall.device.upgrade: {name: [kernel, rootfs]}\n"
logged = len(stub_log("device-8").splitlines())
predicted = play(task, "--check", "--diff")["device-8"][0]
check("upgrade in check mode: predicts install kernel, sends only reads",
      predicted.get("commands") == ["install kernel"] and predicted.get("changed") is True
      and sent_since("device-8", logged) == ["/upgSvr/getStatus", "/upgSvr/getDetail"], predicted)
check("upgrade: diff mode shows the versions",
      predicted.get("diff") == {"before": "kernel: 5.10.0\nrootfs: 2.3.1\n",
                                "after": "kernel: 5.10.1\nrootfs: 2.3.1\n"},
      predicted)
first = play(task)["device-8"][0]
logged = len(stub_log("device-8").splitlines())
second = play(task)["device-8"][0]
check("upgrade: install kernel once",
      first.get("commands") == ["install kernel"]
      and first.get("packages", {}).get("kernel") == {"before": "5.10.0", "version": "5.10.1"}, first)
check("upgrade: then not, with two reads alone",
      second.get("changed") is False and sent_since("device-8", logged) == ["/upgSvr/getStatus", "/upgSvr/getDetail"],
      second)
task = "    - veycall.device.upgrade: {name: [kernel, rootfs], update_cache: true}\n"
logged = len(stub_log("device-8").splitlines())
predicted = play(task, "--check")["device-8"][0]
check("update_cache in check mode: no probe_server, a warning",
      "/upgSvr/probeServer" not in sent_since("device-8", logged) and predicted.get("cache_updated") is False
      and any("as it was before its refresh" in warning for warning in predicted.get("warnings", [])), predicted)
first, second = play(task)["device-8"][0], play(task)["device-8"][0]
check("update_cache: the newer versions installed",
      first.get("cache_updated") is True and first.get("commands") == ["install kernel", "install rootfs"], first)
check("update_cache twice: then no change", second.get("changed") is False and second.get("cache_updated") is True,
      second)
task = "    - veycall.device.upgrade: {url: /tmp/rootfs_2.4.0_tarvoarm64.ipk}\n"
first, second = play(task)["device-8"][0], play(task)["device-8"][0]
check("upgrade url: install_local once",
      first.get("commands") == ["install_local /tmp/rootfs_2.4.0_tarvoarm64.ipk"]
      and second.get("changed") is False, [first, second])
logged = len(stub_log("device-8").splitlines())
results = play("    - veycall.device.upgrade: {name: [kernel, bootloader]}\n      ignore_errors: true\n"
               "    - veycall.device.upgrade: {url: /tmp/rootfs.ipk}\n      ignore_errors: true\n")["device-8"]
check("upgrade: a name the service lacks",
      results[0].get("msg") == "bootloader: the upgrade service has no such package (get_detail does not list it)"
      and results[0].get("changed") is False, results[0])
check("upgrade: a file name without the version fails before sending",
      "NAME_VERSION_ARCH.ipk" in results[1].get("msg", "")
      and sent_since("device-8", logged) == ["/upgSvr/getStatus", "/upgSvr/getDetail"], results[1])
logged = len(stub_log("device-8").splitlines())
facts = play("    - veycall.device.upgrade_facts:\n", "--check")["device-8"][0]
check("upgrade_facts: the three reads alone",
      sent_since("device-8", logged) == ["/upgSvr/getStatus", "/upgSvr/getDetail", "/upgSvr/getTime"], facts)
check("upgrade_facts: status, packages, time",
      facts.get("ansible_facts", {}).get("veycall_upgrade") == {
          "status": "idle", "under_way": False,
          "packages": {"kernel": {"installed": "5.10.2", "latest": "5.10.2", "upgradable": False},
                       "rootfs": {"installed": "2.4.0", "latest": "2.3.2", "upgradable": True}},
          "time": {"hour": 3, "minute": 0}}, facts)
firmware.terminate()

# While an upgrade is under way, upgrade sends nothing and says so.
busy, busy_ports = start_stub("device-9", "--upgrade-under-way")
INVENTORY = inventory({"device-9": {"veycall_port": busy_ports["veyipk"],
                                    "veycall_upgrade_port": busy_ports["upgrade"]}})
results = play("    - veycall.device.upgrade: {name: kernel}\n"
               "    - veycall.device.upgrade_facts:\n")["device-9"]
check("under way: nothing sent, no change, said",
      results[0].get("changed") is False and results[0].get("under_way") is True
      and "an upgrade is under way (get_status says upgrading): nothing was sent" in results[0].get("msg", "")
      and sent_since("device-9", 0)[:1] == ["/upgSvr/getStatus"] and "/upgSvr/install" not in sent_since("device-9", 0),
      results[0])
check("under way: the fact says so", results[1].get("ansible_facts", {}).get("veycall_upgrade", {}).get("under_way")
      is True, results[1])
busy.terminate()

plain.terminate()
ahead.terminate()
if failures:
    print("%d collection check(s) failed" % len(failures))
    sys.exit(1)
print("collection checks passed")
