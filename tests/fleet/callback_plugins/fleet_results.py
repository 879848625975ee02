"""The fleet tests' own stdout callback: the whole run as one JSON document,
{"plays": [{"play": {"name"}, "tasks": [{"task": {"name"}, "hosts": {host:
result}}]}], "stats": {host: {"ok", "changed", "failures", "unreachable",
"skipped", "rescued", "ignored"}}}, printed when the run ends. Only Ansible's
built-in plugin base is used, so the tests need nothing beyond ansible-core."""

import json

from ansible.plugins.callback import CallbackBase

DOCUMENTATION = """
    name: fleet_results
    type: stdout
    short_description: the run as one JSON document, for the fleet tests
    description: Per task, every host's result; per host, the run's counts.
"""


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "stdout"
    CALLBACK_NAME = "fleet_results"

    def __init__(self):
        super().__init__()
        self.plays = []

    def v2_playbook_on_play_start(self, play):
        self.plays.append({"play": {"name": play.get_name()}, "tasks": []})

    def _task(self, task):
        tasks = self.plays[-1]["tasks"]
        if not tasks or tasks[-1]["task"]["id"] != task._uuid:
            tasks.append({"task": {"name": task.get_name(), "id": task._uuid}, "hosts": {}})
        return tasks[-1]

    def v2_playbook_on_task_start(self, task, is_conditional):
        self._task(task)

    def v2_playbook_on_handler_task_start(self, task):
        self._task(task)

    def _record(self, result, **flags):
        outcome = dict(result._result)
        outcome.update(flags)
        self._task(result._task)["hosts"][result._host.get_name()] = outcome

    def v2_runner_on_ok(self, result):
        self._record(result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, failed=True)

    def v2_runner_on_unreachable(self, result):
        self._record(result, unreachable=True)

    def v2_runner_on_skipped(self, result):
        self._record(result, skipped=True)

    def v2_playbook_on_stats(self, stats):
        summary = {host: stats.summarize(host) for host in sorted(stats.processed)}
        self._display.display(json.dumps({"plays": self.plays, "stats": summary}, indent=2, sort_keys=True,
                                         default=str))
