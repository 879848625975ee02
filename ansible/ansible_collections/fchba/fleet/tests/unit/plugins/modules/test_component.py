# -*- coding: utf-8 -*-
# The component module against stand-in packages: what it runs, what it
# returns, when it reports changed or failed.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import hashlib
import json
import os
import stat

import pytest

from ansible.module_utils import basic
from ansible.module_utils.common.text.converters import to_bytes
from ansible_collections.fchba.fleet.plugins.modules import component

REPORT = '''<?xml version="1.0"?>
<orva_rom_discovery version="2.0.0.0">
  <type value="Firmware"/>
  <alt_name value=""/>
  <version value=""/>
  <takes_effect value=""/>
  <devices>
    <device>
      <device_id value="1077.2532.1077.015d"/>
      <product_id value="QHB-8G2"/>
      <busnumber value=""/>
      <funcnumber value=""/>
      <fw_item>
        <type value="Boot BIOS ROM"/>
        <firmware_id value=""/>
        <version value="2.10"/>
        <active_version value="ACTIVE"/>
        <action value="ACTION"/>
        <duration value=""/>
        <message value=""/>
        <shared value="no"/>
      </fw_item>
    </device>
  </devices>
</orva_rom_discovery>
'''


class StandIn:
    """A package that records each run's arguments, writes to the log like
    the component, writes REPORT for /d and exits with the given codes."""

    def __init__(self, tmp_path, action='upgrade', discovery_exit=3, update_exit=1, report=None,
                 discovery_lines='Generating self-discovery XML...done.', record=''):
        self.runs = tmp_path / 'runs'
        self.log = tmp_path / 'Component.log'
        self.log.write_text('an earlier run\n')
        (tmp_path / 'report.xml').write_text(report if report is not None else REPORT.replace(
            'ACTIVE', '2.02' if action == 'upgrade' else '2.10').replace('ACTION', action))
        (tmp_path / 'record').write_text(record)
        self.path = tmp_path / 'fchba.vupak'
        self.path.write_text('''#!/bin/sh
echo "$*" >> {runs}
echo "---------------------------------------------------" | tee -a {log}
if [ "$1" = /d ]; then
  [ -s {report} ] && cp {report} "$2"
  cat {record} >> {history}
  echo "{discovery_lines}" | tee -a {log}
  exit {discovery_exit}
fi
echo "Performing flash -- DO NOT INTERRUPT!" >> {log}
echo "Flash complete [{update_exit}]" >> {log}
exit {update_exit}
'''.format(runs=self.runs, log=self.log, report=tmp_path / 'report.xml', record=tmp_path / 'record',
           history=tmp_path / 'history.jsonl', discovery_lines=discovery_lines,
           discovery_exit=discovery_exit, update_exit=update_exit))
        self.path.chmod(0o755)

    def arguments(self):
        return self.runs.read_text().splitlines() if self.runs.exists() else []

    def run(self, mode='discover', force=False, check_mode=False):
        params = {'package': str(self.path), 'mode': mode, 'force': force, 'timeout': 60}
        return component.execute(params, check_mode, str(self.log))


def report_path_argument(line):
    """The arguments of a run with the private report path replaced."""
    words = line.split()
    return ' '.join(words[:1] + ['REPORT'] if words[:1] == ['/d'] else words)


def test_discovery_returns_devices_console_and_the_added_log_lines(tmp_path):
    package = StandIn(tmp_path, action='upgrade')
    failed, result = package.run('discover')
    assert not failed
    assert result['changed'] is False
    assert result['exit_code'] == 3 and result['result'] == 'nothing-done'
    assert result['devices'] == [{'device_id': '1077.2532.1077.015d', 'product_id': 'QHB-8G2', 'items': [
        {'type': 'Boot BIOS ROM', 'version': '2.10', 'active_version': '2.02', 'action': 'upgrade'}],
        'serial_number': '', 'node_wwn': '', 'port_wwns': [], 'pci_address': ''}], 'no run record: identity unknown'
    assert result['upgrade_due'] is True
    assert result['console'][-1] == 'Generating self-discovery XML...done.'
    assert result['log'] == ['-' * 51, 'Generating self-discovery XML...done.']
    assert [report_path_argument(line) for line in package.arguments()] == ['/d REPORT']
    assert 'rc' not in result


def record_line(mode='discover', serial='RFD1234', key='1077.2532.1077.015D'):
    return json.dumps({'time': '2026-12-13T12:00:00Z', 'executable': 'fchba-qlogic', 'version': '1.2.0', 'mode': mode,
                       'adapters': [{'key': key, 'model': 'QHB-8G2', 'serial_number': serial,
                                     'node_wwn': '20:00:00:00:00:00:00:01', 'port_wwns': ['21:00:00:00:00:00:00:01'],
                                     'pci_address': '0000:03:00.0', 'items': []}],
                       'engine': None, 'exit_code': 3}) + '\n'


