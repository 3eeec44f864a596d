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
import re
import secrets
import shlex

from ansible_collections.veycall.device.plugins.plugin_utils.ipk import ipk_file, ipk_source
from ansible_collections.veycall.device.plugins.plugin_utils.veycall import VeycallAction, VeycallFailure, shortened
from ansible.errors import AnsibleError

__all__ = ["CHECKSUM", "FileTransferAction", "IPK_SOURCE_OPTIONS", "VeycallFailure", "checksum_shell", "local_checksum",
           "read_checksum"]

# The line of a checksum on the device.
CHECKSUM = "veycall-checksum:"
# What the move into place says of what stood at the target: a symbolic link that it replaced, or
# something that is not a regular file, which it leaves.
REPLACED_LINK, NOT_A_FILE = "veycall-replaced-link:", "veycall-not-a-file"
# The characters of a directory that a file is staged in: the connection's file transfer may hand
# the path to the device's shell unquoted (the ssh connection's piped transfer writes it with dd
# of=PATH), so the staged name holds nothing else, and no shell reads it otherwise than as it is.
SAFE_DIRECTORY = re.compile(r"^/[A-Za-z0-9._/+-]*$")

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


def staging_directory(directory, what):
    """directory, where a file is staged under a name of the collection's own, when no shell can
    read its path otherwise than as it is; else a failure naming what it is (what)."""
    if not SAFE_DIRECTORY.match(directory) or "/../" in directory + "/":
        raise VeycallFailure(
            "%s %r holds characters that a shell may read (the file transfer may hand the path to the "
            "device's shell unquoted): it may hold letters, digits and . _ / + - alone; nothing was sent"
            % (what, directory))
    return directory


def move_command(temporary, target, mode):
    """The shell text that puts the file at temporary (the staged copy) in place at target with
    mode: a symbolic link there is replaced, never followed (it says so), and anything else that is
    not a regular file is left as it is, and the move fails (it says so)."""
    t = shlex.quote(target)
    return ("if [ -L %s ]; then echo \"%s $(readlink %s)\"; rm -f %s; "
            "elif [ -e %s ] && [ ! -f %s ]; then echo %s; false; fi && chmod %s %s && mv -f %s %s"
            % (t, REPLACED_LINK, t, t, t, t, NOT_A_FILE, mode, temporary, temporary, t))


# What a directory check on the device says of a directory that is there.
DIRECTORY_THERE = "veycall-directory-there"


def directory_check(directory):
    """Shell text that says DIRECTORY_THERE where directory is a directory on the device."""
    return "if [ -d %s ]; then echo %s; fi" % (shlex.quote(directory), DIRECTORY_THERE)


