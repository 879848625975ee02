# -*- coding: utf-8 -*-
# The fleet view remembers: hosts outside a run keep their last known state,
# a check run changes no host's state, and an earlier fleet.json that was
# tampered with spoils only its own entries.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import datetime
import hashlib
import json
import os

import pytest

from ansible_collections.fchba.fleet.plugins.action.fleet_report import write_reports
from ansible_collections.fchba.fleet.plugins.plugin_utils import fleet_report, fleet_view

DUE = {'exit_code': 3, 'result': 'nothing-done', 'upgrade_due': True, 'devices': [
    {'device_id': '1077.2532.1077.015d', 'product_id': 'QHB-8G2', 'serial_number': 'RFD1', 'node_wwn': '20:00',
     'port_wwns': ['21:00'], 'pci_address': '0000:03:00.0',
     'items': [{'type': 'Boot BIOS ROM', 'version': '2.10', 'active_version': '2.02', 'action': 'upgrade'}]}]}
UNREACHABLE = {'unreachable': True, 'msg': 'refused'}
FIRST = datetime.datetime(2026, 12, 1, 10, 0, tzinfo=datetime.timezone.utc)
SECOND = datetime.datetime(2026, 12, 2, 10, 0, tzinfo=datetime.timezone.utc)


def args(playbook='discover', check=False, package=None, started=None):
    return {'playbook': playbook, 'check': check, 'package': package, 'started': started}


def run(directory, hosts, generated, **options):
    entries = [(name, fleet_report.host_entry(result)) for name, result in hosts]
    view, _ = write_reports(str(directory), args(started=generated.isoformat(), **options), entries, None, generated)
    return view


def kept(view):
    return dict((name, (host['status'], host['time'], host.get('kept'))) for name, host in view['hosts'].items())


def test_hosts_outside_the_run_keep_their_state_with_its_time(tmp_path):
    run(tmp_path, [('a', DUE), ('b', DUE), ('c', DUE), ('e', UNREACHABLE)], FIRST)
    view = run(tmp_path, [('b', dict(DUE, devices=[])), ('c', UNREACHABLE), ('d', UNREACHABLE), ('e', UNREACHABLE)],
               SECOND)
    assert kept(view) == {
        'a': ('upgrade-due', FIRST.isoformat(), fleet_view.KEPT_NOT_IN_RUN),
        'b': ('current', SECOND.isoformat(), None),
        'c': ('upgrade-due', FIRST.isoformat(), fleet_view.KEPT_UNREACHABLE),
        'e': ('unreachable', SECOND.isoformat(), None),  # unreachable before too: the new time
        'd': ('unreachable', SECOND.isoformat(), None),  # nothing known before: unreachable it is
    }
    assert list(view['hosts']) == ['a', 'b', 'c', 'e', 'd'], 'known hosts first, in their order, then new ones'
    assert view['summary']['upgrade-due'] == 2 and view['summary']['unreachable'] == 2
    assert view['hosts']['a']['devices'][0]['serial_number'] == 'RFD1'
    on_disk = json.loads((tmp_path / 'fleet.json').read_text())
    assert on_disk == view
    # Each run has its own folder with only its own hosts.
    runs = sorted(os.listdir(str(tmp_path / 'runs')))
    assert runs == ['20261201T100000Z-discover', '20261202T100000Z-discover']
    own = json.loads((tmp_path / 'runs' / runs[1] / 'fleet.json').read_text())
    assert list(own['hosts']) == ['b', 'c', 'd', 'e'] and own['hosts']['c']['status'] == 'unreachable'
    assert sorted(os.listdir(str(tmp_path / 'runs' / runs[1]))) == ['fleet.csv', 'fleet.html', 'fleet.json',
                                                                    'fleet.prom']