@pytest.mark.parametrize('earlier, record, serial', [
    # (history.jsonl before the run, what the run appends) -> serial number in the result
    ('', record_line(), 'RFD1234'),
    (record_line(serial='OLD'), record_line(), 'RFD1234'),
    (record_line(serial='OLD'), '', ''),  # only what the run appended counts
    ('', record_line(serial='LAST') + record_line(mode='update', serial='UPDATE'), 'LAST'),
    ('', record_line() + record_line(serial='CUT').rstrip('\n'), 'RFD1234'),  # a line without its end is not read
    ('', record_line().replace('"RFD1234"', '5'), ''),  # a wrong type makes the record unusable
    ('', record_line(key='1077.2532.1077.0167'), ''),  # another adapter's identity is not taken
    ('', 'not json\n', ''),
])
def test_discovery_takes_the_adapters_identity_from_the_record_the_run_appended(tmp_path, earlier, record, serial):
    (tmp_path / 'history.jsonl').write_text(earlier)
    failed, result = StandIn(tmp_path, record=record).run('discover')
    assert not failed
    device = result['devices'][0]
    assert device['serial_number'] == serial
    assert (device['node_wwn'], device['port_wwns'], device['pci_address']) == (
        ('20:00:00:00:00:00:00:01', ['21:00:00:00:00:00:00:01'], '0000:03:00.0') if serial else ('', [], ''))


@pytest.mark.parametrize('kind', ['link', 'fifo'])
def test_a_record_file_that_is_no_regular_file_is_not_read(tmp_path, kind):
    # A link to a file the run appends a record to; a fifo no one writes (the read must not hang).
    target = tmp_path / 'elsewhere.jsonl'
    target.write_text('')
    history = tmp_path / 'history.jsonl'
    if kind == 'link':
        os.symlink(str(target), str(history))
    else:
        os.mkfifo(str(history))
    package = StandIn(tmp_path, record=record_line())
    script = package.path.read_text().replace(str(history), str(target))
    package.path.write_text(script)
    failed, result = package.run('discover')
    assert not failed and result['devices'][0]['serial_number'] == ''
    assert 'RFD1234' in target.read_text(), 'the record was there to be read'


def test_a_rotated_record_file_is_read_from_its_start(tmp_path):
    history = tmp_path / 'history.jsonl'
    history.write_text(record_line(serial='OLD') * 40)
    package = StandIn(tmp_path, record=record_line())
    # The run renames the full file away and starts a new one.
    script = package.path.read_text().replace('  cat ', '  mv %s %s.1\n  cat ' % (history, history), 1)
    package.path.write_text(script)
    failed, result = package.run('discover')
    assert not failed and result['devices'][0]['serial_number'] == 'RFD1234'


@pytest.mark.parametrize('action, force, update_exit, expected', [
    # (action in the report, force, exit code of the update run) -> (failed, changed, result, arguments)
    ('upgrade', False, 1, (False, True, 'flashed', ['/d REPORT', '/s'])),
    ('upgrade', True, 1, (False, True, 'flashed', ['/d REPORT', '/s /f'])),
    ('rewrite', False, 3, (False, False, 'nothing-done', ['/d REPORT', '/s'])),
    ('upgrade', False, 7, (True, False, 'failed', ['/d REPORT', '/s'])),
    ('upgrade', False, 11, (True, False, 11, ['/d REPORT', '/s'])),
])
def test_update_discovers_then_runs_silently_and_maps_the_exit_code(tmp_path, action, force, update_exit, expected):
    package = StandIn(tmp_path, action=action, update_exit=update_exit)
    failed, result = package.run('update', force=force)
    assert (failed, result['changed'], result['result'],
            [report_path_argument(line) for line in package.arguments()]) == expected
    assert result['exit_code'] == update_exit
    assert 'rc' not in result
    assert result['log'][-1] == 'Flash complete [%d]' % update_exit
    if failed:
        assert result['msg'].startswith('the update run of %s failed with exit code %d: ' % (package.path, update_exit))
        assert result['msg'].endswith('Performing flash -- DO NOT INTERRUPT! | Flash complete [%d]' % update_exit)


