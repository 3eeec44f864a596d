# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""veycall.device.upgrade_time: the auto-upgrade time of the upgrade service."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json

from ansible_collections.veycall.device.plugins.plugin_utils import replies
from ansible_collections.veycall.device.plugins.plugin_utils.veycall import VeycallAction, VeycallFailure


def time_problem(hour, minute):
    """What is wrong with the time asked for, or None."""
    if not 0 <= hour <= 23:
        return "hour must be 0 to 23, not %d" % hour
    if minute is not None and not 0 <= minute <= 59:
        return "minute must be 0 to 59, not %d" % minute
    return None


class ActionModule(VeycallAction):
    """Reads get_time, and sends set_time only when the time differs: without minute, the hour
    alone is compared, and the minute read is sent with it, so that the device keeps it. The
    result says the time that the service reports after set_time."""

    OPTIONS = dict(
        hour=dict(type="int", required=True),
        minute=dict(type="int"),
    )

    def manage(self, args):
        problem = time_problem(args["hour"], args["minute"])
        if problem:
            raise VeycallFailure(problem)
        hour, minute = replies.upgrade_time(self.read("get_time", upgrade=True)["body"])
        wanted = {"hour": args["hour"], "minute": minute if args["minute"] is None else args["minute"]}
        changed = (hour, minute) != (wanted["hour"], wanted["minute"])
        after = (wanted["hour"], wanted["minute"])
        if changed:
            run = self.change("set_time", json.dumps(wanted, separators=(",", ":")), upgrade=True)
            if run is not None:
                self.settle()
                after = replies.set_time(run.document["body"], after)
        result = {"changed": changed, "hour": after[0], "minute": after[1]}
        result.update(self.diff("%02d:%02d\n" % (hour, minute), "%02d:%02d\n" % after))
        return result
