# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""The options and attributes that every module of the collection shares."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment:  # pylint: disable=too-few-public-methods
    """Options of every veycall.device module, and the attributes they all have alike (each module
    adds its own check_mode, diff_mode and facts)."""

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
      - The port of the package-manager service, which M(veycall.device.package),
        M(veycall.device.blacklist), M(veycall.device.package_facts) and M(veycall.device.doctor) use.
      - Every module takes both ports, so that one C(module_defaults) sets them for all.
    type: int
    default: 9999
  upgrade_port:
    description:
      - The port of the upgrade service, which M(veycall.device.upgrade_time) and
        M(veycall.device.doctor) use.
    type: int
    default: 8899
  max_time:
    description:
      - A bound, in seconds, on each veycall run (C(veycall --max-time)), from 0.001 to 2592000;
        written for veycall as a plain decimal.
    type: float
  device_clock:
    description:
      - After a refusal that the clocks explain, send the command once more signed with the
        services' clock, as their answer's C(Date) says it (C(veycall --device-clock)). A task that
        succeeds only thanks to it warns, with the skew.
      - Where veycall runs on the controller (the local connection, with I(address) or an SSH
        tunnel), it helps when the device's clock is off from the controller's. Where veycall runs
        on the device (over SSH), it signs with the device's own clock, and the option helps when
        the services' clock differs from it (services that keep a clock of their own); where both
        read one clock, no refusal comes from the clocks.
    type: bool
    default: false
  retries:
    description:
      - How many more times a run is tried when veycall says status 2 (the request did not go
        out whole and no reply came, so the service cannot have acted on it), and for a command
        that only reads (C(list), C(info), C(blacklistshow), C(get_time), the set-up check) also
        status 4 (no complete reply). A command that changes something is not tried again on
        status 4. 0 or more.
    type: int
    default: 0
  delay:
    description:
      - Seconds between those tries, 0 or more.
    type: float
    default: 5
attributes:
  platform:
    platforms: posix
  action:
    support: full
  async:
    support: none
  bypass_host_loop:
    support: none
  action_group:
    membership: [veycall.device.all]
notes:
  - Runs veycall on the managed host through the task's connection, as M(ansible.builtin.raw)
    runs a command, with C(--json); the host needs no Python. With the local connection, veycall
    runs on the controller and reaches the device at I(address).
  - Needs veycall 0.4.0 or later on the host.
  - Check mode runs the commands that only read, says what a run would change, and fails where a
    run would be refused for what those reads show.
  - "A play needs C(gather_facts: false), as the devices have no Python to gather facts with."
"""
