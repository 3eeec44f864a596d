# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""The base of every module of the collection: an action plugin that runs veycall --json on the
managed host through the task's connection, as the raw module runs a command (no Python is needed
there), reads the document of each run, retries status 2, and fails with the cause."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import contextlib
import json
import shlex
import time

from ansible_collections.veycall.device.plugins.plugin_utils import batch
from ansible_collections.veycall.device.plugins.plugin_utils import statuses
from ansible_collections.veycall.device.plugins.plugin_utils.failure import VeycallFailure, VeycallNotThereYet
from ansible_collections.veycall.device.plugins.plugin_utils.replies import service_message
from ansible.errors import AnsibleConnectionFailure, AnsibleError
from ansible.plugins.action import ActionBase

__all__ = ["COMMON_OPTIONS", "JUDGED", "JUDGED_GOES_ON", "Run", "VeycallAction", "VeycallFailure", "shortened"]

# The lowest veycall that takes --json with a command.
LOWEST_VERSION = "0.4.0"

# Options that every module takes, as the module documentation's fragment lists them.
COMMON_OPTIONS = dict(
    executable=dict(type="str", default="veycall"),
    address=dict(type="str"),
    port=dict(type="int", default=9999),
    upgrade_port=dict(type="int", default=8899),
    max_time=dict(type="float"),
    device_clock=dict(type="bool", default=False),
    retries=dict(type="int", default=0),
    delay=dict(type="float", default=5.0),
)

# What --max-time takes, in seconds.
MAX_TIME_RANGE = (0.001, 2592000)

MAY_HAVE_BEEN_CARRIED_OUT = (
    "the request went out but no complete reply came: it may have been carried out; "
    "look before trying again"
)
NO_COMPLETE_REPLY = "no complete reply"


# How long a text from outside (a device's output, a connection's error) may be in a msg.
SAID_LENGTH = 500


def shortened(text, length=SAID_LENGTH):
    """text on one line and at most about length characters: its middle cut out with a mark where
    it is longer, so that both its start and its end (where a cause is said) stay."""
    text = " ".join(str(text).split())
    if len(text) <= length:
        return text
    half = (length - 7) // 2
    return "%s [...] %s" % (text[:half], text[-half:])


def seconds_text(seconds):
    """A number of seconds as veycall reads it: digits, and a fraction of at most nine digits
    when there is one (no exponent, which veycall refuses)."""
    text = "%.9f" % seconds
    return text.rstrip("0").rstrip(".") if "." in text else text


def argument_problem(args):
    """What is wrong with the common options beyond their types, or None."""
    if args["retries"] < 0:
        return "retries must be 0 or more, not %d" % args["retries"]
    if args["delay"] < 0:
        return "delay must be 0 or more seconds, not %s" % args["delay"]
    low, high = MAX_TIME_RANGE
    if args["max_time"] is not None and not low <= args["max_time"] <= high:
        return "max_time must be from %s to %s seconds, not %s" % (low, high, args["max_time"])
    return None


def run_summary(word, argument, rc, document):
    """What runs says of one veycall run: the command, its exit status, finding and HTTP status."""
    command = word if argument is None else "%s %s" % (word, argument)
    if document is None:
        return {"command": command, "exit_status": rc, "finding": None, "status": None}
    if "services" in document:
        # The set-up check's: the run's status, and the first finding that is not healthy.
        findings = [service.get("finding") for service in document["services"] if isinstance(service, dict)]
        finding = next((found for found in findings if found != "healthy"), "healthy" if findings else None)
        return {"command": command, "exit_status": rc, "finding": finding, "status": None}
    return {
        "command": command,
        "exit_status": document.get("exit_status"),
        "finding": document.get("finding"),
        "status": document.get("status"),
    }


def skew_phrase(words):
    """A clock skew in veycall's own words, as a sentence puts it before the other clock (a
    document's clock_skew: "2 h 1 min ahead of", "7 s behind"); "off from" where veycall gave none
    (an older one)."""
    if isinstance(words, str) and (words.endswith(" ahead of") or words.endswith(" behind")):
        return words
    return "off from"


