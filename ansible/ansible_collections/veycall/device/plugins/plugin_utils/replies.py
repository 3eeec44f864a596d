# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""What the collection reads of the services' replies: the one place to adapt to a device whose
service answers otherwise than the stand-in (veycall-stub) does. The members read:

- list:          {"packages": [{"name": TEXT, "version": TEXT, "state": "running"|"stopped"}, ...]}
- install:       {"package": {"state": TEXT}} (the state a package has once installed; "stopped"
                 when the reply does not say)
- blacklistshow: {"blacklist": [TEXT, ...]}
- get_time:      {"hour": N, "minute": N}
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.veycall.device.plugins.plugin_utils.veycall import VeycallFailure

# The state of a package just installed, when its reply does not say.
INSTALLED_STATE = "stopped"


def _member(body, name, kind, command):
    if not isinstance(body, dict) or not isinstance(body.get(name), kind):
        raise VeycallFailure(
            "the %s reply has no %r member of the shape this collection reads (%s): adapt "
            "plugins/plugin_utils/replies.py to the device's service" % (command, name, kind.__name__)
        )
    return body[name]


def installed_packages(body):
    """The installed packages of a list reply: name -> {"name", "version", "state"}."""
    packages = {}
    for package in _member(body, "packages", list, "list"):
        if not isinstance(package, dict) or not isinstance(package.get("name"), str):
            raise VeycallFailure("the list reply names a package without a name: adapt plugins/plugin_utils/replies.py")
        packages[package["name"]] = {
            "name": package["name"],
            "version": package.get("version"),
            "state": package.get("state"),
        }
    return packages


def installed_state(body):
    """The state of a package that an install reply says, or the state it has when it does not."""
    package = body.get("package") if isinstance(body, dict) else None
    if isinstance(package, dict) and isinstance(package.get("state"), str):
        return package["state"]
    return INSTALLED_STATE


def black_list(body):
    """The names on the black list of a blacklistshow reply."""
    return list(_member(body, "blacklist", list, "blacklistshow"))


def upgrade_time(body):
    """The hour and minute of a get_time reply."""
    return _member(body, "hour", int, "get_time"), _member(body, "minute", int, "get_time")
