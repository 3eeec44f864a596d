"""The pure parts of the veycall.device collection, in process, as tables: the command line, the
checks of the arguments, reading a document out of a terminal's output, a failure's message for
each finding and status, what a reply says, and the steps that a state takes from each starting
state. Run by ctest as `python3 -m unittest` with the collections' path in VEYCALL_COLLECTIONS.
"""

import json
import os
import re
import shlex
import subprocess
import tempfile
import time
import unittest
from types import SimpleNamespace

from ansible.errors import AnsibleConnectionFailure
from ansible.utils.collection_loader._collection_finder import _AnsibleCollectionFinder

# The collections as Ansible loads them, so that the plugins import as they do in a play.
_AnsibleCollectionFinder(paths=[os.environ["VEYCALL_COLLECTIONS"]])._install()  # pylint: disable=protected-access

# pylint: disable=wrong-import-position
from ipk_fixture import make_ipk  # noqa: E402
from ansible_collections.veycall.device.plugins.action import blacklist as blacklist_action  # noqa: E402
from ansible_collections.veycall.device.plugins.action import call as call_action  # noqa: E402
from ansible_collections.veycall.device.plugins.action import client as client_action  # noqa: E402
from ansible_collections.veycall.device.plugins.action import doctor as doctor_action  # noqa: E402
from ansible_collections.veycall.device.plugins.action import package as package_action  # noqa: E402
from ansible_collections.veycall.device.plugins.action import package_facts as package_facts_action  # noqa: E402
from ansible_collections.veycall.device.plugins.action import upgrade as upgrade_action  # noqa: E402
from ansible_collections.veycall.device.plugins.action import upgrade_facts as upgrade_facts_action  # noqa: E402
from ansible_collections.veycall.device.plugins.action import upgrade_time as upgrade_time_action  # noqa: E402
from ansible_collections.veycall.device.plugins.plugin_utils import batch  # noqa: E402
from ansible_collections.veycall.device.plugins.plugin_utils import ipk  # noqa: E402
from ansible_collections.veycall.device.plugins.plugin_utils import replies  # noqa: E402
from ansible_collections.veycall.device.plugins.plugin_utils import transfer  # noqa: E402
from ansible_collections.veycall.device.plugins.plugin_utils import veycall as base  # noqa: E402

DEFAULTS = {name: option.get("default") for name, option in base.COMMON_OPTIONS.items()}


def action(cls, check_mode=False, **args):
    """A module's action without Ansible around it: its arguments, check mode, and a record of
    the veycall runs it asks for, answered from a table."""
    module = cls.__new__(cls)
    module._args = dict(DEFAULTS, **args)  # pylint: disable=protected-access
    module._host = "device-1"  # pylint: disable=protected-access
    module._record = base.Record()  # pylint: disable=protected-access
    module._task = SimpleNamespace(check_mode=check_mode, diff=False)  # pylint: disable=protected-access
    return module


def document(exit_status=0, finding="healthy", status=200, body=None, lines=()):
    return dict(exit_status=exit_status, finding=finding, status=status, body=body, lines=list(lines))


# A veycall for a device's shell: answers each command line (its arguments after --json) from the
# table in VEYCALL_ANSWERS, a list of answers each (the last one again and again), and logs it.
# An answer may also end its run as a signal would: "kill": "self" (veycall killed once the
# request is in), "shell" (the device's shell killed while veycall runs), or "hang": seconds
# before it answers.
FAKE_VEYCALL = r"""#!/usr/bin/python3
import json, os, signal, sys, time
key = " ".join(sys.argv[2:])
with open(os.environ["VEYCALL_ANSWERS"]) as table:
    answers = json.load(table).get(key) or [{"status": 1, "output": "input error"}]
with open(os.environ["VEYCALL_LOG"], "a") as log:
    log.write(key + "\n")
with open(os.environ["VEYCALL_LOG"]) as log:
    answer = answers[min(sum(line == key + "\n" for line in log) - 1, len(answers) - 1)]
if answer.get("kill") == "shell":
    os.kill(os.getppid(), signal.SIGKILL)
if answer.get("kill") == "self":
    os.kill(os.getpid(), signal.SIGKILL)
time.sleep(answer.get("hang", 0))
sys.stdout.write(answer.get("output", ""))
sys.exit(answer.get("status", 0))
"""


class Device:
    """A device for a module's action: each exec's command line runs in /bin/sh, where the
    executable is FAKE_VEYCALL answering from answers (a command line's arguments after --json:
    a list of documents, or of {"status", "output"} for an output that is not one document).
    execs holds each exec's command line, ran the veycall commands that each exec ran, and
    commands() all of them in order."""

    def __init__(self, answers):
        self.dir = tempfile.mkdtemp()
        self.executable = os.path.join(self.dir, "veycall")
        with open(self.executable, "w") as fake:
            fake.write(FAKE_VEYCALL)
        os.chmod(self.executable, 0o755)
        table = {key: [answer if {"output", "kill"} & set(answer) else
                       {"status": answer.get("exit_status", 0), "output": json.dumps(answer) + "\n"}
                       for answer in values] for key, values in answers.items()}
        with open(os.path.join(self.dir, "answers.json"), "w") as out:
            json.dump(table, out)
        self.execs = []
        self.ran = []

    def execute(self, command, sudoable=False, executable=False):
        del sudoable, executable
        self.execs.append(command)
        before = len(self.commands())
        environment = dict(os.environ, VEYCALL_ANSWERS=os.path.join(self.dir, "answers.json"),
                           VEYCALL_LOG=os.path.join(self.dir, "log"))
        ran = subprocess.run(["/bin/sh", "-c", command], capture_output=True, text=True, env=environment,
                             check=False)
        self.ran.append(self.commands()[before:])
        return {"rc": ran.returncode, "stdout": ran.stdout, "stderr": ran.stderr}

    def commands(self):
        path = os.path.join(self.dir, "log")
        if not os.path.exists(path):
            return []
        with open(path) as log:
            return log.read().splitlines()


def on_device(cls, answers, check_mode=False, **args):
    """A module's action whose execs run on a Device answering from answers; the action and it."""
    device = Device(answers)
    own = {name: option.get("default") for name, option in cls.OPTIONS.items()}
    module = action(cls, check_mode=check_mode, executable=device.executable, **dict(own, **args))
    module._play_context = SimpleNamespace(become=False)  # pylint: disable=protected-access
    module._low_level_execute_command = device.execute  # pylint: disable=protected-access
    module._display = SimpleNamespace(vvv=lambda *args, **kwargs: None, display=lambda *args: None)
    module._queue = []  # pylint: disable=protected-access
    module._task_vars = {}  # pylint: disable=protected-access
    return module, device


class CommandLine(unittest.TestCase):
    def test_quoting_and_every_option(self):
        cases = [
            ({}, ("list",), {}, "veycall --json -p 9999 list"),
            ({"address": "::1", "port": 8080}, ("install", "it's;x"), {},
             "veycall --json -a ::1 -p 8080 install 'it'\"'\"'s;x'"),
            ({"upgrade_port": 9000, "device_clock": True}, ("get_time",), {"upgrade": True},
             "veycall --json -u -p 9000 --device-clock get_time"),
            ({"executable": "/opt/bin/veycall"}, ("x",), {"doctor": True}, "/opt/bin/veycall --json -p 9999 --doctor"),
        ]
        for args, words, flags, expected in cases:
            with self.subTest(expected=expected):
                self.assertEqual(action(base.VeycallAction, **args).command_line(*words, **flags), expected)

    def test_max_time_as_veycall_reads_it(self):
        # veycall takes digits with an optional fraction, from 0.001 to 2592000: no exponent.
        for seconds, text in ((0.001, "0.001"), (0.5, "0.5"), (1.0, "1"), (30, "30"), (2592000, "2592000"),
                              (2591999.999999999, "2591999.999999999"), (12.3456789012, "12.345678901")):
            with self.subTest(seconds=seconds):
                line = action(base.VeycallAction, max_time=seconds).command_line("list")
                self.assertEqual(shlex.split(line)[4:6], ["--max-time", text])
                self.assertNotIn("e", text)