# The deepest nesting of a document that a task reads: far below the depth from which Ansible's
# handling of a result fails with a traceback (a reply about 325 deep in call's document, on
# ansible-core 2.14), and far above any reply the services give.
MAX_DEPTH = 100
TOO_DEEP = "veycall's document holds a reply nested too deep (more than %d levels) for this collection" % MAX_DEPTH


def depth_of(value):
    """How deep value nests (1 for a scalar), counted without recursion."""
    deepest, stack = 0, [(value, 1)]
    while stack:
        item, depth = stack.pop()
        deepest = max(deepest, depth)
        if isinstance(item, dict):
            stack.extend((child, depth + 1) for child in item.values())
        elif isinstance(item, list):
            stack.extend((child, depth + 1) for child in item)
    return deepest


def _document_problem(document):
    """What a document lacks of what the collection reads, or None: a command's exit_status and
    body; each service of the set-up check's, its finding, and where it is not healthy its
    service, exit_status and lines."""
    if "services" not in document:
        if not isinstance(document.get("exit_status"), int) or "body" not in document:
            return "a command's needs an integer exit_status and a body"
        return None
    services = document["services"]
    if not isinstance(services, list) or not all(isinstance(service, dict) for service in services):
        return "the set-up check's services are not a list of objects"
    for service in services:
        if not isinstance(service.get("finding"), str):
            return "a service of the set-up check has no finding"
        if service["finding"] != "healthy" and not (
                isinstance(service.get("service"), str) and isinstance(service.get("exit_status"), int)
                and isinstance(service.get("lines"), list)):
            return "a service that is not healthy needs its service, exit_status and lines"
    return None


class DuplicateMember(ValueError):
    """A JSON object that names a member twice: which one it is meant to be, no reader can tell."""


def _without_duplicates(pairs):
    """An object from its pairs, where no member is named twice."""
    found = dict(pairs)
    if len(found) != len(pairs):
        names = [pair[0] for pair in pairs]
        raise DuplicateMember("the member %s stands twice in one object" % json.dumps(
            next(name for name in names if names.count(name) > 1)))
    return found


def read_document(output, rc=None):
    """The document of one run in its part of the output (its standard output and standard error,
    which a terminal ends with CR LF under become): the part, blanks and the line break that ends
    it aside, must be exactly one JSON document, a command's (an object with exit_status) or the
    set-up check's (with services), veycall's one line; or it holds no line that opens a JSON text,
    and there is no document (None: veycall was not found, or refused its command line). Anything
    else fails, naming what was found, and so does a command's document whose exit_status is not
    rc, the run's own status (when given), and one nested deeper than MAX_DEPTH."""
    text = output.replace("\r\n", "\n").strip()
    if not any(line.lstrip().startswith(("{", "[")) for line in text.split("\n")):
        return None
    try:
        document = json.loads(text, object_pairs_hook=_without_duplicates)
    except RecursionError:
        raise VeycallFailure(TOO_DEEP) from None
    except ValueError as error:
        raise VeycallFailure("veycall's output is not one JSON document (%s): %s" % (error, shortened(text))) from None
    if not isinstance(document, dict) or not ("exit_status" in document or "services" in document):
        raise VeycallFailure("veycall's output is JSON but not a document of veycall's: %s" % shortened(text))
    if depth_of(document) > MAX_DEPTH:
        raise VeycallFailure(TOO_DEEP)
    shape_problem = _document_problem(document)
    if shape_problem:
        raise VeycallFailure("veycall's document is not of the shape this collection reads: %s" % shape_problem)
    if rc is not None and "services" not in document and document["exit_status"] != rc:
        raise VeycallFailure("veycall's document says exit status %d where its run ended with status %d"
                             % (document["exit_status"], rc))
    return document


