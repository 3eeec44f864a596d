# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
# The documentation of an action plugin of this collection (plugins/action/); nothing here runs.
"""veycall.device.upgrade: its documentation, which ansible-doc reads."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: upgrade
short_description: The upgrade service's packages at their latest version, or at an ipk file's
description:
  - Reads C(veycall -u get_status) and C(get_detail) from the upgrade service, then sends
    C(install NAME) for each package of I(name) whose latest version differs from the installed
    one, or C(install_local) with I(url) unless C(get_detail) already shows the file's version.
  - While C(get_status) says that an upgrade is under way, it sends nothing more and says so (in
    C(msg) and a warning; not a change).
  - It does not wait for the upgrade to end; M(veycall.device.upgrade_facts) with C(until) does.
  - A run that changes nothing sends C(get_status) and C(get_detail) alone (and C(probe_server)
    with I(update_cache)).
  - Uses the upgrade service alone (I(upgrade_port)).
version_added: 0.6.0
author: veycall maintainers (!UNKNOWN)
options:
  name:
    description:
      - The package, or the packages, of the upgrade service to bring to their latest version.
      - Exactly one of I(name) and I(url); a name that C(get_detail) does not list fails.
    type: list
    elements: str
  url:
    description:
      - The path or the URL of an ipk file, as the device reads it, installed with
        C(install_local); its name says the package and its version as opkg names ipk files,
        C(NAME_VERSION_ARCH.ipk), and a file name that does not follow it fails before anything is
        sent.
    type: str
  src:
    description:
      - An ipk file on the controller (looked for as M(ansible.builtin.copy) looks for its C(src)),
        put on the device at I(dest_dir) under its own file name and installed from there with
        C(install_local), as I(url) is; the same file-name rule, checked before anything is sent.
      - It goes through the connection's own file transfer (no Python on the device) to a
        temporary name beside its place, renamed into place, under C(become) as the become user;
        its checksum is compared after the copy, and a failed copy leaves nothing.
      - The file stays on the device after C(install_local), as the upgrade may go on reading it. A
        later run of the task that finds no upgrade under way and the package at the file's
        version removes it (one more command line on the device).
      - Nothing is sent where the package is at the file's version, and no file in check mode.
    type: path
    version_added: 0.7.0
  state:
    description:
      - C(latest), the only state.
    type: str
    default: latest
    choices: [latest]
  update_cache:
    description:
      - Send C(probe_server) first, so that the upgrade service reads its repository again. It is
        no change of its own (the result says C(cache_updated)). It is not sent in check mode,
        where a warning says that the prediction reads the repository as it was.
    type: bool
    default: false
extends_documentation_fragment:
  - veycall.device.common
  - veycall.device.ipk_source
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
- name: The firmware at its latest version
  veycall.device.upgrade:
    name: [kernel, rootfs]
    update_cache: true

- name: The root file system from this file
  veycall.device.upgrade:
    url: /tmp/rootfs_2.4.0_tarvoarm64.ipk
"""

RETURN = r"""
copied:
  description: Whether I(src) was put on the device.
  returned: with I(src)
  type: bool
  sample: true
commands:
  description:
    - The commands that were carried out, or in check mode would be sent. A task that fails after
      some were carried out lists those, and says C(changed).
  returned: always
  type: list
  elements: str
  sample: ["install kernel"]
uncertain:
  description:
    - The command that ended with veycall's status 4 (it went out, but no complete reply came), so
      that it may have been carried out; it counts as a change, and is not in I(commands).
  returned: when a command ended so
  type: list
  elements: str
  sample: ["install kernel"]
under_way:
  description: Whether C(get_status) said that an upgrade was under way (then nothing more was sent).
  returned: success
  type: bool
  sample: false
cache_updated:
  description: Whether C(probe_server) was sent (false in check mode).
  returned: when update_cache is true
  type: bool
  sample: true
packages:
  description: Each package, with its version C(before) the task and the C(version) to which it is
    upgraded (in check mode, would be), or which it already had.
  returned: when no upgrade was under way
  type: dict
  sample: {"kernel": {"before": "5.10.0", "version": "5.10.1"}}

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
