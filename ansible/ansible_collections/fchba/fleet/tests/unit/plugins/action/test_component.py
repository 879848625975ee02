# -*- coding: utf-8 -*-
# The component action: an unreachable host is reported with ssh's own reason.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from unittest.mock import MagicMock

import pytest

from ansible.errors import AnsibleConnectionFailure
from ansible_collections.fchba.fleet.plugins.action.component import ActionModule


def test_a_failed_module_run_is_reported_with_the_reason_a_plain_command_gets():
    action = ActionModule(task=MagicMock(), connection=MagicMock(), play_context=MagicMock(), loader=None,
                          templar=None, shared_loader_obj=None)
    action._execute_module = MagicMock(side_effect=AnsibleConnectionFailure('Data could not be sent: Broken pipe'))
    action._low_level_execute_command = MagicMock(
        side_effect=AnsibleConnectionFailure('Failed to connect to the host via ssh: Host key verification failed.'))
    with pytest.raises(AnsibleConnectionFailure, match='Host key verification failed'):
        action._run_module({'package': '/var/tmp/fchba/p.vupak', 'mode': 'discover'}, {})
    # When the plain command goes through, the module run's own error stands.
    action._low_level_execute_command = MagicMock(return_value={'rc': 0})
    with pytest.raises(AnsibleConnectionFailure, match='Broken pipe'):
        action._run_module({'package': '/var/tmp/fchba/p.vupak', 'mode': 'discover'}, {})
