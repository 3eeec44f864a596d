# -*- coding: utf-8 -*-
# Copyright (c) veycall maintainers
# MIT License (see LICENSE in the project's root)
"""How a module of the collection fails: an exception that ends the task, its msg the cause."""

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class VeycallFailure(Exception):
    """Ends the task as failed, with msg naming the cause."""

    def __init__(self, msg):
        super().__init__(msg)
        self.msg = msg


class VeycallNotThereYet(VeycallFailure):
    """Ends a task in check mode as skipped, with a warning: veycall is not on the device yet (a
    client task before it would put it there), so the task cannot read what it would do."""
