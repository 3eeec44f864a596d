# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""What the collection reads of the services' replies: the one place to adapt to a device whose
service answers otherwise than the stand-in (veycall-stub) does. The members read, each checked
for its kind (text, an integer, true or false, a list, an object; true is no integer), a member
missing or of another kind a failure that names the command, the member and what was found;
only the members said to be optional may be left out, and their absence means what is said:

- list:          {"packages": [{"name": TEXT, "version": TEXT, "state": "running"|"stopped"}, ...]}
- install, installurl: {"package": {"state": TEXT, "version": TEXT}} (optional: the state a
                 package has once installed, "stopped" when the reply does not say)
- blacklistshow: {"blacklist": [TEXT, ...]}
- get_time:      {"hour": N, "minute": N}
- set_time:      {"hour": N, "minute": N} (optional, both or neither: the time the service now
                 holds; the time sent when the reply does not say)
- info:          {"package": {"available": TEXT, "blacklisted": BOOL}} (a package that the
                 repository lacks: no "available" or null, or a 404; no "blacklisted": not on
                 the black list)
- get_status:    {"status": TEXT, "packages": [{"name": TEXT, "upgradable": BOOL}, ...]} (an
                 upgrade is under way while status is "upgrading"; "packages" and "upgradable"
                 optional: without them, a package is upgradable when its latest version differs
                 from the installed one)
- get_detail:    {"packages": [{"name": TEXT, "version": TEXT, "latest": TEXT}, ...]} (the
                 installed version and the latest one on the upgrade server)
- any reply:     {"msg": TEXT}, the service's own words, which a failure's msg quotes
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

from ansible_collections.veycall.device.plugins.plugin_utils.failure import VeycallFailure

# The words of a package's state in the replies.
RUNNING = "running"
STOPPED = "stopped"
# The state of a package just installed, when its reply does not say.
INSTALLED_STATE = STOPPED


# Each kind of member as a failure names it; a JSON true is no integer here.
_KINDS = {str: "text", int: "an integer", bool: "true or false", list: "a list", dict: "an object"}
_ABSENT = object()


def _said(value):
    """A member's value as a failure shows it: its kind, and its start."""
    if value is _ABSENT:
        return "missing"
    if value is None:
        return "null"
    kind = {bool: "true or false", int: "an integer", float: "a number", str: "text", list: "a list",
            dict: "an object"}.get(type(value), type(value).__name__)
    shown = json.dumps(value)
    return "%s (%s)" % (kind, shown if len(shown) <= 40 else shown[:37] + "...")


def _typed(value, kind, command, member):
    """value when it is of kind (bool is no int), else a failure that names the command, the
    member and what was found."""
    if isinstance(value, kind) and (kind is bool or not isinstance(value, bool)):
        return value
    raise VeycallFailure(
        "the %s reply's %s is %s where this collection reads %s: adapt plugins/plugin_utils/replies.py to "
        "the device's service" % (command, member, _said(value), _KINDS[kind])
    )


def _member(body, name, kind, command, optional=None):
    """The member name of a reply's body, of kind; with optional (what its absence means), it may be
    left out, and may not be of another kind."""
    _typed(body, dict, command, "body")
    if name not in body and optional is not None:
        return optional
    return _typed(body.get(name, _ABSENT), kind, command, name)


def _named_packages(body, command, members):
    """The objects of the "packages" list of a command's reply: each with a name and the text
    members that the collection reads (members: name -> what its absence means, or None for one that
    must be there)."""
    for index, package in enumerate(_member(body, "packages", list, command)):
        where = "packages[%d]" % index
        _typed(package, dict, command, where)
        found = {"name": _typed(package.get("name", _ABSENT), str, command, where + ".name")}
        for member, absent in members.items():
            if member not in package and absent is not None:
                found[member] = absent
            else:
                found[member] = _typed(package.get(member, _ABSENT), str, command, "%s.%s" % (where, member))
        yield found


def _by_name(packages, command):
    """The packages by name; a name that stands twice fails, since which one holds no reader can tell."""
    found = {}
    for package in packages:
        if package["name"] in found:
            raise VeycallFailure("the %s reply names the package %s twice: which one holds, this collection cannot "
                                 "tell" % (command, json.dumps(package["name"])))
        found[package["name"]] = package
    return found