@pytest.mark.parametrize('action, force, would_flash', [
    ('upgrade', False, True),
    ('rewrite', False, False),
    ('downgrade', False, False),
    ('rewrite', True, True),
])
def test_check_mode_only_discovers_and_changed_says_whether_it_would_flash(tmp_path, action, force, would_flash):
    package = StandIn(tmp_path, action=action)
    failed, result = package.run('update', force=force, check_mode=True)
    assert not failed
    assert result['changed'] is would_flash and result['would_flash'] is would_flash
    assert [report_path_argument(line) for line in package.arguments()] == ['/d REPORT']


def test_a_host_without_adapters_is_a_state_not_a_failure_and_is_never_flashed(tmp_path):
    package = StandIn(tmp_path, discovery_exit=7, discovery_lines='WARNING! : No supported adapters found.',
                      report='')
    for mode in ('discover', 'update'):
        failed, result = package.run(mode, force=True)
        assert not failed
        assert (result['result'], result['changed'], result['devices'], result['exit_code']) == \
            ('no-adapters', False, [], 7)
    assert [report_path_argument(line) for line in package.arguments()] == ['/d REPORT', '/d REPORT']


@pytest.mark.parametrize('options, message', [
    ({'discovery_exit': 7, 'discovery_lines': 'Loading references...FAILED!'},
     'the discovery run of {package} failed with exit code 7: Loading references...FAILED!'),
    ({'report': 'Loading references...'}, '{package}: the self-discovery report does not parse'),
    ({'report': ''}, '{package}: no self-discovery report was written'),
])
def test_a_failed_discovery_fails_the_task_and_never_flashes(tmp_path, options, message):
    package = StandIn(tmp_path, **options)
    failed, result = package.run('update')
    assert failed
    assert result['msg'].startswith(message.format(package=package.path))
    assert [report_path_argument(line) for line in package.arguments()] == ['/d REPORT']


def test_an_update_run_that_cannot_start_has_no_exit_code(tmp_path, monkeypatch):
    package = StandIn(tmp_path, action='upgrade')
    real_run = component.component_run.run_package

    def start_only_discoveries(path, arguments, workdir, timeout=None):
        if arguments[0] != '/d':
            raise component.component_run.PackageError('the package %s could not be run: no memory' % path)
        return real_run(path, arguments, workdir, timeout)

    monkeypatch.setattr(component.component_run, 'run_package', start_only_discoveries)
    failed, result = package.run('update')
    assert failed
    assert (result['exit_code'], result['result'], result['msg']) == (
        None, 'failed', 'the package %s could not be run: no memory' % package.path)
    assert result['devices'] and result['upgrade_due']


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def test_a_missing_or_different_package_runs_nothing_and_root_makes_the_file_for_the_copy(tmp_path):
    package = StandIn(tmp_path, action='upgrade')
    right = sha256(package.path)
    for path, checksum in ((package.path, '0' * 64), (tmp_path / 'new' / 'fchba.vupak', right)):
        failed, result = component.execute({'package': str(path), 'mode': 'update', 'force': False, 'timeout': 60,
                                            '_checksum': checksum, '_upload': True}, False, str(package.log))
        assert (failed, result['changed'], result['package_differs']) == (False, False, True)
        upload = result['upload_to']
        assert os.path.dirname(upload) == str(path.parent) and os.path.basename(upload).startswith('.fchba.vupak.')
        status = os.lstat(upload)
        assert (stat.S_ISREG(status.st_mode), status.st_uid, stat.S_IMODE(status.st_mode), status.st_size) == \
            (True, 0, 0o600, 0)
    assert package.arguments() == []
    assert (tmp_path / 'new').is_dir() and stat.S_IMODE((tmp_path / 'new').stat().st_mode) == 0o700
    # A second attempt leaves one file for the copy, not two.
    component.execute({'package': str(package.path), 'mode': 'discover', 'force': False, 'timeout': 60,
                       '_checksum': '0' * 64, '_upload': True}, False, str(package.log))
    assert len([name for name in os.listdir(tmp_path) if name.endswith('.partial')]) == 1
    failed, result = component.execute({'package': str(package.path), 'mode': 'discover', 'force': False,
                                        'timeout': 60, '_checksum': right.upper()}, False, str(package.log))
    assert not failed and 'package_differs' not in result and result['devices']


