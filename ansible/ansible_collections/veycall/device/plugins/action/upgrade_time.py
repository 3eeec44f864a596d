# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""veycall.device.upgrade_time: the auto-upgrade time of the upgrade service."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

from ansible_collections.veycall.device.plugins.plugin_utils import replies
from ansible_collections.veycall.device.plugins.plugin_utils.veycall import VeycallAction


class ActionModule(VeycallAction):
    """Reads get_time, and sends set_time only when the time differs: without minute, the hour
    alone is compared and sent."""

    OPTIONS = dict(
        hour=dict(type="int", required=True),
        minute=dict(type="int"),
    )

    def manage(self, args):
        hour, minute = replies.upgrade_time(self.read("get_time", upgrade=True)["body"])
        wanted = {"hour": args["hour"]}
        if args["minute"] is not None:
            wanted["minute"] = args["minute"]
        changed = hour != args["hour"] or (args["minute"] is not None and minute != args["minute"])
        if changed:
            self.change("set_time", json.dumps(wanted, separators=(",", ":")), upgrade=True)
        after_minute = minute if args["minute"] is None else args["minute"]
        result = {"changed": changed, "hour": args["hour"], "minute": after_minute}
        result.update(self.diff("%02d:%02d\n" % (hour, minute), "%02d:%02d\n" % (args["hour"], after_minute)))
        return result
