# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""veycall.device.doctor: the set-up check of veycall --doctor."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.veycall.device.plugins.plugin_utils.veycall import (
    COMMON_OPTIONS, JUDGED_GOES_ON, VeycallAction)

# The ports at which veycall --doctor with neither -u nor -p checks both services: the options'
# defaults, which are veycall's.
DEFAULT_PORTS = (COMMON_OPTIONS["port"]["default"], COMMON_OPTIONS["upgrade_port"]["default"])


class ActionModule(VeycallAction):
    """The --doctor check: both services in one run at their default ports, else one run per
    service in one exec; fails on the services it checks that are not healthy."""

    OPTIONS = dict(
        service=dict(type="str", default="both", choices=["veyipk", "upgrade", "both"]),
    )

    def manage(self, args):
        if args["service"] == "both" and (args["port"], args["upgrade_port"]) == DEFAULT_PORTS:
            runs = [self.ask("--doctor", upgrade=None, how=JUDGED_GOES_ON)]
        else:
            runs = [self.ask("--doctor", upgrade=service == "upgrade", how=JUDGED_GOES_ON)
                    for service in ("veyipk", "upgrade") if args["service"] in (service, "both")]
        self.settle()
        services = [service for run in runs for service in run.document["services"]]
        healthy = all(service["finding"] == "healthy" for service in services)
        result = {"changed": False, "healthy": healthy, "services": services}
        if not healthy:
            # The first service checked that is not healthy decided the result, as it decides the
            # status of a run that checks both.
            first = next(service for service in services if service["finding"] != "healthy")
            self._record.last = (first["exit_status"], None)
            # A refusal that the clocks explain is said once, with the advice, not in the check's own
            # lines as well.
            causes = [
                "%s: %s" % (service["service"], service["finding"]) if service["finding"] == "refused-clock"
                else "%s: %s: %s" % (service["service"], service["finding"], "; ".join(service["lines"][-2:]))
                for service in services
                if service["finding"] != "healthy"
            ]
            skewed = [service for service in services if service["finding"] == "refused-clock"]
            if skewed and not args["device_clock"]:
                causes.append(self.clock_advice(skewed[0]))
            elif skewed:
                causes.append(self.clocks(skewed[0])[0])
            result.update(failed=True, msg=" | ".join(causes))
        return result
