# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
# The documentation of an action plugin of this collection (plugins/action/); nothing here runs.
"""veycall.device.client: its documentation, which ansible-doc reads."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: client
short_description: veycall itself on a device, with no Python there
description:
  - Puts veycall's static executable I(src) from the controller at I(executable) on the device,
    or removes it, so that the collection's other modules find it there.
  - One command line on the device says what it holds (its checksum with busybox's C(sha256sum),
    else C(md5sum), else its size, and its C(--version)); when that is the content of I(src),
    nothing is sent. The checksum and the version of I(src) are read from the file on the
    controller, never by running it (a device build does not run there).
  - Otherwise the file goes through the connection's own file transfer straight to a temporary
    name in the directory of I(executable), and is renamed into place with mode 0755, so that a
    device never holds half a veycall and no remote temporary directory is needed. Under
    C(become), the file goes to the login user's home first, and is copied and moved as the
    become user. A failed transfer leaves the old executable and no temporary file.
  - Warns when I(executable) belongs to a package that opkg installed, since opkg's record of it
    will no longer match the file.
  - A directory at I(executable) fails the task before anything is sent. A symbolic link there is
    read through; where the content differs, the file takes the link's place (the file it pointed
    to stays as it was), and C(replaced_link) and a warning say so.
  - Of the common options it uses I(executable) alone, which must be a path here; the services
    are not asked.
  - Over SSH, a device without an SFTP server or scp takes the file through C(dd) when the
    connection falls back to it (C(ansible_ssh_transfer_method=piped) says so at once).
version_added: 0.5.0
author: veycall maintainers (!UNKNOWN)
options:
  src:
    description:
      - veycall's static executable on the controller (the C(static) or C(device-arm64) preset's
        build), looked for as M(ansible.builtin.copy) looks for its I(src). Needed with
        C(state=present).
    type: path
  state:
    description:
      - C(present) puts I(src) at I(executable); C(absent) removes the file there.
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
- name: veycall on the device
  veycall.device.client:
    src: build/device-arm64/veycall
    executable: /usr/bin/veycall
"""

RETURN = r"""
version:
  description: What C(veycall --version) says on the device after the task (in check mode, what
    it would say), or null when there is no file or it does not say.
  returned: success
  type: str
  sample: veycall 0.6.0
checksum:
  description: The checksum of the file on the device after the task, of the kind the device can
    make (sha256, md5, or its size in bytes), or null when there is none.
  returned: success
  type: str
  sample: 9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08
replaced_link:
  description: Where the symbolic link at I(executable) pointed, when the file replaced it (in
    check mode, would replace it); the file it pointed to stays as it was.
  returned: when a symbolic link was at I(executable) and the file differed
  type: str
  sample: /opt/veycall/bin/veycall
"""
