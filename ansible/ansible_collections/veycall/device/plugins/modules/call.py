# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
# The documentation of an action plugin of this collection (plugins/action/); nothing here runs.
"""veycall.device.call: its documentation, which ansible-doc reads."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: call
short_description: Any command word of a device's services
description:
  - Runs one of the 21 command words of veycall (C(veycall WORD ARGUMENT), or C(veycall -u ...)
    for the upgrade service), for what no module covers (C(trigger_timer), C(reload_zlog),
    C(blacklistclear), ...), and returns veycall's document.
  - The word, and whether it takes an argument, are checked against the service's words before
    anything is sent.
  - C(changed) is false for the words that only read (C(list), C(info), C(blacklistshow),
    C(get_status), C(get_detail), C(get_time)) and for the refreshes of a repository's index
    (C(update), C(probe_server)), true for the others.
  - In check mode only the six words that read are sent; C(changed) says what a run would report,
    and no refusal is predicted.
  - Uses the package-manager service (I(port)) or the upgrade service (I(upgrade_port)), as
    I(service) says.
version_added: 0.5.0
author: veycall maintainers (!UNKNOWN)
options:
  word:
    description:
      - The command word.
    type: str
    required: true
  argument:
    description:
      - Its argument, for a word that takes one (a package, a URL, a file, or the JSON text of
        C(set_time)).
    type: str
  service:
    description:
      - The service whose word it is.
    type: str
    default: veyipk
    choices: [veyipk, upgrade]
extends_documentation_fragment:
  - veycall.device.common
  - ansible.builtin.action_common_attributes
  - ansible.builtin.action_common_attributes.flow
  - ansible.builtin.action_common_attributes.actiongroups
attributes:
  check_mode:
    support: partial
    details: Only the words that read are sent; no refusal is predicted.
  diff_mode:
    support: none
"""

EXAMPLES = r"""
- name: Every timer of the upgrade service now
  veycall.device.call:
    service: upgrade
    word: trigger_timer

- name: A log configuration read again
  veycall.device.call:
    service: upgrade
    word: reload_zlog
    argument: /etc/zlog.conf
"""

RETURN = r"""
document:
  description: veycall's document of the run (null in check mode for a word that was not sent).
  returned: success
  type: dict
  sample: {"command": "trigger_timer", "finding": "healthy", "exit_status": 0, "body": {"result": 0}}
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
  sample: [{"command": "trigger_timer", "exit_status": 0, "finding": "healthy", "status": 200}]
"""
