# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""veycall.device.doctor: the set-up check of veycall --doctor."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.veycall.device.plugins.plugin_utils.veycall import CLOCK_ADVICE, VeycallAction


class ActionModule(VeycallAction):
    """One --doctor check per service; fails on the services it checks that are not healthy."""

    OPTIONS = dict(
        service=dict(type="str", default="both", choices=["veyipk", "upgrade", "both"]),
    )

    def manage(self, args):
        services = []
        for service in ("veyipk", "upgrade"):
            if args["service"] in (service, "both"):
                document = self.veycall("--doctor", upgrade=service == "upgrade")
                services += document["services"]
        healthy = all(service["finding"] == "healthy" for service in services)
        result = {"changed": False, "healthy": healthy, "services": services}
        if not healthy:
            causes = [
                "%s: %s: %s" % (service["service"], service["finding"], "; ".join(service["lines"][-2:]))
                for service in services
                if service["finding"] != "healthy"
            ]
            if any(service["finding"] == "refused-clock" for service in services) and not args["device_clock"]:
                causes.append(CLOCK_ADVICE)
            result.update(failed=True, msg=" | ".join(causes))
        return result
