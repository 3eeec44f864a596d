"""A callback for the collection's tests: appends each task result to the file that
VEYCALL_RECORD names, one JSON object a line: {"host", "task", "failed", "result"}."""

import json
import os

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    """Records task results."""

    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "aggregate"
    CALLBACK_NAME = "record"
    CALLBACK_NEEDS_ENABLED = True

    def _record(self, result, failed=False):
        with open(os.environ["VEYCALL_RECORD"], "a", encoding="utf-8") as out:
            out.write(json.dumps({"host": result._host.get_name(), "task": result._task.get_name(),
                                  "failed": failed, "result": result._result}) + "\n")

    def v2_runner_on_ok(self, result):
        self._record(result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, failed=True)

    def v2_runner_on_skipped(self, result):
        self._record(result)

    def v2_runner_on_unreachable(self, result):
        self._record(result, failed=True)
