# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""The options that every module of the collection takes."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment:  # pylint: disable=too-few-public-methods
    """Options of every veycall.device module."""

    DOCUMENTATION = r"""
options:
  executable:
    description:
      - Where veycall is on the managed host, or its name on the host's C(PATH).
      - A host without it fails the task with a message that says so.
    type: str
    default: veycall
  address:
    description:
      - The address of the services, as C(veycall -a) takes it. Without it, veycall's default,
        127.0.0.1 of the host that runs veycall.
    type: str
  port:
    description:
      - The port of the package-manager service.
    type: int
    default: 9999
  upgrade_port:
    description:
      - The port of the upgrade service.
    type: int
    default: 8899
  max_time:
    description:
      - A bound, in seconds, on each veycall run (C(veycall --max-time)).
    type: float
  device_clock:
    description:
      - After a refusal that the clocks explain, send the command once more signed with the
        device's clock (C(veycall --device-clock)), for a device whose clock is off.
    type: bool
    default: false
  retries:
    description:
      - How many more times a run is tried when veycall says status 2 (the request did not go
        out whole and no reply came, so the service cannot have acted on it). No other status is
        tried again.
    type: int
    default: 0
  delay:
    description:
      - Seconds between those tries.
    type: float
    default: 5
notes:
  - Runs veycall on the managed host through the task's connection, as M(ansible.builtin.raw)
    runs a command, with C(--json); the host needs no Python. With the local connection, veycall
    runs on the controller and reaches the device at I(address).
  - Needs veycall 0.4.0 or later on the host.
  - Check mode runs the commands that only read, and says what a run would change.
"""