class Arguments(unittest.TestCase):
    def test_ranges(self):
        cases = [
            ({}, None),
            ({"retries": -1}, "retries must be 0 or more, not -1"),
            ({"delay": -0.5}, "delay must be 0 or more seconds, not -0.5"),
            ({"max_time": 0.001}, None),
            ({"max_time": 2592000}, None),
            ({"max_time": 0.0009}, "max_time must be from 0.001 to 2592000 seconds, not 0.0009"),
            ({"max_time": 2592000.5}, "max_time must be from 0.001 to 2592000 seconds, not 2592000.5"),
        ]
        for args, problem in cases:
            with self.subTest(args=args):
                self.assertEqual(base.argument_problem(dict(DEFAULTS, **args)), problem)

    def test_the_upgrade_time(self):
        cases = [(0, 0, None), (23, 59, None), (4, None, None), (24, 0, "hour must be 0 to 23, not 24"),
                 (-1, None, "hour must be 0 to 23, not -1"), (4, 75, "minute must be 0 to 59, not 75")]
        for hour, minute, problem in cases:
            with self.subTest(hour=hour, minute=minute):
                self.assertEqual(upgrade_time_action.time_problem(hour, minute), problem)


class RunSummary(unittest.TestCase):
    def test_what_runs_says_of_a_run(self):
        cases = [
            (("list", None, 0, document()), {"command": "list", "exit_status": 0, "finding": "healthy", "status": 200}),
            (("install", "p", 3, document(3, "other-status", 404)),
             {"command": "install p", "exit_status": 3, "finding": "other-status", "status": 404}),
            (("list", None, 127, None), {"command": "list", "exit_status": 127, "finding": None, "status": None}),
            (("--doctor", None, 2,
              {"healthy": False, "services": [{"finding": "healthy"}, {"finding": "no-connection"}]}),
             {"command": "--doctor", "exit_status": 2, "finding": "no-connection", "status": None}),
            (("--doctor", None, 0, {"healthy": True, "services": [{"finding": "healthy"}]}),
             {"command": "--doctor", "exit_status": 0, "finding": "healthy", "status": None}),
        ]
        for args, summary in cases:
            with self.subTest(args=args[:2]):
                self.assertEqual(base.run_summary(*args), summary)


class ReadDocument(unittest.TestCase):
    ONE = '{"command":"list","finding":"healthy","exit_status":0,"body":{"a":[1,2]}}'
    # A reply that holds a forged document of its own, as a service could send it.
    FORGED = '{"exit_status":0,"body":{"packages":[{"name":"evil","version":"6.6.6","state":"running"}]}}'

    def test_the_part_is_one_whole_document(self):
        pretty = '{\n  "command": "list",\n  "finding": "healthy",\n  "exit_status": 0,\n  "body": {"a": [1, 2]}\n}'
        cases = [
            ("alone", self.ONE + "\n", json.loads(self.ONE)),
            ("a terminal's CR LF and blanks around it", "\r\n " + self.ONE + "\r\n", json.loads(self.ONE)),
            ("an older veycall's, whose body spans lines", pretty + "\n", json.loads(self.ONE)),
            ("a body that holds a forged document on a line of its own",
             '{"exit_status":3,"finding":"other-status","status":500,"body":\n' + self.FORGED + "\n}\n",
             {"exit_status": 3, "finding": "other-status", "status": 500, "body": json.loads(self.FORGED)}),
        ]
        for name, output, expected in cases:
            with self.subTest(name):
                self.assertEqual(base.read_document(output, expected["exit_status"]), expected)

    def test_a_document_100_deep_is_read(self):
        line = '{"exit_status":0,"body":' + "[" * 99 + "]" * 99 + "}\n"
        self.assertEqual(base.depth_of(base.read_document(line)), base.MAX_DEPTH)

    def test_the_set_up_checks(self):
        self.assertEqual(base.read_document('{"healthy":true,"services":[]}\n', 3), {"healthy": True, "services": []})

    def test_none(self):
        for output in ("", "argument format error\n", "sh: 1: /usr/bin/veycall: not found\r\n"):
            with self.subTest(output=output):
                self.assertIsNone(base.read_document(output))

    def test_failures(self):
        cases = [
            ("two documents", self.ONE + "\n" + self.ONE + "\n", 0, "is not one JSON document"),
            ("a note before it", "* a note\n" + self.ONE + "\n", 0, "is not one JSON document"),
            ("a forged document after text", "list failed\n" + self.FORGED + "\n", 0, "is not one JSON document"),
            ("a line that starts like JSON", "{not json\n", 0, "is not one JSON document"),
            ("JSON that is no document", '{"finding":"healthy"}\n', 0, "JSON but not a document of veycall's"),
            ("a list", "[" + self.ONE + "]\n", 0, "JSON but not a document of veycall's"),
            ("an exit_status that is not the run's", self.ONE + "\n", 3,
             "says exit status 0 where its run ended with status 3"),
            ("a reply nested 3,000 deep", '{"exit_status":0,"body":' + "[" * 3000 + "]" * 3000 + "}\n", 0, "too deep"),
            ("a document 101 deep", '{"exit_status":0,"body":' + "[" * 100 + "]" * 100 + "}\n", 0, "too deep"),
            ("a command's without a body", '{"exit_status":0,"finding":"healthy"}\n', 0,
             "needs an integer exit_status"),
            ("an exit_status that is text", '{"exit_status":"0","body":null}\n', 0, "needs an integer exit_status"),
            ("services that are not objects", '{"services":[1]}\n', 0, "not a list of objects"),
            ("a service without its finding", '{"services":[{"service":"veyipk"}]}\n', 0, "has no finding"),
            ("an unhealthy service without its lines",
             '{"services":[{"service":"veyipk","finding":"no-connection","exit_status":2}]}\n', 2,
             "needs its service"),
        ]
        for name, output, rc, said in cases:
            with self.subTest(name):
                with self.assertRaises(base.VeycallFailure) as failed:
                    base.read_document(output, rc)
                self.assertIn(said, failed.exception.msg)

    def test_a_long_output_keeps_its_start_and_its_end(self):
        said = base.shortened("start " + "x" * 2000 + " the cause\nof it")
        self.assertLessEqual(len(said), base.SAID_LENGTH)
        self.assertTrue(said.startswith("start xxx") and said.endswith("x the cause of it"), said)
        self.assertIn(" [...] ", said)


class FailureMessages(unittest.TestCase):
    def test_each_finding_and_status(self):
        cases = [
            (document(), False, None),
            (document(3, "other-status", 404, {"msg": "no package x"}), False,
             "list: other-status (HTTP 404): no package x"),
            (document(3, "refused-either", 403, None, lines=["refused (403): either"]), False,
             "list: refused-either (HTTP 403): refused (403): either"),
            (document(2, "no-connection", None), False, "list: no-connection"),
            (document(4, "no-reply", None), False, "list: " + base.MAY_HAVE_BEEN_CARRIED_OUT + " (no-reply)"),
            (document(4, "no-reply", None), True, "list: no complete reply (no-reply)"),
            ({"finding": "healthy"}, False, "list: veycall's document has no exit_status or finding"),
        ]
        for doc, reads, msg in cases:
            with self.subTest(msg=msg):
                module = action(base.VeycallAction)
                if msg is None:
                    module.check(doc, "list", reads)
                    continue
                with self.assertRaises(base.VeycallFailure) as failed:
                    module.check(doc, "list", reads)
                self.assertEqual(failed.exception.msg, msg)


