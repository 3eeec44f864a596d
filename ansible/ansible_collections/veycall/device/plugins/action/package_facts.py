# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""veycall.device.package_facts: the installed packages as facts."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.veycall.device.plugins.plugin_utils import replies
from ansible_collections.veycall.device.plugins.plugin_utils.veycall import VeycallAction


class ActionModule(VeycallAction):
    """Reads list and blacklistshow in one exec, and sets ansible_facts.packages (in the shape of
    ansible.builtin.package_facts, merged into the host's) and ansible_facts.veycall_blacklist."""

    def manage(self, args):
        listed = self.ask("list")
        blacklist = replies.black_list(self.read("blacklistshow")["body"])
        packages = replies.installed_packages(listed.document["body"])
        existing = (self._task_vars.get("ansible_facts") or {}).get("packages")
        facts = {
            "packages": replies.packages_fact(packages, existing if isinstance(existing, dict) else None),
            "veycall_blacklist": sorted(blacklist),
        }
        return {"changed": False, "ansible_facts": facts}
