# -*- coding: utf-8 -*-
# Action of fchba.fleet.component: with `src` (the package on the controller)
# the module first compares the host's package with the controller's by
# checksum and runs only when they match; otherwise the package is sent
# beside it and the module, run again, checks it, puts it in place and runs
# it (with become, ansible's copy action places it instead). So a host that
# already has the package costs one round trip, and one that needs it three.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os

from ansible.errors import AnsibleActionFail, AnsibleConnectionFailure
from ansible.plugins.action import ActionBase
from ansible.utils.hashing import checksum

MODULE = 'fchba.fleet.component'


class ActionModule(ActionBase):

    # No remote temporary folder up front (a round trip per host): the module
    # runs pipelined, and the copy action makes its own when it has to copy.
    TRANSFERS_FILES = False

    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars)
        del tmp  # the module and the copy action manage their own temporary files
        args = dict(self._task.args)
        source = args.pop('src', None)
        if not source:
            result.update(self._run_module(args, task_vars))
            return result
        source = os.path.abspath(os.path.expanduser(source))
        if not os.path.isfile(source):
            raise AnsibleActionFail('the package %s does not exist on the controller' % source)
        args['checksum'] = checksum(source)
        outcome = self._run_module(args, task_vars)
        if outcome.get('package_differs'):
            if self._play_context.become or getattr(self._connection, 'become', None):
                # The connecting user may not write the package's folder: the
                # copy action knows how to place a file with become.
                copied = self._copy(source, args['package'], task_vars)
                if copied.get('failed') or copied.get('unreachable'):
                    copied['msg'] = 'the package could not be copied to %s: %s' % (args['package'], copied.get('msg', ''))
                    result.update(copied)
                    return result
                outcome = self._run_module(args, task_vars)
            else:
                # Straight into the package's folder (the module made it); the
                # module checks it, puts it in place and runs it in one go.
                partial = args['package'] + '.partial'
                self._transfer_file(source, partial)
                outcome = self._run_module(dict(args, install_from=partial), task_vars)
            outcome['package_copied'] = True
            # Copying the package changed the host, whatever the run did.
            outcome['changed'] = True
        result.update(outcome)
        return result

    def _run_module(self, args, task_vars):
        try:
            return self._execute_module(module_name=MODULE, module_args=args, task_vars=task_vars)
        except AnsibleConnectionFailure:
            # A pipelined module run to a host that cannot be reached often fails
            # writing its data ("Broken pipe") before ssh has said why; a plain
            # command brings the reason (such as a host key that does not match).
            self._low_level_execute_command('true', sudoable=False)
            raise

    def _copy(self, source, destination, task_vars):
        """Ansible's copy action, also in check mode: the discovery needs the package."""
        task = self._task.copy()
        task.args = dict(src=source, dest=destination, mode='0700')
        task.check_mode = False
        copy = self._shared_loader_obj.action_loader.get(
            'ansible.legacy.copy', task=task, connection=self._connection, play_context=self._play_context,
            loader=self._loader, templar=self._templar, shared_loader_obj=self._shared_loader_obj)
        return copy.run(task_vars=task_vars)
