# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
# The documentation of an action plugin of this collection (plugins/action/); nothing here runs.
"""veycall.device.blacklist: its documentation, which ansible-doc reads."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: blacklist
short_description: Packages on a device's black list, or off it
description:
  - Reads the black list with C(veycall blacklistshow), then adds (C(blacklistadd)) or deletes
    (C(blacklistdel)) only the names that differ.
version_added: 0.4.0
author: veycall maintainers
options:
  name:
    description:
      - The package, or the packages.
    type: list
    elements: str
    required: true
  state:
    description:
      - C(present) puts them on the black list, C(absent) takes them off.
    type: str
    default: present
    choices: [present, absent]
extends_documentation_fragment:
  - veycall.device.common
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
"""

EXAMPLES = r"""
- name: plugin-ftp may not be installed
  veycall.device.blacklist:
    name: plugin-ftp
"""

RETURN = r"""
commands:
  description: The commands that were sent, or in check mode would be.
  returned: always
  type: list
  elements: str
  sample: ["blacklistadd plugin-ftp"]

rc:
  description: The exit status of the veycall run that decided the result.
  returned: when veycall ran
  type: int
  sample: 0
status:
  description: The HTTP status of that run's answer, or null without one.
  returned: when veycall ran
  type: int
  sample: 200
runs:
  description: The JSON document of every veycall run, in order (the output itself for a run that wrote none).
  returned: always
  type: list
  elements: dict
"""
