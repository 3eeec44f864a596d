# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""What the name of an ipk file says of the package it holds."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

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
