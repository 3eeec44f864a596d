# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""What the collection reads of the services' replies: the one place to adapt to a device whose
service answers otherwise than the stand-in (veycall-stub) does. The members read:

- list:          {"packages": [{"name": TEXT, "version": TEXT, "state": "running"|"stopped"}, ...]}
- install, installurl: {"package": {"state": TEXT}} (the state a package has once installed;
                 "stopped" when the reply does not say)
- blacklistshow: {"blacklist": [TEXT, ...]}
- get_time:      {"hour": N, "minute": N}
- set_time:      {"hour": N, "minute": N} (the time the service now holds; the time sent when the
                 reply does not say)
- info:          {"package": {"available": TEXT, "blacklisted": BOOL}} (a package that the
                 repository lacks: no "available", or a 404)
- get_status:    {"status": TEXT, "packages": [{"name": TEXT, "upgradable": BOOL}, ...]} (an
                 upgrade is under way while status is "upgrading"; without "upgradable", a
                 package is upgradable when its latest version differs from the installed one)
- get_detail:    {"packages": [{"name": TEXT, "version": TEXT, "latest": TEXT}, ...]} (the
                 installed version and the latest one on the upgrade server)
- any reply:     {"msg": TEXT}, the service's own words, which a failure's msg quotes
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.veycall.device.plugins.plugin_utils.failure import VeycallFailure

# The words of a package's state in the replies.
RUNNING = "running"
STOPPED = "stopped"
# The state of a package just installed, when its reply does not say.
INSTALLED_STATE = STOPPED


def _member(body, name, kind, command):
    if not isinstance(body, dict) or not isinstance(body.get(name), kind):
        raise VeycallFailure(
            "the %s reply has no %r member of the shape this collection reads (%s): adapt "
            "plugins/plugin_utils/replies.py to the device's service" % (command, name, kind.__name__)
        )
    return body[name]


def _named_packages(body, command):
    """The objects of the "packages" list of a command's reply, each with a name."""
    for package in _member(body, "packages", list, command):
        if not isinstance(package, dict) or not isinstance(package.get("name"), str):
            raise VeycallFailure(
                "the %s reply names a package without a name: adapt plugins/plugin_utils/replies.py" % command
            )
        yield package


def installed_packages(body):
    """The installed packages of a list reply: name -> {"name", "version", "state"}."""
    packages = {}
    for package in _named_packages(body, "list"):
        packages[package["name"]] = {
            "name": package["name"],
            "version": package.get("version"),
            "state": package.get("state"),
        }
    return packages


def installed(body):
    """The state and the version of a package that an install reply says: the state it has when
    the reply does not say, and None for a version it does not name."""
    package = body.get("package") if isinstance(body, dict) else None
    if not isinstance(package, dict):
        return INSTALLED_STATE, None
    state = package.get("state") if isinstance(package.get("state"), str) else INSTALLED_STATE
    version = package.get("version") if isinstance(package.get("version"), str) else None
    return state, version


def black_list(body):
    """The names on the black list of a blacklistshow reply."""
    return list(_member(body, "blacklist", list, "blacklistshow"))


def upgrade_time(body):
    """The hour and minute of a get_time reply."""
    return _member(body, "hour", int, "get_time"), _member(body, "minute", int, "get_time")


def set_time(body, sent):
    """The hour and minute that a set_time reply says the service holds, or sent when it does not."""
    if isinstance(body, dict) and isinstance(body.get("hour"), int) and isinstance(body.get("minute"), int):
        return body["hour"], body["minute"]
    return sent


def package_info(body):
    """What an info reply says of a package: whether the repository has it, and whether it is on
    the black list."""
    package = _member(body, "package", dict, "info")
    return package.get("available") is not None, package.get("blacklisted") is True


# The status word of get_status while an upgrade is under way.
UPGRADING = "upgrading"


def upgrade_status(body):
    """The status word of a get_status reply, and whether it says that an upgrade is under way."""
    status = _member(body, "status", str, "get_status")
    return status, status == UPGRADING


def upgrade_detail(body):
    """The packages of a get_detail reply: name -> {"version", "latest"}."""
    return {
        package["name"]: {"version": package.get("version"), "latest": package.get("latest")}
        for package in _named_packages(body, "get_detail")
    }


def upgrade_packages(status_body, detail_body):
    """Each package of the upgrade service, from a get_status and a get_detail reply: name ->
    {"installed", "latest", "upgradable"}; upgradable as get_status says, or, where it does not,
    the latest version differing from the installed one."""
    said = {}
    for package in _member(status_body, "packages", list, "get_status"):
        if isinstance(package, dict) and isinstance(package.get("upgradable"), bool):
            said[package.get("name")] = package["upgradable"]
    return {
        name: {
            "installed": package["version"],
            "latest": package["latest"],
            "upgradable": said.get(name, package["version"] != package["latest"]),
        }
        for name, package in upgrade_detail(detail_body).items()
    }


# The source that the packages fact names for the packages that veycall lists.
FACT_SOURCE = "veycall"


def packages_fact(packages, existing=None):
    """ansible_facts.packages as ansible.builtin.package_facts gives it (a name to a list of
    {name, version, source}), the packages of a list reply with source veycall and their state
    beside, merged into the fact the host already has: its entries from veycall are replaced, the
    others kept."""
    fact = {}
    for name, entries in (existing or {}).items():
        kept = [entry for entry in entries if not isinstance(entry, dict) or entry.get("source") != FACT_SOURCE]
        if kept:
            fact[name] = kept
    for name, package in packages.items():
        fact.setdefault(name, []).append(
            {"name": name, "version": package["version"], "source": FACT_SOURCE, "state": package["state"]}
        )
    return fact


def service_message(document):
    """The service's own words in the reply body of a veycall document ({"msg": ...}), or None."""
    body = document.get("body")
    if isinstance(body, dict) and isinstance(body.get("msg"), str):
        return body["msg"]
    return None