class FileTransferAction(VeycallAction):  # pylint: disable=abstract-method
    """A module that runs commands on the device, and puts a file from the controller there."""

    def check_directory_first(self, upload, url):
        """In check mode, with a file to put at url: queues the check that its directory is there,
        in the exec of the reads that go anyway; a function that fails, as the copy would, where
        it is not (to call once that exec has run). Otherwise a function that does nothing."""
        if upload is None or not self._task.check_mode:
            return lambda: None
        directory = posixpath.dirname(url)
        step = self.shell_step(directory_check(directory))

        def checked():
            if step.output is not None and DIRECTORY_THERE not in step.output:
                raise VeycallFailure("dest_dir %s is not a directory on the device, so the copy of the file there "
                                     "would fail" % directory)
        return checked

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
            raise VeycallFailure("the device refused %s (status %d): %s" % (what, output["rc"], shortened(said)))
        return output["stdout"]

    def _put(self, src, target, mode, after):
        """Copies src to a temporary name of the collection's own in target's directory and renames
        it into place with mode (an octal text): the device never holds half the file. Under
        become, unless the login user is root, the file goes to the login user's home first, and is
        copied and moved as the become user. A failed copy leaves the old file and no temporary
        one. The command line after (the check of the file) goes in the exec that moves it;
        returns its output, without what the move says of a link it replaced (which is warned of)."""
        directory = staging_directory(posixpath.dirname(target), "the directory of %s," % target)
        temporary = posixpath.join(directory, ".veycall-%s.tmp" % secrets.token_hex(8))
        staged = temporary
        if self._play_context.become:
            user, home = (self._shell('id -u; echo "$HOME"', "the login user's id and home", sudoable=False)
                          .replace("\r\n", "\n").strip().split("\n") + ["", ""])[:2]
            if user.strip() != "0":
                home = staging_directory(home.strip() or "/tmp", "the login user's home, where become stages files,")
                staged = posixpath.join(home, ".veycall-%s.tmp" % secrets.token_hex(8))
        try:
            self._connection.put_file(src, staged)
        except Exception as error:  # pylint: disable=broad-except
            self._low_level_execute_command("rm -f %s" % shlex.quote(staged), sudoable=False, executable=False)
            raise VeycallFailure("the copy of %s to the device failed: %s" % (src, shortened(error))) from None
        copy = "cp %s %s && " % (staged, temporary) if staged != temporary else ""
        leftover = "%s %s" % (temporary, staged) if staged != temporary else temporary
        output = self._shell_of_move("%s%s; rc=$?; rm -f %s; [ $rc -eq 0 ] || exit $rc; %s"
                                     % (copy, move_command(temporary, target, mode), leftover, after), target)
        return self._warn_of_links(output, target)

    def _warn_of_links(self, output, target):
        """output without what the move says of a link that it replaced at target, which is warned of."""
        kept = []
        for line in output.replace("\r\n", "\n").split("\n"):
            if line.startswith(REPLACED_LINK):
                link = line[len(REPLACED_LINK):].strip()
                self._record.warnings.append(
                    "%s: %s was a symbolic link to %s: the link was replaced by the file, and %s was left as it was"
                    % (self._host, target, link, link))
            else:
                kept.append(line)
        return "\n".join(kept)

    def _shell_of_move(self, command, target):
        """Runs the move into place; a failure that says so where the target is not a regular file."""
        try:
            return self._shell(command, "the move of the copy into place")
        except VeycallFailure as failure:
            if NOT_A_FILE in failure.msg:
                raise VeycallFailure("%s on the device is not a regular file (a directory, or a device's): it was "
                                     "left as it was, and nothing was put there" % target) from None
            raise

    def _ipk_source(self, args):
        """For a module that takes an ipk file as name, url or src (exactly one): the file on the
        controller (src; None without), and the package and version of the file (None by name):
        with src as its control file says, after setting url to where it goes on the device
        (dest_dir, under its own name, which must say the same); with url as its name says.
        Checked before anything is sent."""
        if sum(args[option] is not None for option in ("name", "url", "src")) != 1:
            raise VeycallFailure("give exactly one of name, url and src")
        if args["src"] is None:
            return None, ipk_file(args["url"]) if args["url"] is not None else None
        if self._on_controller():
            raise VeycallFailure(
                "src puts a file on the device through the task's connection, but this task's connection is "
                "local (veycall runs on this machine, the device's services behind a tunnel): the device would "
                "be sent a path of this machine's. Copy the file to the device first (ansible.builtin.copy on a "
                "connection to it) and give its path there as url; nothing was sent")
        if not posixpath.isabs(args["dest_dir"]):
            raise VeycallFailure("dest_dir must be an absolute path on the device, not %r" % args["dest_dir"])
        staging_directory(args["dest_dir"], "dest_dir")
        args["url"] = posixpath.join(args["dest_dir"], os.path.basename(args["src"]))
        ipk_file(args["url"])
        upload = self._controller_file(args["src"])
        return upload, ipk_source(upload, os.path.basename(args["src"]))

    def _put_checked(self, src, target, after=None):
        """src at target, mode 0644, its checksum read in the exec that moves it, after the shell
        text after where given; fails, removing it, when that is not src's."""
        after = "%sf=%s; %s" % (after + "; " if after else "", shlex.quote(target), checksum_shell())
        kind, digest = read_checksum(self._put(src, target, "0644", after))
        if kind is None or digest != local_checksum(src, kind):
            self._remove(target)
            raise VeycallFailure("%s on the device does not match src %s after the copy; it was removed"
                                 % (target, src))

    def _remove(self, target, also=None):
        """Removes target from the device, and runs the shell text also in the same exec; a warning,
        not a failure, when the device refuses."""
        output = self._low_level_execute_command("rm -f %s%s" % (shlex.quote(target), "; " + also if also else ""),
                                                 sudoable=bool(self._play_context.become), executable=False)
        if output["rc"] != 0:
            self._record.warnings.append("%s: %s could not be removed from the device (status %d): %s" % (
                self._host, target, output["rc"], shortened(output["stdout"] + output["stderr"], 200)))
