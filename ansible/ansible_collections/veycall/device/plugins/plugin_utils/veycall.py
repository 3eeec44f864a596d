# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""The base of every module of the collection: an action plugin that runs veycall --json on the
managed host through the task's connection, as the raw module runs a command (no Python is needed
there), reads the document of each run, retries status 2, and fails with the cause."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import shlex
import time

from ansible.plugins.action import ActionBase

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

MAY_HAVE_BEEN_CARRIED_OUT = (
    "the request went out but no complete reply came: it may have been carried out; "
    "look before trying again"
)


class VeycallFailure(Exception):
    """Ends the task as failed, with msg naming the cause."""

    def __init__(self, msg):
        super().__init__(msg)
        self.msg = msg


def read_document(output):
    """The document of one run in its output (standard output, which a terminal merges with
    standard error and ends with CR LF under become), or None: the first JSON object that begins
    a line and has a finding."""
    text = output.replace("\r\n", "\n")
    decoder = json.JSONDecoder()
    start = 0
    while start < len(text):
        if text.startswith("{", start):
            try:
                document, _ = decoder.raw_decode(text, start)
            except ValueError:
                document = None
            if isinstance(document, dict) and ("finding" in document or "services" in document):
                return document
        start = text.find("\n", start)
        if start < 0:
            break
        start += 1
    return None


def service_message(document):
    """The service's own words in a reply body ({"msg": ...}), or None."""
    body = document.get("body")
    if isinstance(body, dict) and isinstance(body.get("msg"), str):
        return body["msg"]
    return None


class VeycallAction(ActionBase):
    """Runs one module: OPTIONS are its own options beside the common ones; manage() does its
    work with veycall() and returns what the result says besides the runs."""

    TRANSFERS_FILES = False
    _requires_connection = True
    OPTIONS = {}

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self._args = {}
        self._runs = []  # the document of every run, in order
        self._last = None  # the exit status and HTTP status of the run that decided the result

    @classmethod
    def taken_options(cls):
        """The options that the module takes, its own and the common ones."""
        options = dict(COMMON_OPTIONS)
        options.update(cls.OPTIONS)
        return options

    def run(self, tmp=None, task_vars=None):
        result = super().run(tmp, task_vars)
        del tmp
        _, self._args = self.validate_argument_spec(argument_spec=self.taken_options())
        self._runs = []
        self._last = None
        try:
            result.update(self.manage(self._args))
        except VeycallFailure as failure:
            result.update(failed=True, msg=failure.msg)
        result["runs"] = self._runs
        if self._last is not None:
            result["rc"], result["status"] = self._last
        return result

    def manage(self, args):
        """The module's work; returns the result's members."""
        raise NotImplementedError

    def command_line(self, word, argument=None, upgrade=False, doctor=False):
        """The command that runs veycall for word (or --doctor) on the host, every part quoted."""
        args = self._args
        parts = [args["executable"], "--json"]
        if args["address"]:
            parts += ["-a", args["address"]]
        if upgrade:
            parts.append("-u")
        parts += ["-p", str(args["upgrade_port"] if upgrade else args["port"])]
        if args["max_time"] is not None:
            parts += ["--max-time", "%g" % args["max_time"]]
        if args["device_clock"]:
            parts.append("--device-clock")
        parts.append("--doctor" if doctor else word)
        if argument is not None:
            parts.append(argument)
        return " ".join(shlex.quote(part) for part in parts)

    def veycall(self, word, argument=None, upgrade=False, doctor=False):
        """Runs veycall --json once, and again while it says status 2 (the request did not go out
        whole and no reply came, so it is safe), up to retries more times; returns the document
        of the last run, after failing on a host without veycall or with one too old."""
        command = self.command_line(word, argument, upgrade, doctor)
        # A terminal only under become: without one, standard error stays apart.
        sudoable = bool(self._play_context.become)
        for attempt in range(self._args["retries"] + 1):
            if attempt:
                self._display.display(
                    "RETRYING %s: veycall status 2, %d left" % (word, self._args["retries"] - attempt + 1)
                )
                time.sleep(self._args["delay"])
            output = self._low_level_execute_command(command, sudoable=sudoable, executable=False)
            rc = output["rc"]
            document = read_document(output["stdout"])
            if document is None:
                self._runs.append({"rc": rc, "stdout": output["stdout"], "stderr": output["stderr"]})
            else:
                self._runs.append(document)
            self._last = (rc, document.get("status") if document else None)
            if document is None:
                self._no_document(rc, output)
            if rc != 2:
                break
        return document

    def _no_document(self, rc, output):
        said = (output["stdout"] + output["stderr"]).strip()
        if rc == 127:
            raise VeycallFailure("veycall was not found on the host at %s (status 127)" % self._args["executable"])
        if rc == 1 and "argument format error" in said:
            raise VeycallFailure(
                "veycall at %s is older than %s, the lowest version this collection needs (it does not "
                "take --json with a command): %s" % (self._args["executable"], LOWEST_VERSION, said.splitlines()[0])
            )
        raise VeycallFailure("veycall wrote no document (status %d): %s" % (rc, said[:500]))

    def check(self, document, what):
        """Fails unless the run that wrote document was done (status 0), with the cause."""
        if document["exit_status"] == 0:
            return
        if document["exit_status"] == 4:
            raise VeycallFailure("%s: %s (%s)" % (what, MAY_HAVE_BEEN_CARRIED_OUT, document["finding"]))
        msg = "%s: %s" % (what, document["finding"])
        if document.get("status") is not None:
            msg += " (HTTP %d)" % document["status"]
        said = service_message(document)
        if said:
            msg += ": %s" % said
        elif document.get("lines"):
            msg += ": %s" % document["lines"][0]
        raise VeycallFailure(msg)

    def read(self, word, argument=None, upgrade=False):
        """Runs a command that changes nothing, which check mode runs too; its document."""
        document = self.veycall(word, argument, upgrade)
        self.check(document, word)
        return document

    def change(self, word, argument=None, upgrade=False):
        """Runs a command that changes something, unless in check mode."""
        if self._task.check_mode:
            return
        document = self.veycall(word, argument, upgrade)
        self.check(document, word if argument is None else "%s %s" % (word, argument))

    def diff(self, before, after):
        """The result's diff in diff mode: before and after as text."""
        if not self._task.diff:
            return {}
        return {"diff": {"before": before, "after": after}}
