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
  - Uses the package-manager service alone (I(port)).
version_added: 0.4.0
author: veycall maintainers (!UNKNOWN)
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
  - ansible.builtin.action_common_attributes
  - ansible.builtin.action_common_attributes.flow
  - ansible.builtin.action_common_attributes.actiongroups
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
  description:
    - The commands that were carried out, or in check mode would be sent. A task that fails after
      some were carried out lists those, and says C(changed).
  returned: always
  type: list
  elements: str
  sample: ["blacklistadd plugin-ftp"]
uncertain:
  description:
    - The command that ended with veycall's status 4 (it went out, but no complete reply came), so
      that it may have been carried out; it counts as a change, and is not in I(commands).
  returned: when a command ended so
  type: list
  elements: str
  sample: ["blacklistadd plugin-ftp"]
blacklist:
  description: The black list as the task leaves it (in check mode, as a run would), sorted.
  returned: success
  type: list
  elements: str
  sample: ["plugin-ftp"]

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
  description:
    - Each veycall run, in order - its C(command), C(exit_status), C(finding) and HTTP C(status) (the
      last two null when it wrote no document). At C(-vvv) the module also displays each whole
      document.
  returned: always
  type: list
  elements: dict
  sample: [{"command": "list", "exit_status": 0, "finding": "healthy", "status": 200}]
"""
