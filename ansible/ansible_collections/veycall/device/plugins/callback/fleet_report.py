# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""veycall.device.fleet_report: a report of every device at the end of a run."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

from ansible.plugins.callback import CallbackBase

DOCUMENTATION = r"""
name: fleet_report
type: aggregate
short_description: A report of every device at the end of a run
description:
  - At the end of a run, one table of every device that the run touched, failed and unreachable
    ones too - its outcome and the cause of a failure (the task and its message), its add-on
    packages and their versions, its black list, its auto-upgrade time and its firmware versions,
    as the collection's tasks last read or left them - and the same as a JSON file.
  - Enable it with C(callbacks_enabled = veycall.device.fleet_report) in C(ansible.cfg), or
    C(ANSIBLE_CALLBACKS_ENABLED=veycall.device.fleet_report).
version_added: 0.7.0
author: veycall maintainers (!UNKNOWN)
requirements:
  - enabled in callbacks_enabled
options:
  path:
    description: Where the JSON report goes (a device's name to what the table says of it).
    type: path
    default: veycall-fleet-report.json
    env:
      - name: VEYCALL_FLEET_REPORT
    ini:
      - section: callback_veycall_fleet_report
        key: path
"""

# The modules whose results the report reads.
_PREFIX = "veycall.device."


def _cut(text, width):
    return text if len(text) <= width else text[:width - 3] + "..."


def _module(task):
    action = getattr(task, "resolved_action", None) or task.action
    return action[len(_PREFIX):] if action.startswith(_PREFIX) else None


def _packages(device, said):
    for name, package in (said.get("packages") or {}).items():
        device["packages"][name] = "%s %s" % (package.get("state"), package.get("version") or "")


def _package_facts(device, said):
    for name, entries in ((said.get("ansible_facts") or {}).get("packages") or {}).items():
        for entry in entries:
            if isinstance(entry, dict) and entry.get("source") == "veycall":
                device["packages"][name] = "%s %s" % (entry.get("state"), entry.get("version"))


def _blacklist(device, said):
    device["blacklist"] = said.get("blacklist")


def _upgrade_time(device, said):
    device["upgrade_time"] = "%02d:%02d" % (said["hour"], said["minute"])


def _upgrade(device, said):
    for name, package in (said.get("packages") or {}).items():
        device["firmware"][name] = package.get("version")


def _upgrade_facts(device, said):
    fact = (said.get("ansible_facts") or {}).get("veycall_upgrade") or {}
    for name, package in (fact.get("packages") or {}).items():
        device["firmware"][name] = package.get("installed")
    if fact.get("time"):
        device["upgrade_time"] = "%02d:%02d" % (fact["time"]["hour"], fact["time"]["minute"])


# What each module's result says of the device: the packages and versions, the black list, the
# upgrade time, the firmware versions, as the task last read or left them.
_READERS = {"package": _packages, "package_facts": _package_facts, "blacklist": _blacklist,
            "upgrade_time": _upgrade_time, "upgrade": _upgrade, "upgrade_facts": _upgrade_facts}


class CallbackModule(CallbackBase):
    """Collects each device's results, and reports them at the end of the run."""

    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "aggregate"
    CALLBACK_NAME = "veycall.device.fleet_report"
    CALLBACK_NEEDS_ENABLED = True

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self._devices = {}

    def _device(self, name):
        return self._devices.setdefault(name, {"outcome": "ok", "cause": None, "packages": {}, "blacklist": None,
                                               "upgrade_time": None, "firmware": {}, "tasks": []})

    def _take(self, result, status):
        device = self._device(result._host.get_name())  # pylint: disable=protected-access
        task, said = result._task, result._result  # pylint: disable=protected-access
        module = _module(task)
        entry = {"task": task.get_name(), "module": module, "status": status}
        if status in ("failed", "unreachable"):
            entry["msg"] = str(said.get("msg", ""))
            if device["outcome"] == "ok":
                device["outcome"], device["cause"] = status, "%s: %s" % (task.get_name(), entry["msg"])
        elif status == "ok" and said.get("changed"):
            entry["status"] = "changed"
        device["tasks"].append(entry)
        if module in _READERS and status == "ok":
            _READERS[module](device, said)

    def v2_runner_on_ok(self, result):
        self._take(result, "ok")

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._take(result, "ignored" if ignore_errors else "failed")

    def v2_runner_on_unreachable(self, result):
        self._take(result, "unreachable")

    def v2_runner_on_skipped(self, result):
        self._take(result, "skipped")

    def v2_playbook_on_stats(self, stats):
        for name in stats.processed:
            self._device(name)
        rows = [("device", "outcome", "packages", "upgrade time", "firmware")]
        for name in sorted(self._devices):
            device = self._devices[name]
            rows.append((
                name,
                device["outcome"] if device["cause"] is None else "%s: %s" % (device["outcome"], device["cause"]),
                ", ".join("%s %s" % (package, said) for package, said in sorted(device["packages"].items())) or "-",
                device["upgrade_time"] or "-",
                ", ".join("%s %s" % (package, version) for package, version in sorted(device["firmware"].items()))
                or "-",
            ))
        widths = [min(max(len(row[column]) for row in rows), 80) for column in range(len(rows[0]) - 1)]
        self._display.banner("VEYCALL FLEET REPORT")
        for row in rows:
            cells = [_cut(row[column], 80).ljust(widths[column]) for column in range(len(widths))] + [row[-1]]
            self._display.display("  ".join(cells).rstrip())
        path = self.get_option("path")
        try:
            with open(path, "w", encoding="utf-8") as out:
                json.dump(self._devices, out, indent=1, sort_keys=True)
            self._display.display("the report as JSON: %s" % path)
        except OSError as error:
            self._display.warning("veycall.device.fleet_report: %s cannot be written: %s" % (path, error))