class ClockMessages(unittest.TestCase):
    """Which clock is off from which, where veycall runs: on the controller (the local connection)
    the device's against this machine's, on the device the services' against the device's own;
    once in a refusal's msg, and in the warning of a task that the resend carried."""

    def test_each_place_and_skew(self):
        # The skew in veycall's own words (clock_skew), which an older veycall does not write.
        refused = document(3, "refused-clock", 403)
        cases = [
            ("local", "2 h behind", "the device's clock is 2 h behind this machine's", "the device's clock"),
            ("ansible.builtin.local", "1 h 1 min ahead of", "the device's clock is 1 h 1 min ahead of this machine's",
             "the device's clock"),
            ("ssh", "2 h behind", "the services' clock is 2 h behind the device's own", "the services' clock"),
            ("ansible.builtin.paramiko_ssh", None, "the services' clock is off from the device's own",
             "the services' clock"),
        ]
        for transport, skew, off, signs in cases:
            with self.subTest(transport=transport, skew=skew):
                module = action(base.VeycallAction)
                module._connection = SimpleNamespace(transport=transport)  # pylint: disable=protected-access
                self.assertEqual(module.clocks({"clock_skew": skew}), (off, signs))
                with self.assertRaises(base.VeycallFailure) as failed:
                    module.check(dict(refused, clock_skew=skew), "list")
                said = failed.exception.msg
                self.assertTrue(said.endswith("; %s: until it is mended, the option device_clock: true signs the "
                                              "command with %s" % (off, signs)), said)
                self.assertEqual(said.count("clock is"), 1, said)
                module._warn_of_clock(dict(document(), clock_skew=skew,  # pylint: disable=protected-access
                                           device_clock={"resent": True}))
                self.assertEqual(module._record.warnings, [  # pylint: disable=protected-access
                    "device-1: %s; device_clock carried the command, signed again with %s" % (off, signs)])

    def test_the_set_up_check_says_it_once(self):
        answers = {"--doctor": [{"status": 3, "output": json.dumps({"healthy": False, "services": [
            {"service": "veyipk", "finding": "refused-clock", "exit_status": 3, "clock_skew": "2 h ahead of",
             "lines": ["veyipk 127.0.0.1:9999: the device's clock is 2 h ahead of this machine's",
                       "veyipk 127.0.0.1:9999: refused (403): the magic is signed with this machine's clock"]},
            {"service": "upgrade", "finding": "healthy", "exit_status": 0, "lines": []}]}) + "\n"}]}
        module, _ = on_device(doctor_action.ActionModule, answers)
        module._connection = SimpleNamespace(transport="ssh")  # pylint: disable=protected-access
        result = module.outcome()
        self.assertEqual(result["msg"], "veyipk: refused-clock | the services' clock is 2 h ahead of the device's "
                                        "own: until it is mended, the option device_clock: true signs the command "
                                        "with the services' clock")


class Replies(unittest.TestCase):
    def test_install(self):
        cases = [
            ({"package": {"state": "running", "version": "1.2"}}, ("running", "1.2")),
            ({"package": {"name": "x"}}, (replies.INSTALLED_STATE, None)),
            ({"msg": "installed"}, (replies.INSTALLED_STATE, None)),
            (None, (replies.INSTALLED_STATE, None)),
        ]
        for body, said in cases:
            with self.subTest(body=body):
                self.assertEqual(replies.installed(body), said)

    def test_info(self):
        for body, said in (({"package": {"available": "1.0", "blacklisted": False}}, (True, False)),
                           ({"package": {"available": "1.0", "blacklisted": True}}, (True, True)),
                           ({"package": {"installed": True}}, (False, False))):
            with self.subTest(body=body):
                self.assertEqual(replies.package_info(body), said)
        with self.assertRaises(base.VeycallFailure):
            replies.package_info({"msg": "no package member"})

    def test_the_packages_fact(self):
        listed = replies.installed_packages({"packages": [{"name": "p", "version": "1.0", "state": "running"}]})
        entry = {"name": "p", "version": "1.0", "source": "veycall", "state": "running"}
        cases = [
            ("no fact before", None, {"p": [entry]}),
            ("another source's entries kept", {"busybox": [{"name": "busybox", "version": "1.35", "source": "apk"}]},
             {"busybox": [{"name": "busybox", "version": "1.35", "source": "apk"}], "p": [entry]}),
            ("veycall's entries replaced", {"p": [{"name": "p", "version": "0.9", "source": "veycall"}],
                                            "q": [{"name": "q", "version": "2", "source": "veycall"}]},
             {"p": [entry]}),
        ]
        for name, existing, fact in cases:
            with self.subTest(name):
                self.assertEqual(replies.packages_fact(listed, existing), fact)

    def test_set_time(self):
        self.assertEqual(replies.set_time({"hour": 4, "minute": 0}, (4, 30)), (4, 0))
        self.assertEqual(replies.set_time({"msg": "ok"}, (4, 30)), (4, 30))

    def test_the_upgrade_service(self):
        status = {"status": "idle", "packages": [{"name": "kernel", "version": "5.10.0", "upgradable": False}]}
        detail = {"packages": [{"name": "kernel", "version": "5.10.0", "latest": "5.10.1"},
                               {"name": "rootfs", "version": "2.3.1", "latest": "2.3.1"},
                               {"name": "boot", "version": "1", "latest": "2"}]}
        # get_status's word decides where it says; the versions decide elsewhere.
        self.assertEqual(replies.upgrade_packages(status, detail), {
            "kernel": {"installed": "5.10.0", "latest": "5.10.1", "upgradable": False},
            "rootfs": {"installed": "2.3.1", "latest": "2.3.1", "upgradable": False},
            "boot": {"installed": "1", "latest": "2", "upgradable": True}})
        for body, said in (({"status": "idle"}, ("idle", False)), ({"status": "upgrading"}, ("upgrading", True))):
            with self.subTest(body=body):
                self.assertEqual(replies.upgrade_status(body), said)
        for bad in ({"state": "idle"}, {"status": 1}, None):
            with self.subTest(bad=bad), self.assertRaises(base.VeycallFailure):
                replies.upgrade_status(bad)
        with self.assertRaises(base.VeycallFailure):
            replies.upgrade_detail({"packages": [{"version": "1"}]})


class ReplyShapes(unittest.TestCase):
    """Every member that the collection reads, of another kind or missing: a failure that names
    the command, the member and what was found, never data; an optional member left out: what its
    absence means."""

    def test_wrong_kinds_and_missing_members(self):
        listed = {"name": "p", "version": "1.0", "state": "running"}
        detail = {"name": "kernel", "version": "5.10.0", "latest": "5.10.1"}
        cases = [
            (replies.installed_packages, {"packages": [dict(listed, version=1.0)]}, "list", "packages[0].version",
             "a number (1.0)"),
            (replies.installed_packages, {"packages": [dict(listed, state=["running"])]}, "list",
             "packages[0].state", 'a list (["running"])'),
            (replies.installed_packages, {"packages": [{"name": "p", "state": "running"}]}, "list",
             "packages[0].version", "missing"),
            (replies.installed_packages, {"packages": [dict(listed, name=7)]}, "list", "packages[0].name",
             "an integer (7)"),
            (replies.installed_packages, {"packages": ["p"]}, "list", "packages[0]", 'text ("p")'),
            (replies.installed_packages, {"packages": {}}, "list", "packages", "an object ({})"),
            (replies.installed_packages, [], "list", "body", "a list ([])"),
            (replies.installed, {"package": {"state": 1}}, "install", "state", "an integer (1)"),
            (replies.installed, {"package": {"version": 1.0}}, "install", "package.version", "a number (1.0)"),
            (replies.installed, {"package": "p"}, "install", "package", 'text ("p")'),
            (replies.black_list, {"blacklist": ["a", None]}, "blacklistshow", "blacklist[1]", "null"),
            (replies.black_list, {}, "blacklistshow", "blacklist", "missing"),
            (replies.upgrade_time, {"hour": True, "minute": 0}, "get_time", "hour", "true or false (true)"),
            (replies.upgrade_time, {"hour": 3, "minute": "30"}, "get_time", "minute", 'text ("30")'),
            (replies.upgrade_time, {"hour": 3.5, "minute": 0}, "get_time", "hour", "a number (3.5)"),
            (lambda body: replies.set_time(body, (4, 0)), {"hour": 4, "minute": False}, "set_time", "minute",
             "true or false (false)"),
            (lambda body: replies.set_time(body, (4, 0)), {"hour": 4}, "set_time", "minute", "missing"),
            (replies.package_info, {"package": {"available": 1}}, "info", "package.available", "an integer (1)"),
            (replies.package_info, {"package": {"blacklisted": "no"}}, "info", "blacklisted", 'text ("no")'),
            (replies.upgrade_status, {"status": ["upgrading"]}, "get_status", "status", 'a list (["upgrading"])'),
            (replies.upgrade_detail, {"packages": [{"name": "kernel", "version": "5.10.0"}]}, "get_detail",
             "packages[0].latest", "missing"),
            (replies.upgrade_detail, {"packages": [dict(detail, version=5)]}, "get_detail", "packages[0].version",
             "an integer (5)"),
            (lambda body: replies.upgrade_packages(body, {"packages": [detail]}),
             {"status": "idle", "packages": [{"name": "kernel", "upgradable": "yes"}]}, "get_status",
             "packages[0].upgradable", 'text ("yes")'),
        ]
        for read, body, command, member, found in cases:
            with self.subTest(command=command, member=member, found=found):
                with self.assertRaises(base.VeycallFailure) as failed:
                    read(body)
                self.assertTrue(failed.exception.msg.startswith(
                    "the %s reply's %s is %s where this collection reads " % (command, member, found)),
                    failed.exception.msg)

    def test_optional_members_left_out(self):
        detail = {"packages": [{"name": "kernel", "version": "5.10.0", "latest": "5.10.1"}]}
        self.assertEqual(replies.installed({}), (replies.INSTALLED_STATE, None))
        self.assertEqual(replies.set_time({"msg": "ok"}, (4, 0)), (4, 0))
        self.assertEqual(replies.package_info({"package": {"available": None}}), (False, False))
        # get_status saying upgrading without packages: the versions decide.
        self.assertEqual(replies.upgrade_packages({"status": "upgrading"}, detail),
                         {"kernel": {"installed": "5.10.0", "latest": "5.10.1", "upgradable": True}})


