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
  - Reads the installed packages with C(veycall list) and the black list with
    C(veycall blacklistshow), and sets C(ansible_facts.packages) in the shape that
    M(ansible.builtin.package_facts) gives it (a package's name to a list of C(name), C(version)
    and C(source), here C(veycall), with the package's C(state) beside them), and
    C(ansible_facts.veycall_blacklist).
  - A C(packages) fact that the host already has is kept, but for its entries whose source is
    C(veycall), which are replaced.
  - Uses the package-manager service alone (I(port)).
version_added: 0.4.0
author: veycall maintainers (!UNKNOWN)
extends_documentation_fragment:
  - veycall.device.common
  - ansible.builtin.action_common_attributes
  - ansible.builtin.action_common_attributes.flow
  - ansible.builtin.action_common_attributes.actiongroups
  - ansible.builtin.action_common_attributes.facts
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
    msg: >-
      {{ ansible_facts.packages | dict2items | map(attribute='value') | flatten
         | selectattr('source', 'equalto', 'veycall') | selectattr('state', 'equalto', 'running')
         | map(attribute='name') }}
"""

RETURN = r"""
ansible_facts:
  description: The facts set.
  returned: success
  type: complex
  contains:
    packages:
      description:
        - Each package's name to a list of its entries, as M(ansible.builtin.package_facts) gives
          them; those that veycall lists have C(source) C(veycall) and their C(state) (C(running) or
          C(stopped)).
      returned: success
      type: dict
      sample: {"plugin-qos": [{"name": "plugin-qos", "version": "1.0.0", "source": "veycall", "state": "running"}]}
    veycall_blacklist:
      description: The names on the black list, sorted.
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
