# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""What the name of an ipk file says of the package it holds, and what its control file says."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import io
import os
import tarfile
import zlib

from ansible_collections.veycall.device.plugins.plugin_utils.failure import VeycallFailure

FILE_NAME_RULE = "NAME_VERSION_ARCH.ipk"


def ipk_file(location):
    """The name and the version of the package in the ipk file at location (a path or a URL), as
    opkg names ipk files: NAME_VERSION_ARCH.ipk after the last "/", each part non-empty. Fails,
    naming the file, for a name that does not follow it."""
    file_name = location.rsplit("/", 1)[-1]
    parts = file_name[: -len(".ipk")].split("_") if file_name.endswith(".ipk") else []
    if len(parts) != 3 or not all(parts) or any(character.isspace() for character in file_name):
        raise VeycallFailure(
            "%s: the file name does not say the package and its version; an ipk file is named %s"
            % (location, FILE_NAME_RULE)
        )
    return parts[0], parts[1]


# How much of an ipk the collection reads to find its control file: the control archive, and the
# control file in it.
MAX_CONTROL_ARCHIVE = 1 << 20
MAX_CONTROL_FILE = 64 << 10
CONTROL_ARCHIVES = ("control.tar.gz", "./control.tar.gz")
CONTROL_FILES = ("control", "./control")


def _not_an_ipk(path, why):
    return VeycallFailure("src %s is not an ipk that opkg reads (%s): an ipk is an ar archive or a gzip'd tar of "
                          "debian-binary, control.tar.gz and data.tar.gz" % (path, why))


def _control_archive(path):
    """The bytes of control.tar.gz in the ipk at path, in either layout that opkg reads."""
    with open(path, "rb") as data:
        magic = data.read(8)
        if magic == b"!<arch>\n":
            while True:
                header = data.read(60)
                if len(header) < 60 or header[58:60] != b"`\n":
                    raise _not_an_ipk(path, "no control.tar.gz in its ar archive")
                name = header[:16].decode("latin-1").strip().rstrip("/")
                try:
                    size = int(header[48:58].decode("latin-1").strip())
                except ValueError:
                    raise _not_an_ipk(path, "an ar header that does not read") from None
                if name in CONTROL_ARCHIVES:
                    if size > MAX_CONTROL_ARCHIVE:
                        raise _not_an_ipk(path, "its control.tar.gz is over %d bytes" % MAX_CONTROL_ARCHIVE)
                    return data.read(size)
                data.seek(size + size % 2, os.SEEK_CUR)
    if magic[:2] != b"\x1f\x8b":
        raise _not_an_ipk(path, "neither an ar archive nor gzip'd")
    try:
        with tarfile.open(path, "r:gz") as outer:
            for member in outer:
                if member.name in CONTROL_ARCHIVES and member.isfile():
                    if member.size > MAX_CONTROL_ARCHIVE:
                        raise _not_an_ipk(path, "its control.tar.gz is over %d bytes" % MAX_CONTROL_ARCHIVE)
                    return outer.extractfile(member).read()
    except (tarfile.TarError, OSError, EOFError, zlib.error) as error:
        raise _not_an_ipk(path, str(error)) from None
    raise _not_an_ipk(path, "no control.tar.gz in its tar")


def ipk_control(path):
    """The Package, Version and Architecture that the control file of the ipk at path (on the
    controller) says; fails, naming the file, for one that is no ipk or whose control file lacks one."""
    try:
        with tarfile.open(fileobj=io.BytesIO(_control_archive(path)), mode="r:gz") as control:
            member = next((m for m in control if m.name in CONTROL_FILES and m.isfile()), None)
            if member is None:
                raise _not_an_ipk(path, "no control file in its control.tar.gz")
            text = control.extractfile(member).read(MAX_CONTROL_FILE).decode("utf-8", "replace")
    except (tarfile.TarError, OSError, EOFError, zlib.error) as error:
        raise _not_an_ipk(path, "its control.tar.gz: %s" % error) from None
    fields = {}
    for line in text.splitlines():
        if ":" in line and not line[:1].isspace():
            name, value = line.split(":", 1)
            fields.setdefault(name.strip(), value.strip())
    missing = [name for name in ("Package", "Version", "Architecture") if not fields.get(name)]
    if missing:
        raise _not_an_ipk(path, "its control file has no %s" % " or ".join(missing))
    return fields["Package"], fields["Version"], fields["Architecture"]


def ipk_source(path, file_name):
    """The name and version of the package in the ipk at path on the controller, as its control
    file says; fails where file_name (the name it goes by on the device) says another package,
    version or architecture, since the name is what a later run and opkg go by."""
    package, version, architecture = ipk_control(path)
    expected = "%s_%s_%s.ipk" % (package, version, architecture)
    if file_name != expected:
        raise VeycallFailure(
            "src %s holds %s %s for %s (its control file), but its name says otherwise: name it %s; nothing was sent"
            % (path, package, version, architecture, expected))
    return package, version
