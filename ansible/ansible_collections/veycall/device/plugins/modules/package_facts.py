# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
# The documentation of an action plugin of this collection (plugins/action/); nothing here runs.
"""veycall.device.package_facts: its documentation, which ansible-doc reads."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: package_facts
short_description: The add-on packages of a device as facts
description:
  - Reads the installed packages with C(veycall list) and sets C(ansible_facts.veycall_packages).
version_added: 0.4.0
author: veycall maintainers
extends_documentation_fragment:
  - veycall.device.common
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
  facts:
    support: full
"""

EXAMPLES = r"""
- name: Read the packages
  veycall.device.package_facts:

- name: Say which run
  ansible.builtin.debug:
    msg: "{{ ansible_facts.veycall_packages | selectattr('state', 'equalto', 'running') | map(attribute='name') }}"
"""

RETURN = r"""
ansible_facts:
  description: The facts set.
  returned: success
  type: complex
  contains:
    veycall_packages:
      description: The installed packages.
      returned: success
      type: list
      elements: dict
      sample: [{"name": "plugin-qos", "version": "1.0.0", "state": "running"}]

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
