# -*- coding: utf-8 -*-
# The component action: an unreachable host is reported with ssh's own reason.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from unittest.mock import MagicMock

import pytest

from ansible.errors import AnsibleActionFail, AnsibleConnectionFailure
from ansible_collections.fchba.fleet.plugins.action.component import ActionModule


def test_a_failed_module_run_is_reported_with_the_reason_a_plain_command_gets():
    action = ActionModule(task=MagicMock(), connection=MagicMock(), play_context=MagicMock(), loader=None,
                          templar=None, shared_loader_obj=None)
    action._execute_module = MagicMock(side_effect=AnsibleConnectionFailure('Data could not be sent: Broken pipe'))
    action._low_level_execute_command = MagicMock(
        side_effect=AnsibleConnectionFailure('Failed to connect to the host via ssh: Host key verification failed.'))
    with pytest.raises(AnsibleConnectionFailure, match='Host key verification failed'):
        action._run_module({'package': '/var/lib/fchba/p.vupak', 'mode': 'discover'}, {})
    # When the plain command goes through, the module run's own error stands.
    action._low_level_execute_command = MagicMock(return_value={'rc': 0})
    with pytest.raises(AnsibleConnectionFailure, match='Broken pipe'):
        action._run_module({'package': '/var/lib/fchba/p.vupak', 'mode': 'discover'}, {})


@pytest.mark.parametrize('options', [
    {'_checksum': '0' * 64},
    {'_install_from': '/var/lib/fchba/.p.vupak.x.partial', '_checksum': '0' * 64},
    {'_keys': [{'name': 'k.pem', 'pem': 'x'}]},
    {'_upload': True},
])
def test_options_the_action_sets_itself_are_refused_from_a_task(options):
    task = MagicMock()
    task.args = dict({'package': '/var/lib/fchba/p.vupak', 'src': 'p.vupak'}, **options)
    task.async_val = 0
    action = ActionModule(task=task, connection=MagicMock(), play_context=MagicMock(), loader=None,
                          templar=None, shared_loader_obj=None)
    action._execute_module = MagicMock()
    action._transfer_file = MagicMock()
    with pytest.raises(AnsibleActionFail, match='cannot be set in a task; the module sets it itself'):
        action.run(task_vars={})
    action._execute_module.assert_not_called()
    action._transfer_file.assert_not_called()
