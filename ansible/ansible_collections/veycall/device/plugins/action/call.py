# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""veycall.device.call: any command word of either service, for what no module covers."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible_collections.veycall.device.plugins.plugin_utils.command_words import WORDS
from ansible_collections.veycall.device.plugins.plugin_utils.veycall import VeycallAction, VeycallFailure


def word_problem(service, word, argument):
    """What is wrong with a word and its argument for a service, or None: an unknown word would make
    veycall print its help, and a missing argument its usage."""
    words = WORDS[service]
    if word not in words:
        return "%s is not a command word of the %s service; its words: %s" % (word, service, ", ".join(words))
    takes = words[word][0]
    if takes and argument is None:
        return "%s takes an argument" % word
    if not takes and argument is not None:
        return "%s takes no argument" % word
    return None


class ActionModule(VeycallAction):
    """Runs one command word; in check mode only a word that reads is sent."""

    OPTIONS = dict(
        word=dict(type="str", required=True),
        argument=dict(type="str"),
        service=dict(type="str", default="veyipk", choices=["veyipk", "upgrade"]),
    )

    def manage(self, args):
        problem = word_problem(args["service"], args["word"], args["argument"])
        if problem:
            raise VeycallFailure(problem)
        kind = WORDS[args["service"]][args["word"]][1]
        upgrade = args["service"] == "upgrade"
        if kind == "read":
            document = self.read(args["word"], args["argument"], upgrade)
        elif kind == "refresh":
            document = None if self._task.check_mode else self.read(args["word"], args["argument"], upgrade)
        else:
            run = self.change(args["word"], args["argument"], upgrade)
            self.settle()
            document = run.document if run else None
        return {"changed": kind == "change", "document": document}
