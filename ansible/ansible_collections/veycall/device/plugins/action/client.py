# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""veycall.device.client: veycall itself on the device, from a static executable on the
controller, through the connection's own file transfer (no Python on the device)."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import posixpath
import re
import shlex

from ansible_collections.veycall.device.plugins.plugin_utils import replies
from ansible_collections.veycall.device.plugins.plugin_utils.transfer import (
    CHECKSUM, FileTransferAction, VeycallFailure, checksum_shell, local_checksum)

# What the check on the device says, one line each (and transfer.CHECKSUM).
VERSION, OPKG, LINK = "veycall-version:", "veycall-opkg:", "veycall-link:"
# The checksum's kinds that stand for no file: none there, or a directory.
ABSENT, DIRECTORY = "absent", "directory"
# Where opkg keeps the list of each package's files.
OPKG_INFO = ("/usr/lib/opkg/info", "/var/lib/opkg/info")


def check_command(executable):
    """The one command line that says what the device holds at executable: its checksum (with
    busybox's sha256sum, else md5sum, else its size), its --version, and the opkg package that
    lists it; a directory there, and the target of a symbolic link there."""
    f = shlex.quote(executable)
    dirs = " ".join(shlex.quote(d) for d in OPKG_INFO)
    return (
        "f=%s; if [ -L \"$f\" ]; then echo \"%s $(readlink \"$f\")\"; fi; "
        "if [ -d \"$f\" ]; then echo \"%s %s\"; elif [ -f \"$f\" ]; then %s; "
        "echo \"%s $(\"$f\" --version 2>/dev/null | head -n 1)\"; "
        "else echo \"%s %s\"; fi; "
        "for d in %s; do if [ -d \"$d\" ]; then awk -v f=\"$f\" "
        "'$1 == f {n = FILENAME; sub(/.*\\//, \"\", n); sub(/[.]list$/, \"\", n); print \"%s \" n}' "
        "\"$d\"/*.list 2>/dev/null; fi; done; true"
        % (f, LINK, CHECKSUM, DIRECTORY, checksum_shell(), VERSION, CHECKSUM, ABSENT, dirs, OPKG)
    )


def parse_check(output):
    """What the check's output says: kind and digest of the checksum (kind "absent" for no file,
    "directory" for one), the version line, the opkg packages, and the target of a symbolic link
    at the path (link, None for none); None for a check that said nothing."""
    found = {"kind": None, "digest": None, "version": None, "opkg": [], "link": None}
    for line in output.replace("\r\n", "\n").split("\n"):
        line = line.strip()
        if line.startswith(CHECKSUM):
            parts = line[len(CHECKSUM):].split()
            found["kind"] = parts[0] if parts else None
            found["digest"] = parts[1] if len(parts) > 1 else None
        elif line.startswith(VERSION):
            found["version"] = line[len(VERSION):].strip() or None
        elif line.startswith(OPKG):
            found["opkg"].append(line[len(OPKG):].strip())
        elif line.startswith(LINK):
            found["link"] = line[len(LINK):].strip()
    return found if found["kind"] else None


def file_version(data):
    """The version that a static veycall holds, read from its bytes without running it (a device
    build does not run on the controller): "veycall X.Y.Z" when exactly one NUL-ended text of
    that form stands in it, else None."""
    found = set(re.findall(rb"\x00(\d+\.\d+\.\d+)\x00", data))
    return "veycall %s" % found.pop().decode() if len(found) == 1 else None


def shown(state):
    """A state of the device's file, for a diff."""
    if state is None or state["kind"] == ABSENT:
        return "absent\n"
    unknown = "veycall (version unknown), %s %s" % (state["kind"], state["digest"])
    return "%s\n" % replies.printable(state["version"] or unknown)


class ActionModule(FileTransferAction):
    """Checks the device's file with one command line, then, where it differs, copies src to a
    temporary name beside it, and renames it into place and checks it again in one more."""

    # The file goes straight to its directory: no remote temporary directory is made.
    TRANSFERS_FILES = False
    OPTIONS = dict(
        src=dict(type="path"),
        state=dict(type="str", default="present", choices=["present", "absent"]),
    )

    def manage(self, args):
        executable = args["executable"]
        if not posixpath.isabs(executable):
            raise VeycallFailure(
                "executable must be the path of veycall on the device (an absolute one, such as "
                "/usr/bin/veycall), not %r: client puts the file there" % executable
            )
        if args["state"] == "present" and not args["src"]:
            raise VeycallFailure("src is needed with state present: veycall's static executable on the controller")
        before = self._check(executable)
        if before["kind"] == DIRECTORY:
            raise VeycallFailure("%s on the device is a directory: client puts veycall's file there, and replaces no "
                                 "directory; nothing was sent" % executable)
        if args["state"] == "absent":
            return self._absent(executable, before)
        src = self._controller_file(args["src"])
        kind = before["kind"] if before["kind"] != ABSENT else "sha256"
        checksum = local_checksum(src, kind)
        with open(src, "rb") as data:
            version = file_version(data.read())
        wanted = {"kind": kind, "digest": checksum, "version": version}
        changed = before["kind"] == ABSENT or before["digest"] != checksum
        result = {"changed": changed, "version": before["version"], "checksum": before["digest"]}
        if changed and before["opkg"]:
            self._record.warnings.append(
                "%s: %s belongs to the opkg package %s: opkg's record of it will no longer match the file"
                % (self._host, executable, ", ".join(before["opkg"]))
            )
        if changed and before["link"] is not None:
            # The rename replaces the link itself, never the file it points to; outside check mode
            # the move itself warns of it.
            result["replaced_link"] = before["link"]
        if changed and before["link"] is not None and self._task.check_mode:
            self._record.warnings.append(
                "%s: %s was a symbolic link to %s: the file takes the link's place, and %s stays as it was"
                % (self._host, executable, before["link"], before["link"])
            )
        if changed and not self._task.check_mode:
            after = self._put_veycall(src, executable)
            if after["digest"] != local_checksum(src, after["kind"]):
                raise VeycallFailure("%s on the device does not match src after the copy" % executable)
            result.update(version=after["version"], checksum=after["digest"])
        elif changed:
            result.update(version=version, checksum=checksum)
        result.update(self.diff(shown(before), shown(wanted)))
        return result

    def _check(self, executable, output=None):
        """What the device holds at executable, from the check's output (run now when None)."""
        if output is None:
            output = self._shell(check_command(executable), "the check of %s" % executable)
        state = parse_check(output)
        if state is None:
            raise VeycallFailure("the check of %s on the device said nothing that it reads" % executable)
        return state

    def _put_veycall(self, src, executable):
        """src at executable, mode 0755, the check of it in the exec that moves it; what it says."""
        return self._check(executable, self._put(src, executable, "0755", check_command(executable)))

    def _absent(self, executable, before):
        changed = before["kind"] != ABSENT
        if changed and before["opkg"]:
            self._record.warnings.append(
                "%s: %s belongs to the opkg package %s: opkg's record of it will no longer match the device"
                % (self._host, executable, ", ".join(before["opkg"]))
            )
        if changed and not self._task.check_mode:
            self._shell("rm -f %s" % shlex.quote(executable), "the removal of %s" % executable)
        result = {"changed": changed, "version": None, "checksum": None}
        result.update(self.diff(shown(before), shown(None)))
        return result
