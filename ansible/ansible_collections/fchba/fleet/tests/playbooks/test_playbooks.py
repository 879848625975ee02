# -*- coding: utf-8 -*-
# The discover and update playbooks end to end on hosts reached through the
# local connection (each with its own package folder and stand-in machine),
# plus one host that refuses connections: what runs where, the exit status
# and the fleet report. Run with pytest; needs ansible-playbook.

import json
import os
import re
import shutil
import subprocess

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
COLLECTIONS = os.path.abspath(os.path.join(HERE, '..', '..', '..', '..'))

MACHINES = {'current': 'ok 2.10 2.10', 'due': 'ok 2.02 2.10', 'failing': 'fail 2.02 2.10',
            'unchanged': 'unchanged 2.02 2.10', 'bare': 'none'}


class Fleet:
    """Hosts named after their machine kind and position: h1-due, h2-bare, ..."""

    def __init__(self, root, kinds, become=()):
        self.root = root
        self.names = []
        lines = ['[fleet]']
        for number, kind in enumerate(kinds, 1):
            name = 'h%d-%s' % (number, kind)
            self.names.append(name)
            if kind == 'unreachable':
                lines.append('%s ansible_connection=ssh ansible_host=127.0.0.1 ansible_port=1' % name)
                continue
            os.makedirs(self.folder(name))
            with open(os.path.join(self.folder(name), 'machine'), 'w') as machine:
                machine.write(MACHINES[kind] + '\n')
            lines.append('%s fchba_remote_dir=%s%s' % (name, self.folder(name), ' ansible_become=true ansible_become_method=su'
                                                        if name in become else ''))
        lines += ['[fleet:vars]', 'ansible_connection=local', 'ansible_python_interpreter=/usr/bin/python3']
        with open(os.path.join(root, 'inventory'), 'w') as inventory:
            inventory.write('\n'.join(lines) + '\n')
        shutil.copy(os.path.join(HERE, 'stand-in.vupak'), os.path.join(root, 'KT000001.vupak'))

    def folder(self, name):
        return os.path.join(self.root, 'hosts', name)

    def runs(self, name, what='runs'):
        path = os.path.join(self.folder(name), what)
        if not os.path.exists(path):
            return []
        with open(path) as runs:
            return [re.sub(r'^/d \S+', '/d REPORT', line.rstrip('\n')) for line in runs]

    def play(self, playbook, *options):
        environment = dict(os.environ, ANSIBLE_COLLECTIONS_PATH=COLLECTIONS, ANSIBLE_HOST_KEY_CHECKING='False',
                           ANSIBLE_NOCOLOR='1', ANSIBLE_RETRY_FILES_ENABLED='False',
                           PATH='/usr/bin:' + os.environ.get('PATH', ''))
        done = subprocess.run(['ansible-playbook', 'fchba.fleet.' + playbook, '-i', 'inventory',
                               '-e', 'fchba_package=KT000001.vupak'] + list(options),
                              cwd=self.root, env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              universal_newlines=True, timeout=300)
        return done.returncode, done.stdout

    def report(self):
        with open(os.path.join(self.root, 'fchba-report', 'fleet.json')) as report:
            return json.load(report)

    def statuses(self):
        return [(name, host['status'], host['exit_code'], host['message'])
                for name, host in self.report()['hosts'].items()]


def changed_by_task(output, task):
    """Hosts a task reported changed, from the default callback's output."""
    hosts, inside = [], False
    for line in output.splitlines():
        if line.startswith('TASK ['):
            inside = line.startswith('TASK [%s]' % task)
        elif inside and line.startswith('changed: ['):
            hosts.append(line[len('changed: ['):line.index(']')])
    return hosts


def recap_changed(output):
    return dict((match.group(1), int(match.group(2)))
                for match in re.finditer(r'^(\S+)\s+: ok=\d+\s+changed=(\d+)', output, re.M))


def test_discover_reports_every_host_and_fails_the_run_for_the_unreachable_one(tmp_path):
    # h1 is reached with become: its package is placed by ansible's copy action.
    fleet = Fleet(str(tmp_path), ['current', 'due', 'bare', 'unreachable'], become={'h1-current'})
    rc, output = fleet.play('discover')
    assert rc == 2, output
    statuses = fleet.statuses()
    assert statuses[:3] == [
        ('h1-current', 'current', 3, 'up to date'),
        ('h2-due', 'upgrade-due', 3, 'upgrade due'),
        ('h3-bare', 'no-adapters', 7, 'no supported adapters found'),
    ]
    assert statuses[3][:3] == ('h4-unreachable', 'unreachable', None)
    assert statuses[3][3].startswith('unreachable: ')
    assert fleet.report()['summary'] == {'current': 1, 'upgrade-due': 1, 'flashed': 0, 'failed': 0,
                                         'unreachable': 1, 'no-adapters': 1}
    # The stand-in package writes no run record: the identity is unknown, and empty.
    assert fleet.report()['hosts']['h2-due']['devices'] == [{
        'device_id': '1077.2532.1077.015d', 'product_id': 'QHB-8G2',
        'serial_number': '', 'node_wwn': '', 'port_wwns': [], 'pci_address': '', 'items': [
            {'type': 'Boot BIOS ROM', 'version': '2.10', 'active_version': '2.02', 'action': 'upgrade',
             'state': 'upgrade-due'}]}]
    for name in fleet.names[:3]:
        assert fleet.runs(name) == ['/d REPORT']
    assert recap_changed(output) == {'h1-current': 1, 'h2-due': 1, 'h3-bare': 1, 'h4-unreachable': 0}
    # The package is copied again only when it differs from the controller's.
    rc, output = fleet.play('discover')
    assert recap_changed(output) == {'h1-current': 0, 'h2-due': 0, 'h3-bare': 0, 'h4-unreachable': 0}
    with open(os.path.join(fleet.root, 'KT000001.vupak'), 'a') as package:
        package.write('# a newer package\n')
    rc, output = fleet.play('discover')
    assert recap_changed(output) == {'h1-current': 1, 'h2-due': 1, 'h3-bare': 1, 'h4-unreachable': 0}
    for name in fleet.names[:3]:
        with open(os.path.join(fleet.folder(name), 'KT000001.vupak')) as copied:
            assert copied.read().endswith('# a newer package\n')
        assert sorted(os.listdir(fleet.folder(name))) == ['KT000001.vupak', 'machine', 'runs']