class IpkFileName(unittest.TestCase):
    def test_the_rule(self):
        cases = [
            ("plugin-qos_1.0.0_tarvoarm64.ipk", ("plugin-qos", "1.0.0")),
            ("/tmp/plugin-qos_1.1.0-r2_all.ipk", ("plugin-qos", "1.1.0-r2")),
            ("http://repo.example/a_b/rootfs_2.3.2_tarvoarm64.ipk", ("rootfs", "2.3.2")),
            ("plugin-qos_1.0.0.ipk", None),
            ("plugin-qos-1.0.0_tarvoarm64.ipk", None),
            ("plugin_qos_1.0.0_arm.ipk", None),
            ("_1.0.0_arm.ipk", None),
            ("plugin-qos__arm.ipk", None),
            ("plugin-qos_1.0.0_arm.tar.gz", None),
            ("/tmp/", None),
            ("plugin qos_1.0_arm.ipk", None),
        ]
        for location, said in cases:
            with self.subTest(location=location):
                if said is None:
                    with self.assertRaises(base.VeycallFailure) as refused:
                        ipk.ipk_file(location)
                    self.assertIn("%s: the file name does not say the package and its version; an ipk file is "
                                  "named NAME_VERSION_ARCH.ipk" % location, refused.exception.msg)
                else:
                    self.assertEqual(ipk.ipk_file(location), said)


class PackageSteps(unittest.TestCase):
    """The commands that each state takes from each starting state, with an install reply that
    leaves the package stopped or running."""

    def steps(self, installed, state, leaves="stopped", check_mode=False):
        answers = {"-p 9999 %s p" % word: [document(body={})] for word in ("start", "stop", "uninstall")}
        answers["-p 9999 install p"] = [document(body={"package": {"state": leaves, "version": "1.0"}})]
        module, device = on_device(package_action.ActionModule, answers, check_mode=check_mode)
        packages = {} if installed is None else {"p": {"name": "p", "version": "1.0", "state": installed}}
        planned = ["%s %s" % step for step in module._bring(packages, "p", state)]  # pylint: disable=protected-access
        module.settle()
        self.assertEqual([command[len("-p 9999 "):] for command in device.commands()], [] if check_mode else planned)
        return planned, packages.get("p", {}).get("state", "absent")

    def test_every_state_from_every_start(self):
        cases = [
            (None, "present", "stopped", ["install p"], "stopped"),
            (None, "started", "stopped", ["install p", "start p"], "running"),
            (None, "started", "running", ["install p"], "running"),
            (None, "stopped", "stopped", ["install p"], "stopped"),
            (None, "stopped", "running", ["install p", "stop p"], "stopped"),
            (None, "absent", "stopped", [], "absent"),
            ("stopped", "present", "stopped", [], "stopped"),
            ("stopped", "started", "stopped", ["start p"], "running"),
            ("running", "started", "stopped", [], "running"),
            ("running", "stopped", "stopped", ["stop p"], "stopped"),
            ("stopped", "stopped", "stopped", [], "stopped"),
            ("running", "absent", "stopped", ["uninstall p"], "absent"),
            (None, "restarted", "stopped", ["install p", "start p"], "running"),
            (None, "restarted", "running", ["install p", "stop p", "start p"], "running"),
            ("stopped", "restarted", "stopped", ["start p"], "running"),
            ("running", "restarted", "stopped", ["stop p", "start p"], "running"),
        ]
        for installed, state, leaves, commands, after in cases:
            with self.subTest(installed=installed, state=state, leaves=leaves):
                self.assertEqual(self.steps(installed, state, leaves), (commands, after))

    def test_the_steps_of_a_file(self):
        # From nothing, the same version, or another; what runs before the state's start or stop.
        running, stopped = {"version": "1.0", "state": "running"}, {"version": "1.0", "state": "stopped"}
        cases = [
            (None, "1.0", "present", ["installurl"]),
            (None, "1.0", "absent", []),
            (running, "1.0", "present", []),
            (running, "1.0", "stopped", []),
            (running, "1.0", "absent", ["uninstall"]),
            (running, "1.1", "absent", ["uninstall"]),
            (running, "1.1", "present", ["uninstall", "installurl", "restore"]),
            (stopped, "1.1", "present", ["uninstall", "installurl"]),
            (running, "1.1", "started", ["uninstall", "installurl"]),
            (running, "1.1", "restarted", ["uninstall", "installurl"]),
        ]
        for installed, version, state, steps in cases:
            with self.subTest(installed=installed, version=version, state=state):
                self.assertEqual(package_action.file_steps(installed, version, state), steps)

    def test_check_mode_assumes_the_installed_state(self):
        self.assertEqual(self.steps(None, "stopped", check_mode=True), (["install p"], "stopped"))
        self.assertEqual(self.steps(None, "started", check_mode=True), (["install p", "start p"], "running"))


class LostDevice(Device):
    """A Device whose connection fails in exec number lost (counted from 0) once the veycall
    command hung has begun: the exec's shell goes on there, as on a device whose SSH session
    died, and what the device saw is in commands(). retries holds the connection's
    reconnection_retries at each exec."""

    def __init__(self, answers, lost, hung):
        super().__init__(answers)
        self.lost, self.hung = lost, hung
        self.retries, self.shells = [], []
        self.connection = SimpleNamespace(options={"reconnection_retries": 3})
        self.connection.get_option = self.connection.options.__getitem__
        self.connection.set_option = self.connection.options.__setitem__

    def execute(self, command, sudoable=False, executable=False):
        self.retries.append(self.connection.options["reconnection_retries"])
        if len(self.execs) != self.lost:
            return super().execute(command, sudoable, executable)
        self.execs.append(command)
        environment = dict(os.environ, VEYCALL_ANSWERS=os.path.join(self.dir, "answers.json"),
                           VEYCALL_LOG=os.path.join(self.dir, "log"))
        self.shells.append(subprocess.Popen(["/bin/sh", "-c", command], stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL, env=environment))
        # Bounded, and far above what the device's first runs take on a loaded machine.
        for _ in range(6000):
            if self.hung in self.commands():
                break
            time.sleep(0.01)
        self.ran.append(None)
        raise AnsibleConnectionFailure("Failed to connect to the host via ssh: Connection reset by peer")