class Record:  # pylint: disable=too-few-public-methods
    """What one task did, for its result."""

    def __init__(self):
        self.runs = []  # each veycall run, as run_summary says it
        self.last = None  # the exit status and HTTP status of the run that decided the result
        self.carried = []  # the commands that change something and were carried out
        self.uncertain = []  # a command that may have been carried out (status 4)
        self.warnings = []

    def failed(self, msg):
        """The result's members for a task that failed: what it carried out as well as why."""
        result = {"failed": True, "msg": msg, "changed": bool(self.carried or self.uncertain),
                  "commands": list(self.carried)}
        if self.uncertain:
            result["uncertain"] = list(self.uncertain)
        return result


# How a run's status is taken: a read or a change that is not done fails the task; a judged read
# is the module's to judge, and the runs after it wait for the judgement, or go on whatever it is.
READ, CHANGE, JUDGED, JUDGED_GOES_ON = "read", "change", "judged", "judged, goes on"


class Run:  # pylint: disable=too-few-public-methods,too-many-instance-attributes
    """One veycall run that a task asks for, queued until the exec that sends it: its command
    (word "--doctor": the set-up check, of the port's service, or with upgrade None of both
    services at their default ports), how its status is taken (how), and once done its
    document."""

    def __init__(self, word, argument=None, upgrade=False, how=READ, shell=None):  # pylint: disable=too-many-arguments
        self.word, self.argument, self.upgrade = word, argument, upgrade
        self.how = how
        self.attempts = 0
        self.document = None
        self.before = None  # the record's last before this run, for a run that does not decide
        # A step of the device's shell in place of veycall (it changes no package, and no status of
        # it stops the exec), and once run what it wrote.
        self.shell, self.output = shell, None

    @property
    def what(self):
        """The command, as runs and messages name it."""
        if self.shell is not None:
            return "a step of the device's shell"
        return self.word if self.argument is None else "%s %s" % (self.word, self.argument)

    @property
    def reads(self):
        """Whether it changes nothing (check mode sends it too)."""
        return self.how is not CHANGE

    @property
    def checked(self):
        """Whether a status other than 0 fails the task (else the module judges the run)."""
        return self.how in (READ, CHANGE)

    def again(self):
        """The statuses on which the run is tried again."""
        return statuses.TRIED_AGAIN_READ if self.reads else statuses.TRIED_AGAIN_CHANGE


# What comes after one run's output: the same run again, the next, or a stop of the queue.
_AGAIN, _NEXT, _STOP = "again", "next", "stop"