def test_a_batch_with_a_failure_finishes_and_the_rollout_stops_before_the_next(tmp_path):
    fleet = Fleet(str(tmp_path), ['due', 'failing', 'due', 'current'])
    rc, output = fleet.play('update', '-e', 'fchba_batch=2')
    assert rc == 2, output
    assert fleet.statuses() == [
        ('h1-due', 'flashed', 1, 'flashed and verified'),
        ('h2-failing', 'failed', 7, 'the update run of %s failed with exit code 7: Loading references...done. | '
         'Performing discovery... | Performing flash -- DO NOT INTERRUPT! | Flash Engine exit code: 2 | Flash complete [7]'
         % os.path.join(fleet.folder('h2-failing'), 'KT000001.vupak')),
        ('h3-due', 'upgrade-due', 3, 'upgrade due; not updated: the rollout stopped at h2-failing'),
        ('h4-current', 'current', 3, 'up to date'),
    ]
    assert fleet.runs('h1-due') == ['/d REPORT', '/d REPORT', '/s', '/d REPORT']
    assert fleet.runs('h3-due', 'engine-runs') == []
    assert fleet.runs('h3-due') == ['/d REPORT']


@pytest.mark.parametrize('kinds, stopped_at, message', [
    (['due', 'unchanged', 'due'], 'h2-unchanged',
     'the flash ended with exit code 1 but is not verified: 1077.2532.1077.015d QHB-8G2: Boot BIOS ROM reports '
     '"upgrade" (active 2.02, catalogue 2.10) after the flash'),
    (['due', 'unreachable', 'due'], 'h2-unreachable', 'unreachable: '),
])
def test_an_unverified_flash_or_an_unreachable_host_stops_the_rollout(tmp_path, kinds, stopped_at, message):
    fleet = Fleet(str(tmp_path), kinds)
    rc, output = fleet.play('update')
    assert rc == 2, output
    statuses = fleet.statuses()
    assert statuses[0] == ('h1-due', 'flashed', 1, 'flashed and verified')
    assert statuses[1][0] == stopped_at and statuses[1][1] == ('unreachable' if 'unreachable' in kinds else 'failed')
    assert statuses[1][3].startswith(message)
    assert statuses[2] == ('h3-due', 'upgrade-due', 3, 'upgrade due; not updated: the rollout stopped at ' + stopped_at)
    assert fleet.runs('h3-due', 'engine-runs') == []


def test_check_mode_flashes_nothing_then_update_flashes_once_and_a_second_update_changes_nothing(tmp_path):
    fleet = Fleet(str(tmp_path), ['current', 'due', 'bare', 'due'])
    fleet.play('discover')
    rc, output = fleet.play('update', '--check')
    assert rc == 0, output
    assert changed_by_task(output, 'Flash the adapters') == ['h2-due', 'h4-due']
    assert set(recap_changed(output).items()) == {('h1-current', 0), ('h2-due', 1), ('h3-bare', 0), ('h4-due', 1)}
    assert all(fleet.runs(name, 'engine-runs') == [] for name in fleet.names)
    assert [status[1] for status in fleet.statuses()] == ['current', 'upgrade-due', 'no-adapters', 'upgrade-due']

    rc, output = fleet.play('update')
    assert rc == 0, output
    assert [status[1] for status in fleet.statuses()] == ['current', 'flashed', 'no-adapters', 'flashed']
    assert fleet.report()['hosts']['h2-due']['devices'][0]['items'][0]['action'] == 'rewrite'

    rc, output = fleet.play('update')
    assert rc == 0, output
    assert set(recap_changed(output).values()) == {0}
    assert [status[1] for status in fleet.statuses()] == ['current', 'current', 'no-adapters', 'current']
    assert [len(fleet.runs(name, 'engine-runs')) for name in fleet.names] == [0, 1, 0, 1]


def test_force_flashes_a_current_host_with_f_but_not_a_host_without_adapters(tmp_path):
    fleet = Fleet(str(tmp_path), ['current', 'bare'])
    rc, output = fleet.play('update', '-e', 'fchba_force=true')
    assert rc == 0, output
    assert fleet.runs('h1-current')[-2:] == ['/s /f', '/d REPORT']
    assert fleet.runs('h2-bare') == ['/d REPORT']
    assert [status[:2] for status in fleet.statuses()] == [('h1-current', 'flashed'), ('h2-bare', 'no-adapters')]


def test_bad_settings_stop_the_run_before_any_host_is_touched(tmp_path):
    fleet = Fleet(str(tmp_path), ['due'])
    for options in (['-e', 'fchba_package=missing.vupak'], ['-e', 'fchba_batch=0'], ['-e', 'fchba_batch=0%'],
                    ['-e', '{"fchba_batch": [1, "150%"]}'], ['-e', 'fchba_pre_flash_tasks=missing.yml'],
                    ['-e', 'fchba_post_flash_tasks=missing.yml']):
        rc, output = fleet.play('update', *options)
        assert rc == 2 and 'Give the component package with -e fchba_package=PATH' in output
    assert fleet.runs('h1-due') == []