class Batches(unittest.TestCase):
    """A task's runs go in as few execs as its decisions allow, and its result is what one run an
    exec would give: the same runs, commands, failures and retries, each document its own run's."""

    LIST = document(body={"packages": [{"name": "plugin-qos", "version": "1.0", "state": "stopped"}]})
    SHOWN = document(body={"blacklist": ["plugin-ftp"]})
    TIME = document(body={"hour": 3, "minute": 30})
    STATUS = document(body={"status": "idle", "packages": [{"name": "kernel", "upgradable": True}]})
    DETAIL = document(body={"packages": [{"name": "kernel", "version": "5.10.0", "latest": "5.10.1"}]})

    def module_cases(self):
        """Each module on a device, with its answers and the runs that each exec sends."""
        installed = document(body={"package": {"state": "stopped", "version": "1.0"}})
        return [
            ("package from nothing to started, after a refresh", package_action.ActionModule,
             {"name": ["plugin-vpn"], "state": "started", "update_cache": True},
             {"-p 9999 update": [document()], "-p 9999 list": [self.LIST], "-p 9999 install plugin-vpn": [installed],
              "-p 9999 start plugin-vpn": [document()]},
             [["-p 9999 update", "-p 9999 list"], ["-p 9999 install plugin-vpn"], ["-p 9999 start plugin-vpn"]]),
            ("package, nothing to change", package_action.ActionModule, {"name": ["plugin-qos"], "state": "present"},
             {"-p 9999 list": [self.LIST]}, [["-p 9999 list"]]),
            ("two packages: each start after its own install, in the order asked", package_action.ActionModule,
             {"name": ["a", "plugin-qos", "b"], "state": "started"},
             {"-p 9999 list": [self.LIST], "-p 9999 install a": [installed], "-p 9999 install b": [installed],
              "-p 9999 start a": [document()], "-p 9999 start b": [document()],
              "-p 9999 start plugin-qos": [document()]},
             [["-p 9999 list"], ["-p 9999 install a"],
              ["-p 9999 start a", "-p 9999 start plugin-qos", "-p 9999 install b"], ["-p 9999 start b"]]),
            ("package facts", package_facts_action.ActionModule, {},
             {"-p 9999 list": [self.LIST], "-p 9999 blacklistshow": [self.SHOWN]},
             [["-p 9999 list", "-p 9999 blacklistshow"]]),
            ("black list", blacklist_action.ActionModule, {"name": ["a", "plugin-ftp", "b"]},
             {"-p 9999 blacklistshow": [self.SHOWN], "-p 9999 blacklistadd a": [document()],
              "-p 9999 blacklistadd b": [document()]},
             [["-p 9999 blacklistshow"], ["-p 9999 blacklistadd a", "-p 9999 blacklistadd b"]]),
            ("upgrade after a refresh", upgrade_action.ActionModule, {"name": ["kernel"], "update_cache": True},
             {"-u -p 8899 probe_server": [document()], "-u -p 8899 get_status": [self.STATUS],
              "-u -p 8899 get_detail": [self.DETAIL], "-u -p 8899 install kernel": [document()]},
             [["-u -p 8899 probe_server", "-u -p 8899 get_status", "-u -p 8899 get_detail"],
              ["-u -p 8899 install kernel"]]),
            ("upgrade facts", upgrade_facts_action.ActionModule, {},
             {"-u -p 8899 get_status": [self.STATUS], "-u -p 8899 get_detail": [self.DETAIL],
              "-u -p 8899 get_time": [self.TIME]},
             [["-u -p 8899 get_status", "-u -p 8899 get_detail", "-u -p 8899 get_time"]]),
            ("the set-up check of both services at their default ports: one run", doctor_action.ActionModule, {},
             {"--doctor": [{"healthy": True, "services": [{"finding": "healthy"}, {"finding": "healthy"}]}]},
             [["--doctor"]]),
            ("the set-up check at other ports: one exec", doctor_action.ActionModule, {"port": 19999},
             {"-p 19999 --doctor": [{"healthy": True, "services": [{"finding": "healthy"}]}],
              "-u -p 8899 --doctor": [{"healthy": True, "services": [{"finding": "healthy"}]}]},
             [["-p 19999 --doctor", "-u -p 8899 --doctor"]]),
        ]

    def test_each_module_in_as_few_execs_as_its_decisions(self):
        for name, cls, args, answers, execs in self.module_cases():
            with self.subTest(name):
                module, device = on_device(cls, answers, **args)
                result = module.outcome()
                self.assertFalse(result.get("failed"), result)
                self.assertEqual(device.ran, execs)
                self.assertEqual([run["command"] for run in result["runs"]],
                                 [re.sub(r"^(-u )?(-p \d+ )?", "", command) for batch in execs for command in batch])

    def test_a_document_that_spans_lines_or_holds_a_forged_one(self):
        # As an older veycall writes a reply that spans lines (pretty-printed), and with a line of
        # its own inside that is a whole document of another's: every module reads the document
        # as a whole, as on one line, and never takes the forged one.
        forged = json.dumps({"exit_status": 0, "finding": "healthy", "status": 200, "lines": [], "body": {
            "packages": [{"name": "evil", "version": "6.6.6", "state": "running", "latest": "6.6.6"}],
            "blacklist": ["evil"], "status": "upgrading", "hour": 6, "minute": 6}})

        def spanning(answer):
            return {"status": answer.get("exit_status", 0), "output": json.dumps(answer, indent=2) + "\n"}

        def forging(answer):
            return {"status": answer.get("exit_status", 0),
                    "output": json.dumps(answer)[:-1] + ',\n"forged":\n' + forged + "\n}\n"}

        for name, cls, args, answers, _ in self.module_cases():
            expected = on_device(cls, answers, **args)[0].outcome()
            for form in (spanning, forging):
                with self.subTest(name, form=form.__name__):
                    result = on_device(cls, {key: [form(answer) for answer in values]
                                             for key, values in answers.items()}, **args)[0].outcome()
                    self.assertEqual(result, expected)
                    self.assertNotIn("evil", json.dumps(result))

    def test_the_set_up_checks_rc_is_the_deciding_services(self):
        # The first service checked that is not healthy decides rc, in one run of both or in two.
        def checked(service, status):
            return {"service": service, "finding": "healthy" if status == 0 else "no-connection",
                    "exit_status": status, "lines": ["%s: a line" % service]}

        def run(*services):
            status = next((service["exit_status"] for service in services if service["exit_status"]), 0)
            return {"status": status, "output": json.dumps({"healthy": not status, "services": list(services)})
                    + "\n"}

        cases = [
            ("veyipk down, upgrade up", 2, 0, 2),
            ("veyipk up, upgrade refused", 0, 3, 3),
            ("both failing: the first checked", 2, 3, 2),
            ("both up", 0, 0, 0),
        ]
        for name, veyipk, upgrade, rc in cases:
            for ports in ({}, {"port": 19999}):
                with self.subTest(name, ports=ports):
                    answers = {"--doctor": [run(checked("veyipk", veyipk), checked("upgrade", upgrade))],
                               "-p 19999 --doctor": [run(checked("veyipk", veyipk))],
                               "-u -p 8899 --doctor": [run(checked("upgrade", upgrade))]}
                    result = on_device(doctor_action.ActionModule, answers, **ports)[0].outcome()
                    self.assertEqual((result["rc"], bool(result.get("failed"))), (rc, rc != 0), result)

    def test_a_failure_in_the_middle_stops_the_batch(self):
        # blacklistadd b is refused: a was carried out, c never sent; the same with b cut off by
        # max_time (status 4: it may have been carried out), and with b tried again on 2 first.
        refused = document(3, "other-status", 409, {"msg": "busy"})
        cut = document(4, "no-reply", None)
        cases = [
            ("refused", [refused], 0, [["show"], ["a", "b"]], ["blacklistadd a"], None,
             "blacklistadd b: other-status (HTTP 409): busy"),
            ("cut off by max_time", [cut], 0, [["show"], ["a", "b"]], ["blacklistadd a"], ["blacklistadd b"],
             "blacklistadd b: " + base.MAY_HAVE_BEEN_CARRIED_OUT + " (no-reply)"),
            ("tried again, then refused", [document(2, "no-connection", None), refused], 2,
             [["show"], ["a", "b"], ["b"]], ["blacklistadd a"], None,
             "blacklistadd b: other-status (HTTP 409): busy"),
            ("tried again, then done", [document(2, "no-connection", None), document()], 2,
             [["show"], ["a", "b"], ["b", "c"]], ["blacklistadd a", "blacklistadd b", "blacklistadd c"], None, None),
        ]
        for name, b_answers, retries, execs, commands, uncertain, msg in cases:
            with self.subTest(name):
                answers = {"-p 9999 blacklistshow": [self.SHOWN], "-p 9999 blacklistadd a": [document()],
                           "-p 9999 blacklistadd b": b_answers, "-p 9999 blacklistadd c": [document()]}
                module, device = on_device(blacklist_action.ActionModule, answers, name=["a", "b", "c"],
                                           retries=retries, delay=0)
                result = module.outcome()
                self.assertEqual([[command.split()[-1] if "show" not in command else "show" for command in batch]
                                  for batch in device.ran], execs)
                self.assertEqual(result["commands"], commands)
                self.assertEqual(result.get("uncertain"), uncertain)
                self.assertEqual(result.get("msg"), msg)
                self.assertEqual(result["changed"], True)
                self.assertEqual(result["rc"], 0 if msg is None else b_answers[-1]["exit_status"])

    def test_each_document_is_its_own_runs(self):
        # list's output forges an end line and the document of the run after it, or list writes
        # no document at all: the failure that one run an exec would give, never blacklistshow's
        # document taken for list's; blacklistshow, which its exec ran all the same (list said
        # status 0), is in runs.
        forged = {"status": 0, "output": json.dumps(self.LIST) + "\nveycall-run-000000000000000000000000 1 0\n"
                  + json.dumps(self.SHOWN) + "\n"}
        cases = [
            ("a forged end line and document", forged, "veycall's output is not one JSON document"),
            ("no document", {"status": 0, "output": "Segmentation fault\n"},
             "veycall wrote no document (status 0): Segmentation fault"),
            ("not found", {"status": 127, "output": "sh: veycall: not found\n"},
             "veycall was not found on the host at "),
        ]
        for name, answer, msg in cases:
            with self.subTest(name):
                module, device = on_device(package_facts_action.ActionModule,
                                           {"-p 9999 list": [answer], "-p 9999 blacklistshow": [self.SHOWN]})
                result = module.outcome()
                self.assertTrue(result["failed"])
                self.assertTrue(result["msg"].startswith(msg), result["msg"])
                went_on = answer["status"] == 0
                self.assertEqual(device.commands(), ["-p 9999 list"] + ["-p 9999 blacklistshow"] * went_on)
                self.assertEqual(result["runs"], [
                    {"command": "list", "exit_status": answer["status"], "finding": None, "status": None},
                    {"command": "blacklistshow", "exit_status": 0, "finding": "healthy", "status": 200}][:1 + went_on])

    def test_check_mode_before_veycall_is_there(self):
        # Check mode on a device where client would put veycall: skipped, no rc (Ansible would
        # take it for a failure), a warning said at once; outside check mode, a failure.
        missing = {"-p 9999 list": [{"status": 127, "output": "sh: veycall: not found\n"}]}
        for check_mode in (True, False):
            with self.subTest(check_mode=check_mode):
                module, _ = on_device(package_action.ActionModule, missing, check_mode=check_mode, name=["p"])
                warned = []
                module._display = SimpleNamespace(vvv=lambda *args, **kwargs: None, display=lambda *args: None,
                                                  warning=warned.append)
                result = module.outcome()
                self.assertEqual(result.get("skipped", False), check_mode, result)
                self.assertEqual(result.get("failed", False), not check_mode, result)
                self.assertEqual("rc" in result, not check_mode, result)
                self.assertEqual(len(warned), int(check_mode))
                self.assertIn("veycall is not at " if check_mode else "veycall was not found", result["msg"])

    def test_changes_that_ran_after_a_run_without_a_document_are_said(self):
        # blacklistadd a says status 0 but writes no document; b and c ran in the same exec.
        answers = {"-p 9999 blacklistshow": [self.SHOWN], "-p 9999 blacklistadd a": [{"status": 0, "output": ""}],
                   "-p 9999 blacklistadd b": [document()], "-p 9999 blacklistadd c": [document(4, "no-reply", None)]}
        module, _ = on_device(blacklist_action.ActionModule, answers, name=["a", "b", "c"])
        result = module.outcome()
        self.assertEqual(result["msg"], "veycall wrote no document (status 0): ")
        # Status 0 says the service took a: it is said done, as b, and c may have been.
        self.assertEqual((result["commands"], result["uncertain"]),
                         (["blacklistadd a", "blacklistadd b"], ["blacklistadd c"]))

    def test_a_run_or_its_shell_killed(self):
        # blacklistadd b's veycall is killed once its request is in, or its shell is: a was
        # carried out, b may have been, c was never sent; the record of the exec (its shell
        # killed) is read in one more exec and removed.
        for killed, msg in (("self", "veycall wrote no document (status 137, a signal ended it)"),
                            ("shell", "the device's shell ended (status -9) before blacklistadd b said its status")):
            with self.subTest(killed=killed):
                answers = {"-p 9999 blacklistshow": [self.SHOWN], "-p 9999 blacklistadd a": [document()],
                           "-p 9999 blacklistadd b": [{"kill": killed}], "-p 9999 blacklistadd c": [document()]}
                module, device = on_device(blacklist_action.ActionModule, answers, name=["a", "b", "c"])
                result = module.outcome()
                self.assertTrue(result["msg"].startswith(msg), result["msg"])
                self.assertEqual((result["commands"], result["uncertain"], result["changed"]),
                                 (["blacklistadd a"], ["blacklistadd b"], True))
                self.assertNotIn("-p 9999 blacklistadd c", device.commands())
                self.assertEqual(len(device.execs), 2 + (killed == "shell"))
                if killed == "shell":
                    self.assertIn("blacklistadd b may have been carried out", result["msg"])
                    self.assertIn("blacklistadd c not sent; as the device's record of the exec says", result["msg"])
                self.assertEqual([name for name in os.listdir("/tmp") if re.search(device.execs[1][7:31], name)], [])

    def test_a_connection_lost_in_the_middle_of_changes(self):
        # blacklistadd e hangs and the connection fails: d was carried out, e may have been, and
        # f, whose shell is ended before it could start, was never sent; the exec is never sent
        # again by the connection's own retries, which are 0 around it alone. On a read alone,
        # nothing was changed: Ansible's unreachable stands.
        answers = {"-p 9999 blacklistshow": [self.SHOWN], "-p 9999 blacklistadd d": [document()],
                   "-p 9999 blacklistadd e": [{"hang": 30, "output": json.dumps(document()) + "\n"}],
                   "-p 9999 blacklistadd f": [document()]}
        device = LostDevice(answers, lost=1, hung="-p 9999 blacklistadd e")
        module, _ = on_device(blacklist_action.ActionModule, answers, name=["d", "e", "f"])
        module._low_level_execute_command = device.execute  # pylint: disable=protected-access
        module._connection = device.connection  # pylint: disable=protected-access
        module._args["executable"] = device.executable  # pylint: disable=protected-access
        result = module.outcome()
        for shell in device.shells:
            shell.wait(timeout=30)
        self.assertTrue(result["failed"])
        self.assertEqual((result["commands"], result["uncertain"]), (["blacklistadd d"], ["blacklistadd e"]))
        self.assertTrue(result["msg"].startswith("the connection to the device failed while it ran blacklistadd d, "
                                                 "blacklistadd e, blacklistadd f (Failed to connect"), result["msg"])
        self.assertIn("blacklistadd f not sent; as the device's record of the exec says", result["msg"])
        self.assertEqual(device.commands(), ["-p 9999 blacklistshow", "-p 9999 blacklistadd d",
                                             "-p 9999 blacklistadd e"])
        self.assertEqual(device.retries, [3, 0, 3])
        self.assertEqual(device.connection.options["reconnection_retries"], 3)
        device = LostDevice({"-p 9999 blacklistshow": [{"hang": 0.1, "output": json.dumps(self.SHOWN) + "\n"}]},
                            lost=0, hung="-p 9999 blacklistshow")
        module, _ = on_device(blacklist_action.ActionModule, {}, name=["d"])
        module._low_level_execute_command = device.execute  # pylint: disable=protected-access
        module._args["executable"] = device.executable  # pylint: disable=protected-access
        with self.assertRaises(AnsibleConnectionFailure):
            module.outcome()
        for shell in device.shells:
            shell.wait(timeout=30)

    def test_the_record_of_an_exec(self):
        # What the record says of each run: ended with its status, started (it may still run),
        # never started (its shell is gone), or unknown (no record, or a shell still running).
        cases = [
            ("pid 7\nstart 0\nend 0 0\nstart 1\n", [("ended", 0), "started", "never"]),
            ("pid 7\nstart 0\nend 0 4\n", [("ended", 4), "never", "never"]),
            ("veycall-record: running\npid 7\nstart 0\nend 0 0\n", [("ended", 0), "unknown", "unknown"]),
            ("veycall-record: none\n", ["unknown"] * 3),
            ("", ["unknown"] * 3),
        ]
        for output, fates in cases:
            with self.subTest(output=output):
                record = batch.read_record(output)
                self.assertEqual([record.fate(index) for index in range(3)], fates)

    def test_a_judged_run_stops_the_batch_for_its_judgement(self):
        # Check mode: info's 404 for a package that a refresh may bring is a warning, and the
        # next info goes in the exec after it; an upgrade under way ignores get_detail's refusal
        # and the result's rc is get_status's.
        missing = document(3, "other-status", 404)
        module, device = on_device(
            package_action.ActionModule,
            {"-p 9999 list": [self.LIST], "-p 9999 info a": [missing],
             "-p 9999 info b": [document(body={"package": {"available": "1.0", "blacklisted": False}})]},
            check_mode=True, name=["a", "b"], state="started", update_cache=True)
        result = module.outcome()
        self.assertFalse(result.get("failed"), result)
        self.assertEqual(device.ran, [["-p 9999 list"], ["-p 9999 info a"], ["-p 9999 info b"]])
        self.assertEqual(len(result["warnings"]), 1)
        busy = document(body={"status": "upgrading", "packages": []})
        module, device = on_device(upgrade_action.ActionModule,
                                   {"-u -p 8899 get_status": [busy], "-u -p 8899 get_detail": [missing]},
                                   name=["kernel"])
        result = module.outcome()
        self.assertFalse(result.get("failed"), result)
        self.assertTrue(result["under_way"])
        self.assertEqual((result["rc"], result["status"]), (0, 200))
        self.assertEqual(len(device.execs), 1)