def test_a_check_run_keeps_every_known_state_and_says_so(tmp_path):
    package = tmp_path / 'fchba.vupak'
    package.write_bytes(b'package bytes')
    run(tmp_path / 'report', [('a', DUE)], FIRST)
    view = run(tmp_path / 'report', [('a', dict(DUE, devices=[])), ('new', DUE)], SECOND, playbook='update',
               check=True, package=str(package))
    assert kept(view) == {'a': ('upgrade-due', FIRST.isoformat(), fleet_view.KEPT_CHECK_RUN),
                          'new': ('upgrade-due', SECOND.isoformat(), None)}
    assert view['run']['check'] is True
    assert view['run']['package'] == {'name': 'fchba.vupak', 'sha256': hashlib.sha256(b'package bytes').hexdigest()}
    page = (tmp_path / 'report' / 'fleet.html').read_text()
    assert 'check run: nothing was flashed' in page and 'fchba.vupak' in page
    assert 'last known %s (%s)' % (FIRST.isoformat(), fleet_view.KEPT_CHECK_RUN) in page


def valid_host():
    host = dict(fleet_report.host_entry(DUE), time=FIRST.isoformat())
    return json.loads(json.dumps(host))


def spoiled(change):
    host = valid_host()
    change(host)
    return host


@pytest.mark.parametrize('entry, problem', [
    ('text', 'host bad is a str, not a dict'),
    (spoiled(lambda host: host.update(status='owned')), 'host bad.status is not a status'),
    (spoiled(lambda host: host.update(message=['x'])), 'host bad.message is not a text'),
    (spoiled(lambda host: host.update(time='2026-12-01T10:00:00')), 'host bad.time is not a time with its zone'),
    (spoiled(lambda host: host.pop('time')), 'host bad.time is not a time with its zone'),
    (spoiled(lambda host: host.update(exit_code='3')), 'host bad.exit_code is a str, not a number'),
    (spoiled(lambda host: host['devices'][0].update(port_wwns='21:00')), 'host bad.devices[1].port_wwns is not a list'),
    (spoiled(lambda host: host['devices'][0]['items'][0].update(state='done')),
     'host bad.devices[1].items[1].state is not an item state'),
    (spoiled(lambda host: host['devices'][0]['items'][0].update(verified='yes')),
     'host bad.devices[1].items[1].verified is not true or false'),
])
def test_a_tampered_entry_of_the_earlier_view_is_left_out_and_noted(tmp_path, entry, problem):
    (tmp_path / 'fleet.json').write_text(json.dumps({'hosts': {'good': valid_host(), 'bad': entry}}))
    hosts, problems = fleet_view.read_view(str(tmp_path / 'fleet.json'))
    assert [name for name, _ in hosts] == ['good']
    assert len(problems) == 1 and problem in problems[0], problems
    view = run(tmp_path, [('other', DUE)], SECOND)
    assert list(view['hosts']) == ['good', 'other'] and view['notes'] == problems
    assert problem in (tmp_path / 'fleet.html').read_text().replace('&#x27;', "'")


@pytest.mark.parametrize('content', [b'not json', b'[1, 2]', b'{"hosts": []}', b'\xff\xfe', b''])
def test_an_earlier_view_that_is_no_view_is_not_used(tmp_path, content):
    (tmp_path / 'fleet.json').write_bytes(content)
    view = run(tmp_path, [('a', DUE)], SECOND)
    assert list(view['hosts']) == ['a'] and len(view['notes']) == 1


def test_a_link_in_place_of_the_earlier_view_is_not_followed_for_writing(tmp_path):
    elsewhere = tmp_path / 'elsewhere.json'
    elsewhere.write_text('{}')
    report = tmp_path / 'report'
    report.mkdir()
    os.symlink(str(elsewhere), str(report / 'fleet.json'))
    run(report, [('a', DUE)], SECOND)
    assert elsewhere.read_text() == '{}', 'the file replaces the link, never writes through it'
    assert not os.path.islink(str(report / 'fleet.json'))


def test_the_run_folder_name_is_safe_whatever_the_playbook_is_called():
    assert fleet_view.run_folder_name(SECOND, '../x y') == '20261202T100000Z-.._x_y'
    assert '/' not in fleet_view.run_folder_name(SECOND, '/')


def test_a_long_list_of_notes_is_cut_on_the_page_and_kept_whole_in_the_json(tmp_path):
    (tmp_path / 'fleet.json').write_text(json.dumps({'hosts': dict(('old%d' % number, {'status': 'current'})
                                                                   for number in range(8))}))
    view = run(tmp_path, [('a', DUE)], SECOND)
    assert len(view['notes']) == 8
    page = (tmp_path / 'fleet.html').read_text()
    assert page.count('data-banner="warning"') == 6 and 'and 3 more: see' in page
