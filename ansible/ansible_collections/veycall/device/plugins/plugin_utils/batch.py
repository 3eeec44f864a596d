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

__all__ = ["Record", "new_mark", "read_record", "record_path", "record_reader", "script", "split", "stopped"]


def new_mark():
    """A token that no output of the device can hold but by this exec's own end lines."""
    return "veycall-run-%s" % secrets.token_hex(12)


def record_path(mark):
    """Where an exec that holds changes keeps the record of its runs on the device: a name that
    no shell reads otherwise than as it is, drawn with the exec's mark."""
    return "/tmp/.%s" % mark


def script(commands, mark, record=None):
    """The command line that runs each of commands, a pair (command line, the statuses that stop
    the runs after it: True for any but 0), in order: after each run, "MARK INDEX STATUS" on a
    line of its own; and no run after one that ended with one of its stopping statuses. With
    record (record_path's), the shell also writes there, as it goes, its process id, and before
    each run "start INDEX" and after it "end INDEX STATUS", so that what ran can be read over a
    new connection when this one is lost; it removes the record when it ends."""
    steps = []
    leave = "exit 0"
    if record is not None:
        steps.append("r=%s; { echo \"pid $$\" >\"$r\"; } 2>/dev/null" % record)
        leave = "rm -f \"$r\"; exit 0"
    for index, (command, stop) in enumerate(commands):
        step = ""
        if record is not None:
            step += "{ echo 'start %d' >>\"$r\"; } 2>/dev/null; " % index
        step += "%s 2>&1; s=$?; " % command
        if record is not None:
            step += "{ echo \"end %d $s\" >>\"$r\"; } 2>/dev/null; " % index
        step += "printf '\\n%s %d %%d\\n' \"$s\"" % (mark, index)
        if index + 1 < len(commands):
            if stop is True:
                step += "; [ \"$s\" -eq 0 ] || { %s; }" % leave
            elif stop:
                step += "; case $s in %s) %s;; esac" % ("|".join(str(status) for status in sorted(stop)), leave)
        steps.append(step)
    if record is not None:
        steps.append("rm -f \"$r\"")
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


def record_reader(record, mark):
    """The command line that reads an exec's record over a new connection: it first ends the
    exec's shell if it still runs (a process whose command line, in /proc, holds the exec's mark:
    never another that took its process id), waits up to 5 s for it to be gone, then prints the
    record and removes it; "veycall-record: none" where there is none, and "veycall-record:
    running" where the shell could not be ended, or where, without /proc, a process still has its
    id."""
    return (
        "r=%s; if [ ! -f \"$r\" ]; then echo 'veycall-record: none'; exit 0; fi; "
        "p=$(sed -n 's/^pid //p' \"$r\"); "
        "ours() { [ -n \"$p\" ] && grep -q %s /proc/\"$p\"/cmdline 2>/dev/null "
        "&& ! grep -q '^State:[[:space:]]*Z' /proc/\"$p\"/status 2>/dev/null; }; "
        "if [ ! -r /proc/self/cmdline ]; then "
        "if [ -z \"$p\" ] || kill -0 \"$p\" 2>/dev/null; then echo 'veycall-record: running'; fi; "
        "elif ours; then kill -9 \"$p\" 2>/dev/null; n=0; "
        "while ours && [ $n -lt 50 ]; do sleep 0.1 2>/dev/null || sleep 1; n=$((n + 1)); done; "
        "ours && echo 'veycall-record: running'; fi; cat \"$r\"; rm -f \"$r\"" % (record, mark)
    )


class Record:  # pylint: disable=too-few-public-methods
    """What an exec's record says: found (whether there was one), gone (whether its shell is
    known to run no more), and each run's start and end (the status) by index."""

    def __init__(self, found=False, gone=False, started=(), ended=None):
        self.found, self.gone = found, gone
        self.started, self.ended = set(started), dict(ended or {})

    def fate(self, index):
        """What the record says of run index: ("ended", status), "started" (it may have run, and
        may still), "never" (it did not start, and cannot now) or "unknown"."""
        if index in self.ended:
            return "ended", self.ended[index]
        if index in self.started:
            return "started"
        return "never" if self.found and self.gone else "unknown"


def read_record(output):
    """The Record in the output of record_reader's command line; one that says nothing of any run
    where there was none, or the output does not hold one."""
    lines = [line.strip() for line in output.replace("\r\n", "\n").split("\n")]
    if not any(line.startswith("pid ") for line in lines):
        return Record()
    started, ended = set(), {}
    for line in lines:
        parts = line.split()
        if len(parts) == 2 and parts[0] == "start" and parts[1].isdigit():
            started.add(int(parts[1]))
        elif len(parts) == 3 and parts[0] == "end" and parts[1].isdigit() and parts[2].isdigit():
            ended[int(parts[1])] = int(parts[2])
    return Record(found=True, gone="veycall-record: running" not in lines, started=started, ended=ended)