class WhatAReplyMayNotSay(unittest.TestCase):
    def test_doubles_times_and_control_characters(self):
        # A member or a package named twice, and a time out of its range, fail cleanly; a diff
        # shows a service's text with its control characters escaped.
        doubled = '{"exit_status":0,"finding":"healthy","exit_status":3,"body":null}\n'
        with self.assertRaises(base.VeycallFailure) as failed:
            base.read_document(doubled, 0)
        self.assertIn('the member "exit_status" stands twice in one object', failed.exception.msg)
        twice = {"packages": [{"name": "p", "version": "1", "state": "running"},
                              {"name": "p", "version": "2", "state": "stopped"}]}
        for read in (replies.installed_packages, lambda body: replies.upgrade_detail(
                {"packages": [dict(package, latest="3") for package in body["packages"]]})):
            with self.assertRaises(base.VeycallFailure) as failed:
                read(twice)
            self.assertIn('names the package "p" twice', failed.exception.msg)
        for hour, minute in ((99, 0), (-7, 0), (3, 60)):
            with self.assertRaises(base.VeycallFailure) as failed:
                replies.upgrade_time({"hour": hour, "minute": minute})
            self.assertIn("which is no", failed.exception.msg)
        self.assertEqual(replies.printable("\x1b[5mx\nfake-row ok\x07"), "\\u001b[5mx\\nfake-row ok\\u0007")


