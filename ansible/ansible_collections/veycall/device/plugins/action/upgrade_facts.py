# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""veycall.device.upgrade_facts: the upgrade service's state as facts."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.veycall.device.plugins.plugin_utils import replies
from ansible_collections.veycall.device.plugins.plugin_utils.veycall import VeycallAction


class ActionModule(VeycallAction):
    """Reads get_status, get_detail and get_time in one exec, and sets ansible_facts.veycall_upgrade."""

    def manage(self, args):
        runs = [self.ask(word, upgrade=True) for word in ("get_status", "get_detail", "get_time")]
        self.settle()
        status_body, detail_body, time_body = (run.document["body"] for run in runs)
        status, under_way = replies.upgrade_status(status_body)
        hour, minute = replies.upgrade_time(time_body)
        fact = {
            "status": status,
            "under_way": under_way,
            "packages": replies.upgrade_packages(status_body, detail_body),
            "time": {"hour": hour, "minute": minute},
        }
        return {"changed": False, "ansible_facts": {"veycall_upgrade": fact}}
