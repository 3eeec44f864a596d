# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""veycall.device.package: add-on packages present, absent, started or stopped."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.veycall.device.plugins.plugin_utils import replies
from ansible_collections.veycall.device.plugins.plugin_utils.veycall import VeycallAction, VeycallFailure


def _shown(packages, names):
    """Each package's state, one line each, for a diff."""
    return "".join("%s: %s\n" % (name, packages[name]["state"] if name in packages else "absent") for name in names)


class ActionModule(VeycallAction):
    """Reads list once, then sends only the commands that change something, each decided from
    the state the one before left; in check mode it reads info for each package that a run would
    install, and fails where the run would be refused."""

    OPTIONS = dict(
        name=dict(type="list", elements="str", required=True),
        state=dict(type="str", default="present", choices=["present", "absent", "started", "stopped", "restarted"]),
        update_cache=dict(type="bool", default=False),
    )

    def manage(self, args):
        # The refresh of the repository's index changes no package: it is no change of its own.
        refreshed = args["update_cache"] and not self._task.check_mode
        if refreshed:
            self.read("update")
        packages = replies.installed_packages(self.read("list")["body"])
        before = _shown(packages, args["name"])
        if self._task.check_mode and args["state"] != "absent":
            for name in dict.fromkeys(args["name"]):
                if name not in packages:
                    self._predict_install(name, refresh_asked=args["update_cache"])
        commands = []
        for name in args["name"]:
            commands += self._bring(packages, name, args["state"])
        result = {
            "changed": bool(commands),
            "commands": ["%s %s" % step for step in commands],
            "packages": {
                name: {"state": packages[name]["state"], "version": packages[name]["version"]}
                if name in packages
                else {"state": "absent", "version": None}
                for name in args["name"]
            },
        }
        if args["update_cache"]:
            result["cache_updated"] = refreshed
        result.update(self.diff(before, _shown(packages, args["name"])))
        return result

    def _predict_install(self, name, refresh_asked=False):
        """Fails, as a run's install would, for a package that the repository lacks or that is on
        the black list, as its info reply says; with a refresh asked for, one that the repository
        lacks gives a warning instead (the refresh, not sent in check mode, may bring it)."""
        decided = self._record.last
        document = self.veycall("info", name, reads=True)
        if document.get("exit_status") == 3 and document.get("status") == 404:
            available, blacklisted = False, False
        else:
            self.check(document, "info %s" % name, reads=True)
            available, blacklisted = replies.package_info(document["body"])
        if not available and refresh_asked:
            # The info run's refusal does not decide the result: the task goes on.
            self._record.last = decided
            self._record.warnings.append(
                "%s: %s: the repository has no such package before its refresh, which check mode does not "
                "send; the refresh may bring it" % (self._host, name)
            )
        elif not available:
            raise VeycallFailure("%s: the repository has no such package, so install would be refused" % name)
        if blacklisted:
            raise VeycallFailure("%s: the package is on the black list, so install would be refused" % name)

    def _bring(self, packages, name, state):
        """Brings name to state, as packages says it is, one command at a time, each decided from
        what the one before left (an install reply says the state it leaves); packages then says
        what it is. Returns the commands, sent or, in check mode, that a run would send."""
        if state == "absent":
            if name not in packages:
                return []
            self.change("uninstall", name)
            del packages[name]
            return [("uninstall", name)]
        steps = []
        if name not in packages:
            document = self.change("install", name)
            left, version = replies.installed(document["body"]) if document else (replies.INSTALLED_STATE, None)
            packages[name] = {"name": name, "version": version, "state": left}
            steps.append(("install", name))
        current = packages[name]["state"]
        if state == "restarted":
            # Always a change: stopped when running, then started.
            if current == replies.RUNNING:
                self.change("stop", name)
                steps.append(("stop", name))
            self.change("start", name)
            packages[name]["state"] = replies.RUNNING
            steps.append(("start", name))
        elif state == "started" and current != replies.RUNNING:
            self.change("start", name)
            packages[name]["state"] = replies.RUNNING
            steps.append(("start", name))
        elif state == "stopped" and current == replies.RUNNING:
            self.change("stop", name)
            packages[name]["state"] = replies.STOPPED
            steps.append(("stop", name))
        return steps
