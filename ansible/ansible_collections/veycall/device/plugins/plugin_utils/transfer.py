# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""A file from the controller onto the device through the connection's own file transfer, with no
Python there: to a temporary name beside its place, renamed into place, and checked in the exec
that renames it. Shared by client (veycall itself) and the modules that take an ipk file as src."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import hashlib
import os
import posixpath
import secrets
import shlex

from ansible_collections.veycall.device.plugins.plugin_utils.ipk import ipk_file
from ansible_collections.veycall.device.plugins.plugin_utils.veycall import VeycallAction, VeycallFailure
from ansible.errors import AnsibleError

__all__ = ["CHECKSUM", "FileTransferAction", "IPK_SOURCE_OPTIONS", "VeycallFailure", "checksum_shell", "local_checksum",
           "read_checksum"]

# The line of a checksum on the device.
CHECKSUM = "veycall-checksum:"

# The options of a module that takes an ipk file from the controller: the file, and where it goes
# on the device (the doc fragment veycall.device.ipk_source).
IPK_SOURCE_OPTIONS = dict(src=dict(type="path"), dest_dir=dict(type="str", default="/tmp"))


def checksum_shell():
    """Shell text that prints "veycall-checksum: KIND DIGEST" of the regular file at "$f": busybox's
    sha256sum, else md5sum, else its size."""
    return (
        "if command -v sha256sum >/dev/null 2>&1; then echo \"%s sha256 $(sha256sum < \"$f\" | cut -d ' ' -f 1)\"; "
        "elif command -v md5sum >/dev/null 2>&1; then echo \"%s md5 $(md5sum < \"$f\" | cut -d ' ' -f 1)\"; "
        "else echo \"%s size $(wc -c < \"$f\")\"; fi" % (CHECKSUM, CHECKSUM, CHECKSUM)
    )


def local_checksum(path, kind):
    """The checksum of the file at path, of the kind that the device could make."""
    if kind == "size":
        return str(os.path.getsize(path))
    digest = hashlib.sha256() if kind == "sha256" else hashlib.md5()
    with open(path, "rb") as data:
        for block in iter(lambda: data.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def read_checksum(output):
    """The kind and digest of the last checksum line in output, or (None, None)."""
    found = (None, None)
    for line in output.replace("\r\n", "\n").split("\n"):
        if line.strip().startswith(CHECKSUM):
            parts = line.strip()[len(CHECKSUM):].split()
            found = (parts[0] if parts else None, parts[1] if len(parts) > 1 else None)
    return found


class FileTransferAction(VeycallAction):  # pylint: disable=abstract-method
    """A module that runs commands on the device, and puts a file from the controller there."""

    def _controller_file(self, src):
        """The file src on the controller, looked for as copy looks for its src."""
        try:
            return self._find_needle("files", src)
        except AnsibleError as error:
            raise VeycallFailure("src %s cannot be found on the controller: %s" % (src, error)) from None

    def _shell(self, command, what, sudoable=None):
        """Runs command on the device; its output, after failing, with what it was for, when it
        fails."""
        if sudoable is None:
            sudoable = bool(self._play_context.become)
        output = self._low_level_execute_command(command, sudoable=sudoable, executable=False)
        if output["rc"] != 0:
            said = (output["stdout"] + output["stderr"]).strip()
            raise VeycallFailure("the device refused %s (status %d): %s" % (what, output["rc"], said[:500]))
        return output["stdout"]

    def _put(self, src, target, mode, after):
        """Copies src to a temporary name in target's directory and renames it into place with
        mode (an octal text): the device never holds half the file. Under become, the file goes
        to the login user's home first, and is copied and moved as the become user. A failed copy
        leaves the old file and no temporary one. The command line after (the check of the file)
        goes in the exec that moves it; returns its output."""
        directory, name = posixpath.split(target)
        temporary = posixpath.join(directory, ".%s.%s.tmp" % (name, secrets.token_hex(6)))
        become = bool(self._play_context.become)
        staged = temporary
        if become:
            home = self._shell('echo "$HOME"', "the login user's home", sudoable=False).strip() or "/tmp"
            staged = posixpath.join(home, ".%s.%s.tmp" % (name, secrets.token_hex(6)))
        try:
            self._connection.put_file(src, staged)
        except Exception as error:  # pylint: disable=broad-except
            self._low_level_execute_command("rm -f %s" % shlex.quote(staged), sudoable=False, executable=False)
            raise VeycallFailure("the copy of %s to the device failed: %s" % (src, str(error).strip()[:500])) from None
        staged, temporary, quoted = shlex.quote(staged), shlex.quote(temporary), shlex.quote(target)
        copy = "cp %s %s && " % (staged, temporary) if become else ""
        leftover = "%s %s" % (temporary, staged) if become else temporary
        return self._shell("%schmod %s %s && mv -f %s %s; rc=$?; rm -f %s; [ $rc -eq 0 ] || exit $rc; %s"
                           % (copy, mode, temporary, temporary, quoted, leftover, after),
                           "the move of the copy into place")

    def _ipk_source(self, args):
        """For a module that takes an ipk file as name, url or src (exactly one): with src, the
        file on the controller, after setting url to where it goes on the device (dest_dir, under
        its own name, which says the package and its version); None without. Checked before
        anything is sent."""
        if sum(args[option] is not None for option in ("name", "url", "src")) != 1:
            raise VeycallFailure("give exactly one of name, url and src")
        if args["src"] is None:
            return None
        if not posixpath.isabs(args["dest_dir"]):
            raise VeycallFailure("dest_dir must be an absolute path on the device, not %r" % args["dest_dir"])
        args["url"] = posixpath.join(args["dest_dir"], os.path.basename(args["src"]))
        ipk_file(args["url"])
        return self._controller_file(args["src"])

    def _put_checked(self, src, target):
        """src at target, mode 0644, its checksum read in the exec that moves it; fails, removing
        it, when that is not src's."""
        after = "f=%s; %s" % (shlex.quote(target), checksum_shell())
        kind, digest = read_checksum(self._put(src, target, "0644", after))
        if kind is None or digest != local_checksum(src, kind):
            self._remove(target)
            raise VeycallFailure("%s on the device does not match src %s after the copy; it was removed"
                                 % (target, src))

    def _remove(self, target):
        """Removes target from the device; a warning, not a failure, when the device refuses."""
        output = self._low_level_execute_command("rm -f %s" % shlex.quote(target),
                                                 sudoable=bool(self._play_context.become), executable=False)
        if output["rc"] != 0:
            self._record.warnings.append("%s: %s could not be removed from the device (status %d): %s" % (
                self._host, target, output["rc"], (output["stdout"] + output["stderr"]).strip()[:200]))