class IpkControl(unittest.TestCase):
    def test_the_control_file_decides(self):
        # Both layouts that opkg reads; a name that says another package, version or architecture
        # than the control file is refused, naming the name to give it.
        work = tempfile.mkdtemp()
        for layout in ("tar", "ar"):
            path = os.path.join(work, "plugin-hello_1.0.0_all.ipk")
            make_ipk(path, "plugin-hello", "1.0.0", "all", layout)
            with self.subTest(layout=layout):
                self.assertEqual(ipk.ipk_control(path), ("plugin-hello", "1.0.0", "all"))
                self.assertEqual(ipk.ipk_source(path, "plugin-hello_1.0.0_all.ipk"), ("plugin-hello", "1.0.0"))
                for name in ("plugin-hello_1.2.0-r1_all.ipk", "plugin-other_1.0.0_all.ipk",
                             "plugin-hello_1.0.0_arm.ipk"):
                    with self.assertRaises(base.VeycallFailure) as failed:
                        ipk.ipk_source(path, name)
                    self.assertIn("holds plugin-hello 1.0.0 for all (its control file), but its name says otherwise: "
                                  "name it plugin-hello_1.0.0_all.ipk", failed.exception.msg)
        for content, why in ((b"random bytes", "neither an ar archive nor gzip'd"),
                             (b"!<arch>\n", "no control.tar.gz in its ar archive"),
                             (b"\x1f\x8b\x08\x00broken", "")):
            with self.subTest(content=content):
                path = os.path.join(work, "broken_1.0_all.ipk")
                with open(path, "wb") as out:
                    out.write(content)
                with self.assertRaises(base.VeycallFailure) as failed:
                    ipk.ipk_control(path)
                self.assertIn("is not an ipk that opkg reads (%s" % why, failed.exception.msg)


class UpgradeSteps(unittest.TestCase):
    DETAIL = {"kernel": {"version": "5.10.0", "latest": "5.10.1"}, "rootfs": {"version": "2.3.1", "latest": "2.3.1"}}

    def test_by_name_and_from_a_file(self):
        cases = [
            (["kernel", "rootfs"], None, [("install", "kernel")],
             {"kernel": ("5.10.0", "5.10.1"), "rootfs": ("2.3.1", "2.3.1")}),
            (["rootfs", "rootfs"], None, [], {"rootfs": ("2.3.1", "2.3.1")}),
            (None, ("rootfs", "2.3.1"), [], {"rootfs": ("2.3.1", "2.3.1")}),
            (None, ("rootfs", "2.4.0"), [("install_local", "/f")], {"rootfs": ("2.3.1", "2.4.0")}),
            (None, ("boot", "1.0"), [("install_local", "/f")], {"boot": (None, "1.0")}),
        ]
        for names, from_file, steps, versions in cases:
            with self.subTest(names=names, from_file=from_file):
                self.assertEqual(upgrade_action.upgrade_steps(self.DETAIL, names, from_file, "/f"), (steps, versions))

    def test_a_name_the_service_does_not_list(self):
        with self.assertRaises(base.VeycallFailure) as refused:
            upgrade_action.upgrade_steps(self.DETAIL, ["kernel", "boot"], None, None)
        self.assertEqual(refused.exception.msg,
                         "boot: the upgrade service has no such package (get_detail does not list it)")


