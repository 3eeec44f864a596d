# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""veycall.device.package_facts: the installed packages as facts."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.veycall.device.plugins.plugin_utils import replies
from ansible_collections.veycall.device.plugins.plugin_utils.veycall import VeycallAction


class ActionModule(VeycallAction):
    """Reads list, and sets ansible_facts.veycall_packages."""

    def manage(self, args):
        packages = replies.installed_packages(self.read("list")["body"])
        return {"changed": False, "ansible_facts": {"veycall_packages": list(packages.values())}}
