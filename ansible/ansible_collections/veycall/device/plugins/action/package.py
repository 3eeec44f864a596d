# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""veycall.device.package: add-on packages present, absent, started, stopped or restarted, by name
or from an ipk file."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import shlex

from ansible_collections.veycall.device.plugins.plugin_utils import replies, statuses
from ansible_collections.veycall.device.plugins.plugin_utils.transfer import IPK_SOURCE_OPTIONS, FileTransferAction
from ansible_collections.veycall.device.plugins.plugin_utils.veycall import JUDGED, VeycallFailure


def _shown(packages, names, versions=False):
    """Each package's state (and with versions, its version), one line each, for a diff."""
    lines = []
    for name in names:
        package = packages.get(name)
        if package is None:
            lines.append("%s: absent\n" % replies.printable(name))
        elif versions:
            shown = [replies.printable(text) for text in (name, package["version"], package["state"])]
            lines.append("%s %s: %s\n" % tuple(shown))
        else:
            lines.append("%s: %s\n" % (replies.printable(name), replies.printable(package["state"])))
    return "".join(lines)


def file_steps(installed, version, state):
    """The commands that bring the package of an ipk file at version to state, before the state's
    own start or stop: installed is the package as list says it (None when absent). "uninstall"
    stands for the package's uninstall, "installurl" for the file's install; "restore" for the
    start of a package that was running before a replacement."""
    if state == "absent":
        return ["uninstall"] if installed is not None else []
    if installed is None:
        return ["installurl"]
    if installed["version"] == version:
        return []
    steps = ["uninstall", "installurl"]
    if state == "present" and installed["state"] == replies.RUNNING:
        steps.append("restore")
    return steps


def state_steps(current, state):
    """The commands (start, stop) that bring an installed package from its current state to state."""
    if state == "restarted":
        return ["stop", "start"] if current == replies.RUNNING else ["start"]
    if state == "started" and current != replies.RUNNING:
        return ["start"]
    if state == "stopped" and current == replies.RUNNING:
        return ["stop"]
    return []


