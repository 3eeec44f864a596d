# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""Several veycall runs in one command line, which the device's shell runs one after another:
each run's output (standard error merged into it) ends with a line of its own that says the run's
exit status, so that the output is cut into the runs exactly, and the line stops the runs that
follow where the task's logic needs the status first. A reply cannot fake that line: veycall
writes a reply inside its one-line document, and the line carries a token drawn for the exec."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import re
import secrets

__all__ = ["new_mark", "script", "split", "stopped"]


def new_mark():
    """A token that no output of the device can hold but by this exec's own end lines."""
    return "veycall-run-%s" % secrets.token_hex(12)


def script(commands, mark):
    """The command line that runs each of commands, a pair (command line, the statuses that stop
    the runs after it: True for any but 0), in order: after each run, "MARK INDEX STATUS" on a
    line of its own; and no run after one that ended with one of its stopping statuses."""
    steps = []
    for index, (command, stop) in enumerate(commands):
        step = "%s 2>&1; s=$?; printf '\\n%s %d %%d\\n' \"$s\"" % (command, mark, index)
        if index + 1 < len(commands):
            if stop is True:
                step += "; [ \"$s\" -eq 0 ] || exit 0"
            elif stop:
                step += "; case $s in %s) exit 0;; esac" % "|".join(str(status) for status in sorted(stop))
        steps.append(step)
    return "; ".join(steps)


def split(output, mark, count):
    """The output of the runs that script() ran: a list of (status, output) of each run that said
    its status, in order, and the output after the last such line (a run cut off when its shell or
    connection ended first, or nothing)."""
    ending = re.compile(r"^%s (\d+) (\d+)\r?$" % re.escape(mark))
    runs, lines = [], []
    for line in output.replace("\r\n", "\n").split("\n"):
        found = ending.match(line)
        if found and int(found.group(1)) == len(runs) < count:
            runs.append((int(found.group(2)), "\n".join(lines)))
            lines = []
        else:
            lines.append(line)
    return runs, "\n".join(lines)


def stopped(stop, status):
    """Whether script() runs nothing after a run with these stopping statuses (True: any status
    but 0) that ended with status."""
    return status != 0 if stop is True else status in stop
