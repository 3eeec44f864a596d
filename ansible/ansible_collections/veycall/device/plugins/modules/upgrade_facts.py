# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
# The documentation of an action plugin of this collection (plugins/action/); nothing here runs.
"""veycall.device.upgrade_facts: its documentation, which ansible-doc reads."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: upgrade_facts
short_description: The upgrade service's status, packages and auto-upgrade time as facts
description:
  - Reads C(veycall -u get_status), C(get_detail) and C(get_time) from the upgrade service, and
    sets C(ansible_facts.veycall_upgrade) - the service's status, whether an upgrade is under way,
    each package's installed and latest version and whether it can be upgraded, and the
    auto-upgrade time. It only reads.
  - To wait for the end of an upgrade, run it with the task keywords C(until), C(retries) and
    C(delay); the module's own I(retries) and I(delay) are veycall's tries of one run.
  - Uses the upgrade service alone (I(upgrade_port)).
version_added: 0.6.0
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
- name: Read the upgrade service's state
  veycall.device.upgrade_facts:

- name: Wait for the upgrade to end
  veycall.device.upgrade_facts:
  register: upgrade_state
  until: not upgrade_state.ansible_facts.veycall_upgrade.under_way
  retries: 60
  delay: 10
"""

RETURN = r"""
ansible_facts:
  description: The facts set.
  returned: success
  type: complex
  contains:
    veycall_upgrade:
      description:
        - C(status), the status word of C(get_status); C(under_way), whether it says that an
          upgrade is under way; C(packages), each package's name to its C(installed) and C(latest)
          version and whether it is C(upgradable); C(time), the auto-upgrade C(hour) and C(minute).
      returned: success
      type: dict
      sample: {"status": "idle", "under_way": false,
               "packages": {"kernel": {"installed": "5.10.0", "latest": "5.10.1", "upgradable": true}},
               "time": {"hour": 3, "minute": 0}}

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
