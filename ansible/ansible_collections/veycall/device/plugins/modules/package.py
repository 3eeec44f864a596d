# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
# The documentation of an action plugin of this collection (plugins/action/); nothing here runs.
"""veycall.device.package: its documentation, which ansible-doc reads."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: package
short_description: Add-on packages of a device present, absent, started, stopped or restarted
description:
  - Reads the installed packages with C(veycall list) once, then sends only the commands that
    change something (C(install), C(installurl), C(uninstall), C(start), C(stop)) to the
    package-manager service, each decided from the state the one before left (an install reply
    says the state in which it leaves the package).
  - A run that repeats changes nothing, and sends C(list) alone (and C(update) with
    I(update_cache)).
  - In check mode it also reads C(info) for each package that a run would install by I(name), and
    fails, as the run would, for one that the repository lacks or that is on the black list.
  - Uses the package-manager service alone (I(port)).
version_added: 0.4.0
author: veycall maintainers (!UNKNOWN)
options:
  name:
    description:
      - The package, or the packages, to manage, from the service's repository.
      - Exactly one of I(name) and I(url).
    type: list
    elements: str
  url:
    description:
      - The path or the URL of an ipk file, as the device reads it, installed with
        C(installurl); the states apply to the package that the file holds.
      - The file's name says the package and its version as opkg names ipk files,
        C(NAME_VERSION_ARCH.ipk); a file name that does not follow it fails before anything is sent.
      - The package present at the file's version is not installed again; only the state's C(start)
        or C(stop) is sent. Present at another version, it is replaced (the service has no command
        that replaces a package) - C(blacklistshow) is read first, and nothing is sent for a package
        on the black list; otherwise C(uninstall), C(installurl), then the state's commands from the
        state that the C(installurl) reply reports (for C(present), C(start) when it was running).
      - With C(state=absent), whatever version is installed is uninstalled.
      - In check mode, C(blacklistshow) is read where a run would install the file, and the task
        fails for a package on the black list; the repository is not asked.
    type: str
    version_added: 0.6.0
  src:
    description:
      - An ipk file on the controller (looked for as M(ansible.builtin.copy) looks for its C(src)),
        put on the device at I(dest_dir) under its own file name and installed from there with
        C(installurl), as I(url) is; the same file-name rule, checked before anything is sent.
      - The file goes through the connection's own file transfer (no Python on the device) to a
        temporary name beside its place and is renamed into place, under C(become) as the become
        user; its checksum is compared after the copy. It is removed after the install, whatever
        the install said; a failed copy (a full disk, say) fails the task and leaves nothing.
      - Nothing is sent where the package is at the file's version, and no file in check mode.
    type: path
    version_added: 0.7.0
  state:
    description:
      - C(present) installs what is missing, C(absent) uninstalls what is installed; C(started) and
        C(stopped) imply C(present), and start or stop the package as well.
      - C(restarted) implies C(present), and stops the package (when it runs) and starts it; it is
        always a change, so that a handler restarts a plugin in one task.
    type: str
    default: present
    choices: [present, absent, started, stopped, restarted]
  update_cache:
    description:
      - Refresh the package repository's index (C(veycall update)) before C(list). The refresh
        alone is no change (the result says C(cache_updated)), so a second run still changes
        nothing. It is not sent in check mode; there, a package that the repository lacks gives a
        warning (the refresh may bring it) instead of a failure.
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
- name: plugin-qos installed and running
  veycall.device.package:
    name: plugin-qos
    state: started

- name: Two packages gone
  veycall.device.package:
    name: [plugin-vpn, plugin-dns]
    state: absent

- name: plugin-qos at the version of this file, running as it was
  veycall.device.package:
    url: http://repository.example/ipk/plugin-qos_1.1.0_tarvoarm64.ipk

- name: An ipk of one's own, from the controller's files/ folder, running
  veycall.device.package:
    src: plugin-vpn_2.2.0_tarvoarm64.ipk
    state: started

- name: Restart a plugin (a handler, say)
  veycall.device.package:
    name: plugin-qos
    state: restarted
"""

RETURN = r"""
copied:
  description: Whether I(src) was put on the device (it is removed again after the install).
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
  sample: ["install plugin-qos", "start plugin-qos"]
uncertain:
  description:
    - The command that ended with veycall's status 4 (it went out, but no complete reply came), so
      that it may have been carried out; it counts as a change, and is not in I(commands).
  returned: when a command ended so
  type: list
  elements: str
  sample: ["install plugin-qos"]
cache_updated:
  description: Whether the repository's index was refreshed (false in check mode).
  returned: when update_cache is true
  type: bool
  sample: true
packages:
  description: Each package named, with the C(state) (C(running), C(stopped) or C(absent)) and the
    C(version) in which the task leaves it (in check mode, in which a run would).
  returned: success
  type: dict
  sample: {"plugin-qos": {"state": "running", "version": "1.0.0"}}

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
