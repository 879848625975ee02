# -*- coding: utf-8 -*-
# Action of fchba.fleet.component: with `src` (the package on the controller)
# the module first compares the host's package with the controller's by
# SHA-256 (after checking the package's folder) and runs only when they
# match; otherwise root makes an empty file with O_EXCL in the checked
# folder, the package is written into it, and the module, run again,
# checks its SHA-256, puts it in place and runs it (with become, Ansible's
# copy action places it instead, and the module's next run checks it). So a
# host that already has the package costs one round trip, and one that needs
# it three. With `trusted_keys` the package's signature is checked here
# before anything is copied, and again on the host before it runs.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os

from ansible.errors import AnsibleActionFail, AnsibleConnectionFailure
from ansible.plugins.action import ActionBase
from ansible_collections.fchba.fleet.plugins.plugin_utils import package_trust

MODULE = 'fchba.fleet.component'


def private_options(args):
    """Options of the module that only this action may set."""
    return sorted(name for name in args if name.startswith('_'))


class ActionModule(ActionBase):

    # No remote temporary folder up front (a round trip per host): the module
    # runs pipelined, and the copy action makes its own when it has to copy.
    TRANSFERS_FILES = False

    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars)
        del tmp  # the module and the copy action manage their own temporary files
        args = dict(self._task.args)
        refused = private_options(args)
        if refused:
            raise AnsibleActionFail('%s: %s cannot be set in a task; the module sets it itself'
                                    % (MODULE, ', '.join(refused)))
        source = args.pop('src', None)
        keys = args.pop('trusted_keys', None)
        if keys:
            try:
                args['_keys'] = package_trust.read_keys(keys)
            except package_trust.TrustError as error:
                raise AnsibleActionFail(str(error))
        if not source:
            result.update(self._run_module(args, task_vars))
            return result
        source = os.path.abspath(os.path.expanduser(source))
        if not os.path.isfile(source):
            raise AnsibleActionFail('the package %s does not exist on the controller' % source)
        if keys:
            problem = package_trust.package_problem(source, keys)
            if problem:
                raise AnsibleActionFail(problem)
        args['_checksum'] = package_trust.sha256_of(source)
        become = self._play_context.become or getattr(self._connection, 'become', None)
        outcome = self._run_module(dict(args, _upload=not become), task_vars)
        if not outcome.pop('package_differs', False):
            result.update(outcome)
            return result
        if become:
            # The connecting user cannot write the root-only folder: Ansible's
            # copy places the file (a new file renamed into place) as root.
            copied = self._copy(source, args['package'], task_vars)
            if copied.get('failed') or copied.get('unreachable'):
                copied['msg'] = 'the package could not be copied to %s: %s' % (args['package'], copied.get('msg', ''))
                result.update(copied)
                return result
            outcome = self._run_module(args, task_vars)
        else:
            # Into the file root made for it in the checked folder; the module
            # checks it, puts it in place and runs it in one go.
            upload = outcome.get('upload_to')
            if not upload:
                raise AnsibleActionFail('%s: the host made no file for the package copy' % MODULE)
            self._transfer_file(source, upload)
            outcome = self._run_module(dict(args, _install_from=upload), task_vars)
        outcome.pop('package_differs', None)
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
        task.args = dict(src=source, dest=destination, mode='0700', owner='root', group='root', follow=False)
        task.check_mode = False
        copy = self._shared_loader_obj.action_loader.get(
            'ansible.legacy.copy', task=task, connection=self._connection, play_context=self._play_context,
            loader=self._loader, templar=self._templar, shared_loader_obj=self._shared_loader_obj)
        return copy.run(task_vars=task_vars)
