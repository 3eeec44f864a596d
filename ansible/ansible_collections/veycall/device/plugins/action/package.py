# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""veycall.device.package: add-on packages present, absent, started or stopped."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.veycall.device.plugins.plugin_utils import replies
from ansible_collections.veycall.device.plugins.plugin_utils.veycall import VeycallAction


def _shown(packages, names):
    """Each package's state, one line each, for a diff."""
    return "".join("%s: %s\n" % (name, packages[name]["state"] if name in packages else "absent") for name in names)


class ActionModule(VeycallAction):
    """Reads list once, then sends only the commands that change something."""

    OPTIONS = dict(
        name=dict(type="list", elements="str", required=True),
        state=dict(type="str", default="present", choices=["present", "absent", "started", "stopped"]),
    )

    def manage(self, args):
        packages = replies.installed_packages(self.read("list")["body"])
        before = _shown(packages, args["name"])
        commands = []
        for name in args["name"]:
            commands += self._steps(packages, name, args["state"])
        for word, name in commands:
            self.change(word, name)
        result = {"changed": bool(commands), "commands": ["%s %s" % step for step in commands]}
        result.update(self.diff(before, _shown(packages, args["name"])))
        return result

    @staticmethod
    def _steps(packages, name, state):
        """The commands that bring name to state, as packages says it is; packages then says what
        it will be."""
        if state == "absent":
            if name not in packages:
                return []
            del packages[name]
            return [("uninstall", name)]
        steps = []
        if name not in packages:
            steps.append(("install", name))
            packages[name] = {"name": name, "version": None, "state": replies.INSTALLED_STATE}
        current = packages[name]["state"]
        if state == "started" and current != "running":
            steps.append(("start", name))
            packages[name]["state"] = "running"
        elif state == "stopped" and current == "running":
            steps.append(("stop", name))
            packages[name]["state"] = "stopped"
        return steps