class ActionModule(FileTransferAction):
    """Reads list once, then sends only the commands that change something, each decided from
    the state the one before left; in check mode it reads info for each package that a run would
    install by name (blacklistshow for a file), and fails where the run would be refused."""

    OPTIONS = dict(
        name=dict(type="list", elements="str"),
        url=dict(type="str"),
        **IPK_SOURCE_OPTIONS,
        state=dict(type="str", default="present", choices=["present", "absent", "started", "stopped", "restarted"]),
        update_cache=dict(type="bool", default=False),
    )

    def manage(self, args):
        upload, from_file = self._ipk_source(args)
        names = [from_file[0]] if from_file else args["name"]
        # The refresh of the repository's index changes no package: it is no change of its own.
        refreshed = args["update_cache"] and not self._task.check_mode
        if upload is not None and not self._task.check_mode:
            # A file that a run before kept for an install that got no complete reply.
            self.shell_step("rm -f %s" % shlex.quote(args["url"]))
        directory_checked = self.check_directory_first(upload, args["url"])
        if refreshed:
            self.ask("update")
        packages = replies.installed_packages(self.read("list")["body"])
        directory_checked()
        before = _shown(packages, names, versions=bool(from_file))
        copied = False
        if from_file:
            commands, copied = self._bring_file(packages, from_file, args["url"], args["state"], upload)
        else:
            if self._task.check_mode and args["state"] != "absent":
                self._predict_installs([name for name in dict.fromkeys(names) if name not in packages],
                                       refresh_asked=args["update_cache"])
            commands = []
            for name in names:
                commands += self._bring(packages, name, args["state"])
        result = {
            "changed": bool(commands),
            "commands": ["%s %s" % step for step in commands],
            "packages": {
                name: {"state": packages[name]["state"], "version": packages[name]["version"]}
                if name in packages
                else {"state": "absent", "version": None}
                for name in names
            },
        }
        if args["update_cache"]:
            result["cache_updated"] = refreshed
        if upload is not None:
            result["copied"] = copied
        result.update(self.diff(before, _shown(packages, names, versions=bool(from_file))))
        return result

    def _predict_installs(self, names, refresh_asked=False):
        """Fails, as a run's install would, for a package that the repository lacks or that is on
        the black list, as its info reply says; with a refresh asked for, one that the repository
        lacks gives a warning instead (the refresh, not sent in check mode, may bring it). The
        infos go in one exec, which stops at a refusal."""
        runs = [self.ask("info", name, how=JUDGED) for name in names]
        for name, run in zip(names, runs):
            if run.document is None:
                self.settle()
            self._predict_install(name, run, refresh_asked)

    def _predict_install(self, name, run, refresh_asked):
        document = run.document
        if document.get("exit_status") == statuses.REFUSED and document.get("status") == 404:
            available, blacklisted = False, False
        else:
            self.check(document, "info %s" % name, reads=True)
            available, blacklisted = replies.package_info(document["body"])
        if not available and refresh_asked:
            # The info run's refusal does not decide the result: the task goes on.
            self._record.last = run.before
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
            self._install(packages, name, ("install", name), None)
            steps.append(("install", name))
        return steps + self._run_state(packages, name, state)

    def _bring_file(self, packages, from_file, url, state, upload=None):  # pylint: disable=too-many-arguments
        """Brings the package of the ipk file at url to state: installed from the file unless it is
        there at the file's version, and a version of it on the black list is not replaced (the
        service would refuse the install after the uninstall). With upload (the file on the
        controller), it is put at url first where it is to be installed, and removed after the
        install whatever happened. Returns the commands, and whether the file was put there."""
        name, version = from_file
        planned = file_steps(packages.get(name), version, state)
        if "installurl" in planned and (name in packages or self._task.check_mode):
            if name in replies.black_list(self.read("blacklistshow")["body"]):
                raise VeycallFailure(
                    "%s: the package is on the black list, so installurl %s would be refused; nothing was sent"
                    % (name, url)
                )
        copied = bool(upload) and "installurl" in planned and not self._task.check_mode
        if copied:
            self._put_checked(upload, url)
        try:
            steps = self._file_steps(packages, planned, name, url, version)
        finally:
            if copied and "installurl %s" % url in self._record.uncertain:
                # The service may still read it: the next run removes it.
                self._record.warnings.append(
                    "%s: installurl %s got no complete reply, so the service may still read the file: it stays on "
                    "the device, and the next run of this task removes it" % (self._host, url))
            elif copied:
                # The install, whose reply the steps after it wait for, has read the file.
                self._remove(url)
        if state == "absent":
            return steps, copied
        return steps + self._run_state(packages, name, state), copied

    def _file_steps(self, packages, planned, name, url, version):  # pylint: disable=too-many-arguments
        """Sends the planned steps of a file (before the state's own start or stop)."""
        steps = []
        for step in planned:
            if step == "uninstall":
                self.change("uninstall", name)
                del packages[name]
                steps.append(("uninstall", name))
            elif step == "installurl":
                self._install(packages, name, ("installurl", url), version)
                steps.append(("installurl", url))
            else:
                # "restore": the package was running before it was replaced.
                steps += self._run_state(packages, name, "started")
        return steps

    def _install(self, packages, name, command, version):
        """Sends command (install or installurl, and its argument); packages then holds the state
        and the version that its reply says (in check mode, or where it does not say: stopped, and
        version)."""
        run = self.change(*command)
        # The commands after it are decided from its reply.
        self.settle()
        document = run.document if run else None
        left, said = replies.installed(document["body"]) if document else (replies.INSTALLED_STATE, None)
        packages[name] = {"name": name, "version": said or version, "state": left}

    def _run_state(self, packages, name, state):
        """Starts or stops an installed package as state asks; the commands sent."""
        steps = []
        for word in state_steps(packages[name]["state"], state):
            self.change(word, name)
            packages[name]["state"] = replies.RUNNING if word == "start" else replies.STOPPED
            steps.append((word, name))
        return steps