def test_a_copy_is_put_in_place_only_when_it_is_roots_file_for_it_and_its_sha256_matches(tmp_path):
    package = StandIn(tmp_path, action='upgrade')
    right = sha256(package.path)
    target = tmp_path / 'fchba' / 'KT1.vupak'
    target.parent.mkdir(mode=0o700)
    victim = tmp_path / 'victim'

    def send(checksum, name='.KT1.vupak.x1.partial', link=False):
        sent = target.parent / name
        if link:
            victim.write_bytes(package.path.read_bytes())
            sent.symlink_to(victim)
        else:
            sent.write_bytes(package.path.read_bytes())
        return component.execute({'package': str(target), 'mode': 'discover', 'force': False, 'timeout': 60,
                                  '_checksum': checksum, '_install_from': str(sent)}, False, str(package.log)), sent

    (failed, result), sent = send('0' * 64)
    assert failed and 'does not match its SHA-256; it was removed' in result['msg']
    assert not sent.exists() and not target.exists()
    (failed, result), sent = send(right, name='KT1.vupak.partial')
    assert failed and result['msg'] == 'the copy %s is not a copy of %s' % (sent, target) and not target.exists()
    sent.unlink()
    (failed, result), sent = send(right, link=True)
    assert failed and result['msg'] == 'unsafe copy: %s is a symbolic link' % sent
    assert not target.exists() and stat.S_IMODE(victim.stat().st_mode) == 0o644
    sent.unlink()
    (failed, result), sent = send(right)
    assert not failed and result['devices'] and result['changed'] is True
    assert not sent.exists() and stat.S_IMODE(target.stat().st_mode) == 0o700
    assert [report_path_argument(line) for line in package.arguments()] == ['/d REPORT']


def test_nothing_is_written_or_run_in_a_folder_another_user_can_change(tmp_path):
    package = StandIn(tmp_path, action='upgrade')
    folder = tmp_path / 'theirs'
    folder.mkdir()
    os.chown(str(folder), 65534, 65534)
    theirs = folder / 'fchba.vupak'
    theirs.write_bytes(package.path.read_bytes())
    theirs.chmod(0o755)
    for extra in ({}, {'_checksum': '0' * 64, '_upload': True}):
        failed, result = component.execute(dict({'package': str(theirs), 'mode': 'update', 'force': False,
                                                 'timeout': 60}, **extra), False, str(package.log))
        assert failed and result['msg'] == 'unsafe folder: %s is owned by uid 65534' % folder
    assert os.listdir(str(folder)) == ['fchba.vupak']
    assert package.arguments() == []


@pytest.mark.parametrize('make, message', [
    (lambda path: os.chown(str(path), 65534, 65534), 'unsafe package: {path} is owned by uid 65534'),
    (lambda path: path.chmod(0o775), 'unsafe package: {path} is writable by group or others'),
    (lambda path: os.link(str(path), str(path) + '.other'), 'unsafe package: {path} has 2 names (hard links)'),
    (lambda path: (path.rename(str(path) + '.real'), path.symlink_to(str(path) + '.real')),
     'unsafe package: {path} is a symbolic link'),
])
def test_a_package_that_another_user_could_change_never_runs(tmp_path, make, message):
    package = StandIn(tmp_path, action='upgrade')
    make(package.path)
    failed, result = package.run('update')
    assert failed and result['msg'] == message.format(path=package.path)
    assert package.arguments() == []


def test_a_package_that_is_missing_not_a_file_or_not_executable_is_refused(tmp_path):
    plain = tmp_path / 'plain.vupak'
    plain.write_text('#!/bin/sh\nexit 3\n')
    for path, message in ((tmp_path / 'absent.vupak', 'the package {} does not exist on this host'),
                          (tmp_path, 'unsafe package: {} is not a regular file'),
                          (plain, 'the package {} is not executable')):
        failed, result = component.execute({'package': str(path), 'mode': 'discover', 'force': False,
                                            'timeout': 60}, False, str(tmp_path / 'log'))
        assert failed
        assert result['msg'] == message.format(path)


def run_main(capsys, monkeypatch, **arguments):
    monkeypatch.setattr(basic, '_ANSIBLE_ARGS', to_bytes(json.dumps({'ANSIBLE_MODULE_ARGS': arguments})))
    with pytest.raises(SystemExit):
        component.main()
    return json.loads(capsys.readouterr().out)


def test_the_module_entry_point_returns_no_rc_and_rejects_bad_options(tmp_path, capsys, monkeypatch):
    package = StandIn(tmp_path, action='upgrade', update_exit=7)
    monkeypatch.setattr(component.component_run, 'LOG_PATH', str(package.log))
    result = run_main(capsys, monkeypatch, package=str(package.path), mode='update')
    assert result['failed'] is True and result['exit_code'] == 7 and 'rc' not in result
    result = run_main(capsys, monkeypatch, package=str(package.path), mode='flash')
    assert result['failed'] is True and 'mode' in result['msg']
    result = run_main(capsys, monkeypatch, package=str(package.path), timeout=0)
    assert result['failed'] is True and result['msg'].startswith('timeout must be a positive number')
