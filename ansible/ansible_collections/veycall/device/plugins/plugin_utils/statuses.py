# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""veycall's exit statuses, the contract that its manual page documents, named once for the
collection: a module compares a status with these names, never with digits."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DONE = 0  # the service answered 2xx and its reply was printed whole
NOT_SENT = 1  # nothing was sent: the command line or the address was not taken
NOT_DELIVERED = 2  # the request did not go out whole and no reply came: safe to try again
REFUSED = 3  # the service answered outside 2xx
INCOMPLETE = 4  # the request went out, but no complete reply came: it may have been carried out
NOT_PRINTED = 5  # the service answered 2xx, but the reply could not be printed whole
NOT_FOUND = 127  # the device's shell found no veycall at the path given

# The statuses after which a run is tried again: nothing reached the service, or, for a command
# that only reads, it may have but changed nothing.
TRIED_AGAIN_CHANGE = (NOT_DELIVERED,)
TRIED_AGAIN_READ = (NOT_DELIVERED, INCOMPLETE)

# What a run's status says of its change (a document's exit_status is its run's, and a run killed,
# or that wrote none, has its status alone): it was carried out, it was not sent, the service
# refused it, or it may have been carried out (a status 4, any other status, or a signal).
DONE_FATE, NOT_SENT_FATE, REFUSED_FATE, UNCERTAIN_FATE = "done", "not sent", "refused", "uncertain"
SHELL_CANNOT_RUN = 126  # the device's shell found veycall, but could not run it


def fate(status):
    """What status, the exit status of a run, says of its command."""
    if status in (DONE, NOT_PRINTED):
        return DONE_FATE
    if status in (NOT_SENT, NOT_DELIVERED, SHELL_CANNOT_RUN, NOT_FOUND):
        return NOT_SENT_FATE
    if status == REFUSED:
        return REFUSED_FATE
    return UNCERTAIN_FATE
