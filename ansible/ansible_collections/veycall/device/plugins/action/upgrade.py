# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""veycall.device.upgrade: the upgrade service's packages at their latest version, or at an ipk
file's."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import shlex

from ansible_collections.veycall.device.plugins.plugin_utils import replies
from ansible_collections.veycall.device.plugins.plugin_utils.transfer import IPK_SOURCE_OPTIONS, FileTransferAction
from ansible_collections.veycall.device.plugins.plugin_utils.veycall import JUDGED, VeycallFailure


def upgrade_steps(detail, names, from_file, url):
    """The commands that bring the packages to their latest version (names) or the file's package to
    its version (from_file, with url), as get_detail's packages (detail) say they are; and each
    package's version before and after them. A name that the service does not list fails."""
    steps, versions = [], {}
    if from_file:
        name, version = from_file
        current = (detail.get(name) or {}).get("version")
        if current != version:
            steps.append(("install_local", url))
        versions[name] = (current, version)
        return steps, versions
    for name in dict.fromkeys(names):
        if name not in detail:
            raise VeycallFailure("%s: the upgrade service has no such package (get_detail does not list it)" % name)
        current, latest = detail[name]["version"], detail[name]["latest"]
        if latest != current:
            steps.append(("install", name))
        versions[name] = (current, latest)
    return steps, versions


def older_files(directory, package, keep):
    """Shell text that removes the ipk files of package in directory (the module's dest_dir, which
    holds the files it puts there) but keep."""
    return ('for f in %s/%s_*.ipk; do if [ -f "$f" ] && [ "$f" != %s ]; then rm -f "$f"; fi; done'
            % (directory.rstrip("/"), shlex.quote(package), shlex.quote(keep)))


def _shown(versions, index):
    lines = []
    for name, pair in versions.items():
        version = "absent" if pair[index] is None else replies.printable(pair[index])
        lines.append("%s: %s\n" % (replies.printable(name), version))
    return "".join(lines)


class ActionModule(FileTransferAction):
    """Reads get_status and get_detail, and sends install (install_local for a file) only for a
    package that is not at the version asked for; nothing while an upgrade is under way. It does
    not wait for the upgrade to end. A file from the controller (src) is put on the device before
    its install_local and left there for the upgrade to read; a later run that finds no upgrade
    under way and nothing to install removes it."""

    OPTIONS = dict(
        name=dict(type="list", elements="str"),
        url=dict(type="str"),
        **IPK_SOURCE_OPTIONS,
        state=dict(type="str", default="latest", choices=["latest"]),
        update_cache=dict(type="bool", default=False),
    )

    def manage(self, args):  # pylint: disable=too-many-locals
        upload, from_file = self._ipk_source(args)
        refreshed = args["update_cache"] and not self._task.check_mode
        directory_checked = self.check_directory_first(upload, args["url"])
        if refreshed:
            self.ask("probe_server", upgrade=True)
        elif args["update_cache"]:
            self._record.warnings.append(
                "%s: check mode does not send probe_server: the prediction reads the upgrade repository as it "
                "was before its refresh" % self._host
            )
        result = {"changed": False, "commands": []}
        if upload is not None:
            result["copied"] = False
        if args["update_cache"]:
            result["cache_updated"] = refreshed
        # get_detail goes in the same exec: it is judged only where no upgrade is under way.
        status_run = self.ask("get_status", upgrade=True)
        detail_run = self.ask("get_detail", upgrade=True, how=JUDGED)
        self.settle()
        directory_checked()
        status, under_way = replies.upgrade_status(status_run.document["body"])
        result["under_way"] = under_way
        if under_way:
            # get_status decided the result, whatever get_detail's run said.
            self._record.last = detail_run.before
            result["msg"] = "an upgrade is under way (get_status says %s): nothing was sent" % status
            self._record.warnings.append("%s: %s" % (self._host, result["msg"]))
            return result
        self.check(detail_run.document, "get_detail", reads=True)
        detail = replies.upgrade_detail(detail_run.document["body"])
        steps, versions = upgrade_steps(detail, args["name"], from_file, args["url"])
        if upload is not None:
            result["copied"] = bool(steps) and not self._task.check_mode
            # No upgrade is under way: the files that runs before put there for their upgrades of
            # the package are read no more.
            older = older_files(args["dest_dir"], from_file[0], args["url"])
            if result["copied"]:
                self._put_checked(upload, args["url"], after=older)
            elif not steps and not self._task.check_mode:
                self._remove(args["url"], also=older)
        for word, argument in steps:
            self.change(word, argument, upgrade=True)
        result.update({
            "changed": bool(steps),
            "commands": ["%s %s" % step for step in steps],
            "packages": {name: {"before": pair[0], "version": pair[1]} for name, pair in versions.items()},
        })
        result.update(self.diff(_shown(versions, 0), _shown(versions, 1)))
        return result
