# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""veycall.device.blacklist: packages on the black list or off it."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.veycall.device.plugins.plugin_utils import replies
from ansible_collections.veycall.device.plugins.plugin_utils.veycall import VeycallAction


def _shown(names):
    return "".join("%s\n" % replies.printable(name) for name in sorted(names))


class ActionModule(VeycallAction):
    """Reads blacklistshow once, then adds or deletes only what differs."""

    OPTIONS = dict(
        name=dict(type="list", elements="str", required=True),
        state=dict(type="str", default="present", choices=["present", "absent"]),
    )

    def manage(self, args):
        listed = set(replies.black_list(self.read("blacklistshow")["body"]))
        before = _shown(listed)
        if args["state"] == "present":
            commands = [("blacklistadd", name) for name in args["name"] if name not in listed]
            listed.update(args["name"])
        else:
            commands = [("blacklistdel", name) for name in args["name"] if name in listed]
            listed.difference_update(args["name"])
        # A name given twice is one command.
        commands = list(dict.fromkeys(commands))
        for word, name in commands:
            self.change(word, name)
        result = {
            "changed": bool(commands),
            "commands": ["%s %s" % step for step in commands],
            "blacklist": sorted(listed),
        }
        result.update(self.diff(before, _shown(listed)))
        return result