class VeycallAction(ActionBase):
    """Runs one module: OPTIONS are its own options beside the common ones; manage() does its
    work with ask(), read() and change(), which queue veycall runs, and settle(), which sends
    them, and returns what the result says besides the runs."""

    TRANSFERS_FILES = False
    _requires_connection = True
    OPTIONS = {}

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self._args = {}
        self._task_vars = {}
        self._host = None
        self._record = Record()
        self._queue = []

    @classmethod
    def taken_options(cls):
        """The options that the module takes, its own and the common ones."""
        options = dict(COMMON_OPTIONS)
        options.update(cls.OPTIONS)
        return options

    def run(self, tmp=None, task_vars=None):
        result = super().run(tmp, task_vars)
        del tmp
        self._args = self.validate_argument_spec(argument_spec=self.taken_options())[1]
        self._task_vars = task_vars or {}
        self._host = self._task_vars.get("inventory_hostname")
        result.update(self.outcome())
        return result

    def outcome(self):
        """What the task's result says besides Ansible's own members: the module's, or a
        failure's, and the runs."""
        result = {}
        self._record = Record()
        self._queue = []
        try:
            problem = argument_problem(self._args)
            if problem:
                raise VeycallFailure(problem)
            members = self.manage(self._args)
            # The changes still queued go in one more exec.
            self.settle()
            result.update(members)
        except (KeyError, TypeError, AttributeError, ValueError, IndexError) as error:
            # Documents and replies are checked as they are read: this is a fault of the module
            # itself, said as one, with what it had carried out.
            result.update(self._record.failed("a fault in the veycall.device.%s module (%s: %s); please report it"
                                              % (str(getattr(self._task, "action", "?")).rsplit(".", 1)[-1],
                                                 type(error).__name__, error)))
        except VeycallNotThereYet as absent:
            result.update(skipped=True, changed=False, msg=absent.msg)
            # Ansible shows no warning of a skipped result: said at once.
            self._display.warning("%s: %s" % (self._host, absent.msg))
            # No rc: Ansible takes a task with an rc other than 0 for failed.
            self._record.last = None
        except VeycallFailure as failure:
            # A task that changed a device and then failed says what it changed.
            result.update(self._record.failed(failure.msg))
        result["runs"] = self._record.runs
        if self._record.warnings:
            result["warnings"] = result.get("warnings", []) + self._record.warnings
        if self._record.last is not None:
            result["rc"], result["status"] = self._record.last
        return result

    def manage(self, args):
        """The module's work; returns the result's members."""
        raise NotImplementedError

    def command_line(self, word, argument=None, upgrade=False, doctor=False):
        """The command that runs veycall for word (or --doctor) on the host, every part quoted;
        with upgrade None, neither -u nor -p (the default ports)."""
        args = self._args
        parts = [args["executable"], "--json"]
        if args["address"]:
            parts += ["-a", args["address"]]
        if upgrade:
            parts.append("-u")
        if upgrade is not None:
            parts += ["-p", str(args["upgrade_port"] if upgrade else args["port"])]
        if args["max_time"] is not None:
            parts += ["--max-time", seconds_text(args["max_time"])]
        if args["device_clock"]:
            parts.append("--device-clock")
        parts.append("--doctor" if doctor else word)
        if argument is not None:
            parts.append(argument)
        return " ".join(shlex.quote(part) for part in parts)

    def settle(self):
        """Sends the queued runs, in order, in as few execs as their statuses allow: each exec
        holds every run queued, and its shell stops after a run whose status the task must see
        first (one to try again, one that fails the task, one that the module judges itself);
        the runs after it go in the next exec, after the delay for a try again. A run is tried
        again while it says status 2 (the request did not go out whole and no reply came, so it
        is safe), or for a command that only reads also 4, up to retries more times. Returns with
        the queue empty, or after a run that the module judges and whose status stops the rest
        (those stay queued)."""
        while self._queue:
            queued = list(self._queue)
            stops = [self._stops(run) for run in queued]
            ran, lost = self._exec(queued, stops)
            for index, (run, (rc, text)) in enumerate(zip(queued, ran)):
                try:
                    outcome = self._took(run, rc, text)
                except VeycallFailure:
                    # Its shell could not tell (a status 0 without a document): what ran after it is said too.
                    for later, (status, said) in zip(queued[index + 1:], ran[index + 1:]):
                        self._also_ran(later, status, said)
                    if lost:
                        self._lost(queued[len(ran):], len(ran), lost[1])
                    raise
                if outcome is _AGAIN:
                    break
                self._queue.pop(0)
                if outcome is _STOP:
                    return
                if batch.stopped(stop=stops[index], status=rc):
                    break
            if lost:
                said = self._lost(queued[len(ran):], len(ran), lost[1])
                raise VeycallFailure("%s: %s" % (lost[0], said))

    def _exec(self, queued, stops):
        """Runs the queued runs in one exec. Returns the (status, output) of each run that said
        its status, and lost: None, or for an exec that did not run to its end and holds a change
        (or comes after one), why, and the record of its runs on the device (a batch.Record), read
        over a new connection. An exec that holds only reads, and that its shell cut off, gives
        for the run cut off its own status and what it wrote after the last run."""
        # A terminal only under become: without one, standard error stays apart.
        sudoable = bool(self._play_context.become)
        holds_change = any(not run.reads for run in queued)
        mark = batch.new_mark()
        record = batch.record_path(mark) if holds_change else None
        line = batch.script([(self.run_line(run), stop) for run, stop in zip(queued, stops)], mark, record)
        try:
            with self._sent_once(holds_change):
                output = self._low_level_execute_command(line, sudoable=sudoable, executable=False)
        except AnsibleConnectionFailure as error:
            if not (holds_change or self._record.carried or self._record.uncertain):
                # Nothing was changed: Ansible says the host is unreachable.
                raise
            return [], ("the connection to the device failed while it ran %s (%s)"
                        % (", ".join(run.what for run in queued), shortened(error, 200)),
                        self._read_record(record, mark, sudoable))
        ran, rest = batch.split(output["stdout"], mark, len(queued))
        if len(ran) < len(queued) and not (ran and batch.stopped(stop=stops[len(ran) - 1], status=ran[-1][0])):
            if holds_change:
                said = (rest + " " + output["stderr"]).strip()
                return ran, ("the device's shell ended (status %d) before %s said its status%s"
                             % (output["rc"], queued[len(ran)].what, ": " + shortened(said, 200) if said else ""),
                             self._read_record(record, mark, sudoable))
            ran.append((output["rc"], rest + "\n" + output["stderr"]))
        return ran, None

    @contextlib.contextmanager
    def _sent_once(self, holds_change):
        """Around an exec that holds a change: no retry of the connection's own (the ssh
        connection's reconnection_retries, which it reads at every call), which would run the
        whole exec again after a connection that failed when part of it had run."""
        connection = getattr(self, "_connection", None)
        retries = None
        if holds_change and connection is not None:
            try:
                retries = connection.get_option("reconnection_retries")
            except (KeyError, AttributeError, AnsibleError):
                retries = None
        if retries:
            connection.set_option("reconnection_retries", 0)
        try:
            yield
        finally:
            if retries:
                connection.set_option("reconnection_retries", retries)

    def _read_record(self, record, mark, sudoable):
        """The record of an exec's runs, read (and removed) over a new connection; an empty one,
        which says nothing of any run, where there is none or it cannot be read."""
        if record is None:
            return batch.Record()
        try:
            output = self._low_level_execute_command(batch.record_reader(record, mark), sudoable=sudoable,
                                                     executable=False)
        except AnsibleError:
            return batch.Record()
        return batch.read_record(output["stdout"])

    def _lost(self, runs, first, record):
        """Records the runs of an exec that did not run to its end, from the first that said no
        status (index first of the exec), as its record says: each change carried out, not sent,
        refused, or that may have been carried out; returns that, in words."""
        said = {}
        for index, run in enumerate(runs, first):
            if run.shell is not None:
                continue
            fate = record.fate(index)
            status = fate[1] if isinstance(fate, tuple) else None
            self._record.runs.append(run_summary(run.word, run.argument, status, None))
            if run.reads:
                continue
            if status is not None:
                kind = statuses.fate(status)
            else:
                kind = statuses.NOT_SENT_FATE if fate == "never" else statuses.UNCERTAIN_FATE
            self._took_fate(run, kind)
            said.setdefault(kind, []).append(run.what)
        self._queue.clear()
        words = {statuses.DONE_FATE: "carried out", statuses.NOT_SENT_FATE: "not sent",
                 statuses.REFUSED_FATE: "refused",
                 statuses.UNCERTAIN_FATE: "may have been carried out (look before trying again)"}
        parts = ["%s %s" % (", ".join(commands), words[kind]) for kind, commands in said.items()]
        source = ("as the device's record of the exec says" if record.found
                  else "the device's record of the exec could not be read")
        return "%s; %s" % ("; ".join(parts) or "no change was in it", source)

    def run_line(self, run):
        """The command line of one run."""
        if run.shell is not None:
            return "{ %s; }" % run.shell
        return self.command_line(run.word, run.argument, run.upgrade, doctor=run.word == "--doctor")

    def _stops(self, run):
        """The statuses of run after which its exec runs nothing more."""
        if run.shell is not None:
            return ()
        if run.how is not JUDGED_GOES_ON:
            return True
        return run.again() if run.attempts < self._args["retries"] else ()

    def _took(self, run, rc, text):
        """Takes the output of one run: records it, fails on a run without a document and on a
        checked run that was not done, and says what comes next (_AGAIN, _NEXT or _STOP)."""
        if run.shell is not None:
            run.output = text
            return _NEXT
        run.before = self._record.last
        try:
            document = read_document(text, rc)
        except VeycallFailure:
            self._record.runs.append(run_summary(run.word, run.argument, rc, None))
            self._took_status(run, rc)
            raise
        self._record.runs.append(run_summary(run.word, run.argument, rc, document))
        self._record.last = (rc, document.get("status") if document else None)
        if document is None:
            self._took_status(run, rc)
            self._no_document(rc, text)
        self._display.vvv("veycall %s: %s" % (run.word, json.dumps(document)), host=self._host)
        if rc in run.again() and run.attempts < self._args["retries"]:
            run.attempts += 1
            self._display.display(
                "RETRYING %s on %s: veycall status %d, %d left"
                % (run.word, self._host, rc, self._args["retries"] - run.attempts + 1)
            )
            time.sleep(self._args["delay"])
            return _AGAIN
        run.document = document
        self._warn_of_clock(document)
        # The document's exit_status is the run's status: a change is taken by it before the check
        # can fail the task.
        self._took_status(run, rc)
        if run.checked:
            self.check(document, run.what, reads=run.reads)
        return _NEXT if rc == statuses.DONE or run.how is JUDGED_GOES_ON else _STOP

    def _also_ran(self, run, rc, text):
        """Records a run that its exec ran after the run that failed the task: a change that it
        carried out, or may have (a status other than 0 to 3), is said too."""
        if run.shell is not None:
            return
        try:
            document = read_document(text, rc)
        except VeycallFailure:
            document = None
        self._record.runs.append(run_summary(run.word, run.argument, rc, document))
        self._took_status(run, rc)

    def _took_status(self, run, rc):
        """Records a change by its run's status, as statuses.fate takes it."""
        if not run.reads:
            self._took_fate(run, statuses.fate(rc))

    def _took_fate(self, run, fate):
        """Records a change by what became of it: carried out, or one that may have been."""
        if fate == statuses.DONE_FATE:
            self._record.carried.append(run.what)
        elif fate == statuses.UNCERTAIN_FATE:
            self._record.uncertain.append(run.what)

    def _on_controller(self):
        """Whether veycall runs on the controller (the local connection) rather than on the device."""
        connection = getattr(self, "_connection", None)
        return str(getattr(connection, "transport", "")).rsplit(".", 1)[-1] == "local"

    def clocks(self, answer):
        """Which clock is off from which, by the skew that answer (a document, or a service of the
        set-up check's) says in veycall's words, and the clock that device_clock signs with:
        veycall on the controller signs with this machine's clock, against the device's; veycall
        on the device signs with the device's own, against the services' (which device_clock helps
        only where the two differ)."""
        phrase = skew_phrase(answer.get("clock_skew"))
        if self._on_controller():
            return "the device's clock is %s this machine's" % phrase, "the device's clock"
        return "the services' clock is %s the device's own" % phrase, "the services' clock"

    def clock_advice(self, answer):
        """What a refusal that the clocks explain says, once: which clock is off from which, and
        what device_clock does about it."""
        off, signs = self.clocks(answer)
        return "%s: until it is mended, the option device_clock: true signs the command with %s" % (off, signs)

    def _warn_of_clock(self, document):
        """Warns when the command was carried only by the resend of device_clock: a clock is off,
        and the resend hides it."""
        for answer in document.get("services") or [document]:
            resent = (answer.get("device_clock") or {}).get("resent") is True
            if resent and answer.get("exit_status") == statuses.DONE:
                off, signs = self.clocks(answer)
                self._record.warnings.append(
                    "%s: %s; device_clock carried the command, signed again with %s" % (self._host, off, signs))

    def _no_document(self, rc, text):
        said = text.strip()
        if rc == statuses.NOT_FOUND and self._task.check_mode:
            raise VeycallNotThereYet(
                "veycall is not at %s yet, so check mode cannot read what this task would do; once it is there "
                "(a client task puts it there), the task reads the device and changes what differs"
                % self._args["executable"])
        if rc == statuses.NOT_FOUND:
            raise VeycallFailure("veycall was not found on the host at %s (status %d)"
                                 % (self._args["executable"], statuses.NOT_FOUND))
        if rc == statuses.NOT_SENT and "argument format error" in said:
            raise VeycallFailure(
                "veycall at %s is older than %s, the lowest version this collection needs (it does not "
                "take --json with a command): %s" % (self._args["executable"], LOWEST_VERSION, said.splitlines()[0])
            )
        raise VeycallFailure("veycall wrote no document (status %d%s): %s" % (
            rc, ", a signal ended it" if rc > 128 or rc < 0 else "", shortened(said)))

    def check(self, document, what, reads=False):
        """Fails unless the run that wrote document was done (status 0), with the cause."""
        status = document.get("exit_status")
        if status == statuses.DONE:
            return
        if status is None or "finding" not in document:
            raise VeycallFailure("%s: veycall's document has no exit_status or finding" % what)
        if status == statuses.INCOMPLETE:
            if reads:
                raise VeycallFailure("%s: %s (%s)" % (what, NO_COMPLETE_REPLY, document["finding"]))
            raise VeycallFailure("%s: %s (%s)" % (what, MAY_HAVE_BEEN_CARRIED_OUT, document["finding"]))
        msg = "%s: %s" % (what, document["finding"])
        if document.get("status") is not None:
            msg += " (HTTP %d)" % document["status"]
        said = service_message(document)
        if said:
            msg += ": %s" % said
        elif document.get("lines"):
            msg += ": %s" % document["lines"][0]
        if document["finding"] == "refused-clock" and not self._args["device_clock"]:
            msg += "; %s" % self.clock_advice(document)
        raise VeycallFailure(msg)

    def ask(self, word, argument=None, upgrade=False, how=READ):
        """Queues a command that changes nothing, which check mode sends too: it goes with the
        next exec (settle). how JUDGED or JUDGED_GOES_ON: the module judges its status itself.
        Returns the Run, whose document settle() fills."""
        run = Run(word, argument, upgrade, how)
        self._queue.append(run)
        return run

    def shell_step(self, text):
        """Queues a step of the device's shell (text, every outside part of it quoted) that goes
        with the next exec, before the runs queued after it; returns the Run, whose output settle()
        fills. It rides in an exec that goes anyway: it never makes one of its own."""
        run = Run(None, shell=text)
        self._queue.append(run)
        return run

    def read(self, word, argument=None, upgrade=False):
        """Runs a command that changes nothing, in one exec with the runs queued before it; its
        document, once the run was done (status 0)."""
        run = self.ask(word, argument, upgrade)
        self.settle()
        return run.document

    def change(self, word, argument=None, upgrade=False):
        """Queues a command that changes something, unless in check mode (None then): it goes
        with the next exec, after the runs queued before it, and only once they are done. A
        command carried out is remembered, and one that may have been (status 4) too, so that a
        failure after it still says what changed. Returns the Run, whose document settle()
        fills."""
        if self._task.check_mode:
            return None
        run = Run(word, argument, upgrade, CHANGE)
        self._queue.append(run)
        return run

    def diff(self, before, after):
        """The result's diff in diff mode: before and after as text."""
        if not self._task.diff:
            return {}
        return {"diff": {"before": before, "after": after}}
