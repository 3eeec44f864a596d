# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
# The documentation of an action plugin of this collection (plugins/action/); nothing here runs.
"""veycall.device.upgrade_time: its documentation, which ansible-doc reads."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: upgrade_time
short_description: The auto-upgrade time of a device
description:
  - Reads the time with C(veycall -u get_time) from the upgrade service, and sends
    C(veycall -u set_time) only when it differs.
  - Without I(minute), only the hour is compared, and C(set_time) carries the minute read, so
    that the device keeps it.
  - I(hour) and I(minute) are checked before anything is sent, in every mode.
  - The result and the diff say the time that the service reports after C(set_time) (its reply,
    or the time sent when the reply does not say).
  - Uses the upgrade service alone (I(upgrade_port)).
version_added: 0.4.0
author: veycall maintainers (!UNKNOWN)
options:
  hour:
    description:
      - The hour of the auto-upgrade, 0 to 23.
    type: int
    required: true
  minute:
    description:
      - Its minute, 0 to 59.
    type: int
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
- name: Upgrades at 03:30
  veycall.device.upgrade_time:
    hour: 3
    minute: 30
"""

RETURN = r"""
hour:
  description: The hour of the auto-upgrade after the task, as the service reports it.
  returned: success
  type: int
  sample: 3
minute:
  description: Its minute after the task.
  returned: success
  type: int
  sample: 30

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