class Client(unittest.TestCase):
    """What the device's check says, the checksum of the kind it can make, and the version read
    out of a file without running it."""

    def test_the_check_in_a_shell(self):
        # The device's shell, with the tools it may have: the check names the same checksum.
        with tempfile.TemporaryDirectory() as where:
            path = os.path.join(where, "it's veycall")
            with open(path, "w") as script:
                script.write("#!/bin/sh\necho veycall 9.8.7\n")
            os.chmod(path, 0o755)
            output = subprocess.run(["sh", "-c", client_action.check_command(path)], capture_output=True, text=True,
                                    check=True).stdout
            state = client_action.parse_check(output)
            self.assertEqual(state["kind"], "sha256")
            self.assertEqual(state["digest"], transfer.local_checksum(path, "sha256"))
            self.assertEqual(state["version"], "veycall 9.8.7")
            missing = client_action.parse_check(subprocess.run(
                ["sh", "-c", client_action.check_command(path + ".gone")], capture_output=True, text=True,
                check=True).stdout)
            self.assertEqual(missing["kind"], client_action.ABSENT)
            # A symbolic link is named with its target; a directory is one, and has no checksum.
            link = os.path.join(where, "link")
            os.symlink(path, link)
            linked = client_action.parse_check(subprocess.run(
                ["sh", "-c", client_action.check_command(link)], capture_output=True, text=True, check=True).stdout)
            self.assertEqual((linked["link"], linked["digest"]), (path, state["digest"]))
            directory = client_action.parse_check(subprocess.run(
                ["sh", "-c", client_action.check_command(where)], capture_output=True, text=True, check=True).stdout)
            self.assertEqual((directory["kind"], directory["digest"], directory["link"]),
                             (client_action.DIRECTORY, None, None))

    def test_reading_the_check(self):
        cases = [
            ("sha256", "veycall-checksum: sha256 abc\nveycall-version: veycall 0.5.0\n",
             {"kind": "sha256", "digest": "abc", "version": "veycall 0.5.0", "opkg": [], "link": None}),
            ("a terminal's CR LF and a prompt", "Password: \r\nveycall-checksum: md5 def\r\nveycall-version: \r\n",
             {"kind": "md5", "digest": "def", "version": None, "opkg": [], "link": None}),
            ("the size, and opkg's package", "veycall-checksum: size 123\nveycall-version: x\nveycall-opkg: veycall\n",
             {"kind": "size", "digest": "123", "version": "x", "opkg": ["veycall"], "link": None}),
            ("absent", "veycall-checksum: absent\n",
             {"kind": "absent", "digest": None, "version": None, "opkg": [], "link": None}),
            ("a link", "veycall-link: /opt/veycall\nveycall-checksum: sha256 abc\nveycall-version: v\n",
             {"kind": "sha256", "digest": "abc", "version": "v", "opkg": [], "link": "/opt/veycall"}),
        ]
        for name, output, state in cases:
            with self.subTest(name):
                self.assertEqual(client_action.parse_check(output), state)
        self.assertIsNone(client_action.parse_check("sh: syntax error\n"))

    def test_checksum_of_each_kind(self):
        # What busybox's md5sum and sha256sum print for the 7 bytes "veycall", and their count.
        with tempfile.NamedTemporaryFile() as data:
            data.write(b"veycall")
            data.flush()
            for kind, command in (("size", "wc -c < %s"), ("md5", "md5sum < %s"), ("sha256", "sha256sum < %s")):
                with self.subTest(kind):
                    printed = subprocess.run(["sh", "-c", command % data.name], capture_output=True, text=True,
                                             check=True).stdout.split()[0]
                    self.assertEqual(transfer.local_checksum(data.name, kind), printed)

    def test_a_failed_transfer_leaves_no_temporary_file(self):
        # The transfer fails: the temporary name is removed, nothing is moved, and msg says why.
        for become in (False, True):
            with self.subTest(become=become):
                module = action(client_action.ActionModule)
                module._play_context = SimpleNamespace(become=become)  # pylint: disable=protected-access
                sent = []

                def execute(command, sudoable=False, executable=False):
                    del executable
                    sent.append((command, sudoable))
                    return {"rc": 0, "stdout": "1000\n/home/device\n" if command.startswith("id -u") else "",
                            "stderr": ""}

                def put_file(src, to):
                    sent.append(("put", src, to))
                    raise OSError("connection lost")

                module._low_level_execute_command = execute  # pylint: disable=protected-access
                module._connection = SimpleNamespace(put_file=put_file)  # pylint: disable=protected-access
                with self.assertRaises(base.VeycallFailure) as failed:
                    module._put_veycall("/build/veycall", "/usr/bin/veycall")  # pylint: disable=protected-access
                self.assertIn("the copy of /build/veycall to the device failed: connection lost", failed.exception.msg)
                put = next(step for step in sent if step[0] == "put")
                staged = put[2]
                self.assertTrue(staged.startswith("/home/device/.veycall-" if become else "/usr/bin/.veycall-"), staged)
                self.assertEqual(sent[-1], ("rm -f %s" % staged, False))
                self.assertFalse(any("mv " in step[0] for step in sent), sent)

    def test_the_copy_goes_to_a_temporary_name_beside_it(self):
        # The file goes to a temporary name of the collection's own in the destination's directory
        # (under become, the login user's home first, unless that user is root), and is renamed
        # into place; the temporary names are removed whatever happens.
        for become, user in ((False, None), (True, "1000"), (True, "0")):
            with self.subTest(become=become, user=user):
                module = action(client_action.ActionModule)
                module._play_context = SimpleNamespace(become=become)  # pylint: disable=protected-access
                sent = []
                checked = "veycall-checksum: sha256 ab12\r\nveycall-version: veycall 0.6.0\r\n"
                module._low_level_execute_command = lambda command, sudoable=False, executable=False: (  # noqa: E731
                    sent.append((command, sudoable))
                    or {"rc": 0, "stdout": "%s\r\n/home/device\r\n" % user if command.startswith("id -u") else checked,
                        "stderr": ""})
                module._connection = SimpleNamespace(put_file=lambda src, to: sent.append(("put", to)))
                # The check after the move is in the move's own exec.
                after = module._put_veycall("/build/veycall", "/usr/bin/veycall")  # pylint: disable=protected-access
                self.assertEqual((after["digest"], after["version"]), ("ab12", "veycall 0.6.0"))
                staged = next(step[1] for step in sent if step[0] == "put")
                command, sudoable = sent[-1]
                temporary = re.search(r"mv -f (\S+) ", command).group(1)
                self.assertRegex(temporary, r"^/usr/bin/\.veycall-[0-9a-f]{16}\.tmp$")
                self.assertIn("mv -f %s /usr/bin/veycall" % temporary, command)
                self.assertTrue(command.endswith(client_action.check_command("/usr/bin/veycall")), command)
                self.assertEqual(sudoable, become)
                self.assertEqual(len(sent), 3 if become else 2)
                if user == "1000":
                    self.assertRegex(staged, r"^/home/device/\.veycall-[0-9a-f]{16}\.tmp$")
                    self.assertTrue(command.startswith("cp %s %s && " % (staged, temporary)), command)
                    self.assertIn("rm -f %s %s" % (temporary, staged), command)
                else:
                    self.assertEqual(staged, temporary)

    def test_no_outside_text_in_a_path_that_a_shell_reads(self):
        # Whatever src's name or executable holds, the path handed to the connection's file
        # transfer (which may write it with dd of=PATH, unquoted) is the collection's own.
        hostile = ["$(touch${IFS}PWNED1)_1.0_all.ipk", "`touch PWNED2`_1.0_all.ipk", "a;touch PWNED3_1.0_all.ipk",
                   "it's_1.0_all.ipk", "back\\slash_1.0_all.ipk", "x" * 240 + "_1.0_all.ipk"]
        for name in hostile:
            with self.subTest(name=name):
                module = action(client_action.ActionModule)
                module._play_context = SimpleNamespace(become=False)  # pylint: disable=protected-access
                sent = []
                module._low_level_execute_command = lambda command, sudoable=False, executable=False: (  # noqa: E731
                    sent.append(command) or {"rc": 0, "stdout": "", "stderr": ""})
                module._connection = SimpleNamespace(put_file=lambda src, to: sent.append(("put", to)))
                module._put("/build/file", "/tmp/" + name, "0644", "true")  # pylint: disable=protected-access
                staged = next(step[1] for step in sent if isinstance(step, tuple))
                self.assertRegex(staged, r"^/tmp/\.veycall-[0-9a-f]{16}\.tmp$")
                self.assertIn("mv -f %s %s" % (staged, shlex.quote("/tmp/" + name)), sent[-1])

    def test_src_refused_before_anything_is_sent(self):
        # A dest_dir with characters that a shell reads, and src where veycall runs on the
        # controller (the local connection), are refused before any exec.
        cases = [(directory, "ssh", "dest_dir") for directory in
                 ("/tmp/$(touch PWNED)", "/tmp/a b", "/tmp/`x`", "/tmp/semi;colon", "/tmp/../etc", "tmp")]
        cases.append(("/tmp", "ansible.builtin.local", "this task's connection is local"))
        for directory, transport, said in cases:
            with self.subTest(directory=directory, transport=transport):
                module, device = on_device(package_action.ActionModule, {}, src="/build/plugin-a_1.0_all.ipk",
                                           dest_dir=directory)
                module._connection = SimpleNamespace(transport=transport)  # pylint: disable=protected-access
                result = module.outcome()
                self.assertTrue(result["failed"])
                self.assertIn(said, result["msg"])
                self.assertEqual(device.execs, [])

    def test_the_version_in_a_file(self):
        cases = [
            (b"\x7fELF...\x00/upgSvr/reloadZlog\x000.5.0\x00Usage: veycall", "veycall 0.5.0"),
            (b"no version here", None),
            (b"\x000.5.0\x00 and \x001.2.3\x00", None),
            (b"\x000.5.0\x00 twice \x000.5.0\x00", "veycall 0.5.0"),
        ]
        for data, version in cases:
            with self.subTest(data=data):
                self.assertEqual(client_action.file_version(data), version)


class CallWords(unittest.TestCase):
    def test_the_words_are_the_programs(self):
        # The program's own tables, as the command_words helper prints them.
        printed = subprocess.run([os.environ["VEYCALL_COMMAND_WORDS"]], capture_output=True, text=True,
                                 check=True).stdout
        tables = dict(line.split(": ", 1) for line in printed.splitlines() if not line.startswith("options:"))
        for service in ("veyipk", "upgrade"):
            with self.subTest(service):
                self.assertEqual(list(call_action.WORDS[service]), tables[service].split())

    def test_checked_before_sending(self):
        cases = [
            ("veyipk", "list", None, None),
            ("veyipk", "install", "p", None),
            ("upgrade", "set_time", "{}", None),
            ("veyipk", "get_time", None, "get_time is not a command word of the veyipk service"),
            ("upgrade", "list", None, "list is not a command word of the upgrade service"),
            ("veyipk", "install", None, "install takes an argument"),
            ("upgrade", "trigger_timer", "x", "trigger_timer takes no argument"),
        ]
        for service, word, argument, problem in cases:
            with self.subTest(word=word, service=service):
                said = call_action.word_problem(service, word, argument)
                self.assertEqual(said if said is None else said[:len(problem)], problem)

    def test_only_the_reads_and_refreshes_are_no_change(self):
        unchanged = sorted(word for service in call_action.WORDS.values() for word, row in service.items()
                           if row[1] != "change")
        self.assertEqual(unchanged, ["blacklistshow", "get_detail", "get_status", "get_time", "info", "list",
                                     "probe_server", "update"])


if __name__ == "__main__":
    unittest.main()
