# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
# The documentation of an action plugin of this collection (plugins/action/); nothing here runs.
"""veycall.device.doctor: its documentation, which ansible-doc reads."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: doctor
short_description: The set-up check of a device's services
description:
  - Runs C(veycall --doctor) once per service checked, at its port (I(port) for the
    package-manager service, I(upgrade_port) with C(-u) for the upgrade service), both in one exec,
    and fails when a checked service is not C(healthy), with its finding and the check's last lines
    in C(msg).
  - With I(service=both) at the default ports (9999 and 8899), one run checks both services, and
    its exit status is the result's C(rc).
  - With I(device_clock), a service that the check reaches once more with the device's clock is
    judged by that answer, as C(veycall --json) documents.
version_added: 0.4.0
author: veycall maintainers (!UNKNOWN)
options:
  service:
    description:
      - The service to check, C(veyipk) (the package-manager service), C(upgrade), or C(both).
    type: str
    default: both
    choices: [veyipk, upgrade, both]
extends_documentation_fragment:
  - veycall.device.common
  - ansible.builtin.action_common_attributes
  - ansible.builtin.action_common_attributes.flow
  - ansible.builtin.action_common_attributes.actiongroups
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
"""

EXAMPLES = r"""
- name: The package-manager service takes commands
  veycall.device.doctor:
    service: veyipk
"""

RETURN = r"""
healthy:
  description: Whether every checked service is healthy.
  returned: when veycall ran
  type: bool
  sample: true
services:
  description: The check's document of each service, as C(veycall --doctor --json) writes it.
  returned: when veycall ran
  type: list
  elements: dict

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
