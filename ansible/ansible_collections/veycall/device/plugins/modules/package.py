# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
# The documentation of an action plugin of this collection (plugins/action/); nothing here runs.
"""veycall.device.package: its documentation, which ansible-doc reads."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: package
short_description: Add-on packages of a device present, absent, started or stopped
description:
  - Reads the installed packages with C(veycall list) once, then sends only the commands that
    change something (C(install), C(uninstall), C(start), C(stop)) to the package-manager service.
  - A run that repeats changes nothing.
version_added: 0.4.0
author: veycall maintainers
options:
  name:
    description:
      - The package, or the packages, to manage.
    type: list
    elements: str
    required: true
  state:
    description:
      - C(present) installs what is missing, C(absent) uninstalls what is installed; C(started) and
        C(stopped) imply C(present), and start or stop the package as well.
    type: str
    default: present
    choices: [present, absent, started, stopped]
extends_documentation_fragment:
  - veycall.device.common
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
"""

EXAMPLES = r"""
- name: plugin-qos installed and running
  veycall.device.package:
    name: plugin-qos
    state: started

- name: Two packages gone
  veycall.device.package:
    name: [plugin-vpn, plugin-dns]
    state: absent
"""

RETURN = r"""
commands:
  description: The commands that were sent, or in check mode would be.
  returned: always
  type: list
  elements: str
  sample: ["install plugin-qos", "start plugin-qos"]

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