def installed_packages(body):
    """The installed packages of a list reply: name -> {"name", "version", "state"}."""
    return _by_name(_named_packages(body, "list", {"version": None, "state": None}), "list")


def installed(body):
    """The state and the version of a package that an install reply says: the state it has when
    the reply does not say, and None for a version it does not name (the service may leave out
    package, and its state and version, or answer with no body at all)."""
    package = {} if body is None else _member(body, "package", dict, "install", optional={})
    state = _member(package, "state", str, "install", optional=INSTALLED_STATE)
    version = package.get("version")
    return state, None if version is None else _typed(version, str, "install", "package.version")


def black_list(body):
    """The names on the black list of a blacklistshow reply."""
    names = _member(body, "blacklist", list, "blacklistshow")
    return [_typed(name, str, "blacklistshow", "blacklist[%d]" % index) for index, name in enumerate(names)]


def _time_of(body, command):
    """The hour (0 to 23) and minute (0 to 59) of a reply; one out of its range fails."""
    hour, minute = _member(body, "hour", int, command), _member(body, "minute", int, command)
    for name, value, top in (("hour", hour, 23), ("minute", minute, 59)):
        if not 0 <= value <= top:
            raise VeycallFailure("the %s reply's %s is %d, which is no %s of a time (0 to %d)"
                                 % (command, name, value, name, top))
    return hour, minute


def upgrade_time(body):
    """The hour and minute of a get_time reply."""
    return _time_of(body, "get_time")


def set_time(body, sent):
    """The hour and minute that a set_time reply says the service holds, or sent when it leaves
    both out."""
    if not isinstance(body, dict) or ("hour" not in body and "minute" not in body):
        return sent
    return _time_of(body, "set_time")


def package_info(body):
    """What an info reply says of a package: whether the repository has it (available, its
    version; left out when it lacks it), and whether it is on the black list (blacklisted; left
    out when it is not)."""
    package = _member(body, "package", dict, "info")
    available = package.get("available")
    if available is not None:
        _typed(available, str, "info", "package.available")
    return available is not None, _member(package, "blacklisted", bool, "info", optional=False)


# The status word of get_status while an upgrade is under way.
UPGRADING = "upgrading"


def upgrade_status(body):
    """The status word of a get_status reply, and whether it says that an upgrade is under way."""
    status = _member(body, "status", str, "get_status")
    return status, status == UPGRADING


def upgrade_detail(body):
    """The packages of a get_detail reply: name -> {"version", "latest"}."""
    return {name: {"version": package["version"], "latest": package["latest"]}
            for name, package in _by_name(_named_packages(body, "get_detail", {"version": None, "latest": None}),
                                          "get_detail").items()}


def upgrade_packages(status_body, detail_body):
    """Each package of the upgrade service, from a get_status and a get_detail reply: name ->
    {"installed", "latest", "upgradable"}; upgradable as get_status says, or, where it does not
    (get_status may leave out its packages, and a package's upgradable), the latest version
    differing from the installed one."""
    said = {}
    for index, package in enumerate(_member(status_body, "packages", list, "get_status", optional=[])):
        where = "packages[%d]" % index
        _typed(package, dict, "get_status", where)
        name = _typed(package.get("name", _ABSENT), str, "get_status", where + ".name")
        if "upgradable" in package:
            said[name] = _typed(package["upgradable"], bool, "get_status", where + ".upgradable")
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


def printable(text):
    """A service's text as a diff shows it: its control characters escaped, so that none of them
    reaches the terminal."""
    return "".join(character if character >= " " and character != "\x7f" else
                   json.dumps(character)[1:-1] if character in "\b\f\n\r\t" else "\\u%04x" % ord(character)
                   for character in str(text))


def service_message(document):
    """The service's own words in the reply body of a veycall document ({"msg": ...}), or None."""
    body = document.get("body")
    if isinstance(body, dict) and isinstance(body.get("msg"), str):
        return body["msg"]
    return None
