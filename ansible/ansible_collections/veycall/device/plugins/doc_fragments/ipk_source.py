# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""The option of the modules that take an ipk file from the controller (src): where it goes."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment:  # pylint: disable=too-few-public-methods
    """dest_dir, beside each module's own src."""

    DOCUMENTATION = r"""
options:
  dest_dir:
    description:
      - The directory on the device, an absolute path, where I(src) goes for its install. It may hold
        letters, digits and C(. _ / + -) alone (the file transfer may hand the path to the device's
        shell unquoted); the file is staged there under a name of the collection's own and renamed
        to its own name in the exec that checks it.
    type: str
    default: /tmp
    version_added: 0.7.0
"""
