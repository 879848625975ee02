#!/usr/bin/python
# -*- coding: utf-8 -*-
# Ansible module: runs the fchba component package on a host, to discover its
# Fibre Channel adapters or to update their firmware.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: component
short_description: Discover or update Fibre Channel adapter firmware with the fchba component package
version_added: 1.0.0
description:
  - Runs the fchba component package on the managed host.
  - With I(mode=discover) the package writes its self-discovery report into a private temporary folder; the module
    returns the adapters it found, each firmware item's catalogue version, active version and action.
  - With I(mode=update) the module discovers first, then runs the package silently (C(/s), with C(/f) when I(force)).
    A host that is already current is not flashed and reports C(changed=false).
  - In check mode only the discovery runs; no flash engine is ever started. C(changed) then tells whether an update
    run would flash.
  - The component needs root; use C(become) when the connection user is not root.
  - The package's folder, and every folder above it, must be root's, no symbolic link, and not writable by group or
    others (a sticky folder such as C(/tmp) is allowed above it, never as the folder itself); a missing folder is
    created with mode 0700. When the folder is unsafe the task fails with what is wrong with which path, and nothing
    is written or run. The package itself must be a regular file of root's, writable by root only.
options:
  package:
    description:
      - Path of the component package on the managed host. It must be an executable file.
    type: path
    required: true
  mode:
    description:
      - C(discover) only reads the adapters; C(update) flashes where an upgrade is due (or I(force) is set).
    type: str
    choices: [discover, update]
    default: discover
  force:
    description:
      - Flash even when no firmware item asks for an upgrade (the package's C(/f)). Used with I(mode=update) only.
    type: bool
    default: false
  src:
    description:
      - Path of the package on the controller. When given, the package on the host is compared with it by
        SHA-256 first, and copied (mode 0700) only when it is missing or differs; then the module runs.
        Handled by the module's action on the controller. The copy is made in check mode too,
        since the discovery needs the package; the task is then C(changed).
      - The copy is created by root with C(O_EXCL) in the package's folder, checked by its SHA-256 and only then
        put in place (with become, Ansible's copy places it with a new file renamed into place).
    type: path
  trusted_keys:
    description:
      - Public keys (PEM files on the controller) of which one must have signed the package.
      - The controller checks the signature of I(src) before anything is copied. The keys are installed on the host
        into C(/etc/fchba/keys/) (a root folder of mode 0755 that then holds exactly these keys, each a root file of
        mode 0644, replaced whole when it changes), and the host checks the package's signature with them again
        (with its C(openssl)) right before it runs it. An unsigned package, or one signed by no trusted key, never runs.
    type: list
    elements: path
  timeout:
    description:
      - Seconds a discovery run may take before it is stopped and the task fails.
      - A flash is never cut short, whatever this says.
    type: int
    default: 900
notes:
  - Supports check mode.
  - The field C(rc) is deliberately not returned; use RV(exit_code).
author:
  - fchba developers
'''

EXAMPLES = r'''
- name: Read what the adapters carry
  fchba.fleet.component:
    package: /var/lib/fchba/fchba.vupak
    mode: discover
  register: discovery

- name: Flash where an upgrade is due
  fchba.fleet.component:
    package: /var/lib/fchba/fchba.vupak
    mode: update
  register: update

- name: Would a forced update flash this host?
  fchba.fleet.component:
    package: /var/lib/fchba/fchba.vupak
    mode: update
    force: true
  check_mode: true
'''

RETURN = r'''
exit_code:
  description:
    - Exit code of the package's last run (3 for a discovery, the update run's code in update mode).
    - Null when the package could not be run.
  returned: always
  type: int
  sample: 1
result:
  description:
    - C(flashed) (exit code 1), C(nothing-done) (3, also every discovery and every check-mode run),
      C(failed) (7), C(no-adapters) (the host has no supported adapter), or the flash engine's own code,
      passed on as an integer.
  returned: always
  type: raw
  sample: flashed
devices:
  description: Adapters found by the discovery, in the order of the report.
  returned: always
  type: list
  elements: dict
  contains:
    device_id:
      description: Adapter model identifier.
      type: str
    serial_number:
      description: The adapter's serial number, from the record the run appended on the host; empty when unknown.
      type: str
    node_wwn:
      description: The adapter's node WWN, from the run's record; empty when unknown.
      type: str
    port_wwns:
      description: The adapter's port WWNs, from the run's record; empty when unknown.
      type: list
      elements: str
    pci_address:
      description: The adapter's PCI address, from the run's record; empty when unknown.
      type: str
    product_id:
      description: Product name.
      type: str
    items:
      description: Firmware items of the adapter.
      type: list
      elements: dict
      contains:
        type:
          description: Kind of image, such as C(Boot BIOS ROM).
          type: str
        version:
          description: Version the package's catalogue offers.
          type: str
        active_version:
          description: Version the adapter carries.
          type: str
        action:
          description: C(upgrade), C(downgrade), C(rewrite) or C(unknown).
          type: str
  sample: [{"device_id": "1077.2532.1077.015d", "product_id": "QHB-8G2", "items": [
           {"type": "Boot BIOS ROM", "version": "2.10", "active_version": "2.02", "action": "upgrade"}]}]
upgrade_due:
  description: Whether any firmware item asks for an upgrade.
  returned: always
  type: bool
console:
  description: Console lines of the package's runs (bytes that are not UTF-8 are replaced).
  returned: always
  type: list
  elements: str
would_flash:
  description: Check mode with I(mode=update) only, whether an update run would flash (also given as C(changed)).
  returned: check mode, mode update
  type: bool
package_copied:
  description: With I(src) only, the package was copied to the host before the run.
  returned: when the package was copied
  type: bool
log:
  description: Lines the module's runs added to /var/zrk/Component.log.
  returned: always
  type: list
  elements: str
'''

import os
import shutil
import stat
import tempfile

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.fchba.fleet.plugins.module_utils import component_run
from ansible_collections.fchba.fleet.plugins.module_utils import discovery_report
from ansible_collections.fchba.fleet.plugins.module_utils import package_file
from ansible_collections.fchba.fleet.plugins.module_utils import run_record
from ansible_collections.fchba.fleet.plugins.module_utils import safe_folder
from ansible_collections.fchba.fleet.plugins.module_utils import signature
from ansible_collections.fchba.fleet.plugins.module_utils import trusted_keys

# How many of the run's last log lines a failure message quotes.
QUOTED_LINES = 5


class ComponentFailure(Exception):
    """Ends the task as failed with msg; the fields gathered so far are kept."""


def last_lines(lines, count=QUOTED_LINES):
    # Blank lines and the runs' separator lines of hyphens say nothing.
    kept = [line for line in lines if line.strip().strip('-')][-count:]
    return ' | '.join(kept) if kept else '(nothing was logged)'


class ComponentTask(object):
    """One task: the package's runs and what they returned."""

    def __init__(self, package, workdir, timeout, log_path=None):
        self.package = package
        self.workdir = workdir
        self.timeout = timeout
        self.log = component_run.LogWindow(log_path)
        self.history = run_record.history_path(self.log.path)
        self.outcome = {'exit_code': None, 'result': 'failed', 'devices': [],
                        'upgrade_due': False, 'console': [], 'log': []}

    def _run(self, arguments, timeout=None):
        # Until this run ends, no exit code is known: a run that cannot start has none.
        self.outcome['exit_code'] = None
        try:
            exit_code, console = component_run.run_package(self.package, arguments, self.workdir, timeout)
        except component_run.PackageError as error:
            raise ComponentFailure(str(error))
        finally:
            self.outcome['log'] = self.log.added_lines()
        self.outcome['exit_code'] = exit_code
        self.outcome['console'].extend(console)
        return exit_code, console

    def discover(self):
        """Runs a self-discovery; False when the host has no adapter."""
        report = os.path.join(self.workdir, 'discovery.xml')
        # Where the run record's file ends before the run: the record this
        # run appends is read after it, for the adapters' identity.
        history = run_record.RecordWindow(self.history)
        exit_code, console = self._run(['/d', report], self.timeout)
        if discovery_report.has_no_adapters(exit_code, console + self.outcome['log']):
            self.outcome['result'] = 'no-adapters'
            return False
        if exit_code != discovery_report.EXIT_NOTHING_DONE:
            raise ComponentFailure('the discovery run of %s failed with exit code %d: %s'
                                   % (self.package, exit_code, last_lines(self.outcome['log'] or console)))
        try:
            devices = discovery_report.parse_report_file(report)
        except discovery_report.ReportError as error:
            raise ComponentFailure('%s: %s' % (self.package, error))
        run_record.add_identity(devices, history.record(('discover',)))
        self.outcome.update(result='nothing-done', devices=devices,
                            upgrade_due=discovery_report.upgrade_due(devices))
        return True

    def update(self, force):
        """Runs the package silently; True when it flashed."""
        self.outcome['result'] = 'failed'
        exit_code, console = self._run(['/s', '/f'] if force else ['/s'])
        result, changed, failed = discovery_report.update_result(exit_code)
        self.outcome['result'] = result
        if failed:
            raise ComponentFailure('the update run of %s failed with exit code %d: %s'
                                   % (self.package, exit_code, last_lines(self.outcome['log'] or console)))
        return changed


def would_flash(outcome, force):
    return outcome['upgrade_due'] or (force and bool(outcome['devices']))


def prepare_package(params):
    """Checks the package's folder, installs the trusted keys, puts a copy
    just sent in place, compares the package with the controller's and
    checks the package and its signature. Returns (changed, None) when the
    package is to run, else (changed, (failed, fields to end the task with))."""
    package = os.path.abspath(params['package'])
    folder = os.path.dirname(package)
    # Nothing is written, read or run in a folder someone else can change.
    problem = safe_folder.ensure_folder(folder) if params.get('_checksum') else safe_folder.folder_problem(folder)
    if problem:
        return False, (True, {'msg': problem})
    changed = False
    keys = []
    try:
        if params.get('_keys'):
            changed, keys = trusted_keys.install_keys(params['_keys'])
        if params.get('_install_from'):
            package_file.install(params['_install_from'], package, params.get('_checksum'))
            changed = True
        if params.get('_checksum') and not package_file.matches(package, params['_checksum']):
            fields = {'package_differs': True,
                      'msg': 'the package %s is missing or differs from the expected one' % package}
            if params.get('_upload'):
                fields['upload_to'] = package_file.new_partial(package)
            return changed, (False, fields)
        descriptor = package_file.open_checked(package)
    except FileNotFoundError:
        return changed, (True, {'msg': 'the package %s does not exist on this host' % package})
    except (trusted_keys.KeyError_, package_file.PackageFileError) as error:
        return changed, (True, {'msg': str(error)})
    except OSError as error:
        return changed, (True, {'msg': 'the package %s could not be read: %s' % (package, error)})
    try:
        if not os.fstat(descriptor).st_mode & stat.S_IXUSR:
            return changed, (True, {'msg': 'the package %s is not executable' % package})
        if keys:
            # Right before the run, of the file that runs (which only root
            # can change, in its checked folder).
            signature.verify(descriptor, keys)
    except signature.SignatureError as error:
        return changed, (True, {'msg': 'the package %s %s' % (package, error)})
    finally:
        os.close(descriptor)
    return changed, None


def execute(params, check_mode, log_path=None):
    """Does the task; returns (failed, fields for exit_json/fail_json)."""
    package_changed, ended = prepare_package(params)
    if ended is not None:
        failed, fields = ended
        return failed, dict(fields, changed=package_changed)
    package = os.path.abspath(params['package'])
    workdir = tempfile.mkdtemp(prefix='fchba-')
    task = ComponentTask(package, workdir, params['timeout'], log_path)
    changed = False
    try:
        if not task.discover():
            message = 'no supported adapters found'
        elif params['mode'] == 'discover':
            message = 'discovery done'
        elif check_mode:
            changed = would_flash(task.outcome, params['force'])
            task.outcome['would_flash'] = changed
            message = 'check mode: would flash' if changed else 'check mode: nothing to flash'
        else:
            changed = task.update(params['force'])
            message = 'flashed' if changed else 'nothing was done: %s' % last_lines(task.outcome['log'], 1)
    except ComponentFailure as error:
        return True, dict(task.outcome, changed=package_changed, msg=str(error))
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return False, dict(task.outcome, changed=changed or package_changed, msg=message)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            package=dict(type='path', required=True),
            mode=dict(type='str', choices=['discover', 'update'], default='discover'),
            force=dict(type='bool', default=False),
            timeout=dict(type='int', default=900),
            src=dict(type='path'),
            trusted_keys=dict(type='list', elements='path'),
            # Set by the module's action only (it refuses them from a task):
            # the controller's SHA-256 of the package, a copy it wrote
            # for the package, whether it wants a file to write a copy
            # into, and the trusted keys' contents.
            _checksum=dict(type='str'),
            _install_from=dict(type='path'),
            _upload=dict(type='bool', default=False),
            _keys=dict(type='list', elements='dict', no_log=False),
        ),
        supports_check_mode=True,
    )
    if module.params['timeout'] <= 0:
        module.fail_json(msg='timeout must be a positive number of seconds, not %d' % module.params['timeout'])
    failed, fields = execute(module.params, module.check_mode)
    if failed:
        module.fail_json(**fields)
    module.exit_json(**fields)


if __name__ == '__main__':
    main()
