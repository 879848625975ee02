# -*- coding: utf-8 -*-
# Each host's status from what the playbooks registered, and the report files.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import csv
import datetime
import io
import json
import os
from html.parser import HTMLParser

import pytest

from ansible_collections.fchba.fleet.plugins.plugin_utils import fleet_report
from ansible_collections.fchba.fleet.plugins.plugin_utils.fleet_files import write_report
from ansible_collections.fchba.fleet.plugins.plugin_utils.fleet_html import to_html


def devices(action, active='2.02'):
    return [{'device_id': '1077.2532.1077.015d', 'product_id': 'QHB-8G2', 'items': [
        {'type': 'Boot BIOS ROM', 'version': '2.10', 'active_version': active, 'action': action}]}]


DUE = {'changed': False, 'exit_code': 3, 'result': 'nothing-done', 'devices': devices('upgrade'), 'upgrade_due': True}
CURRENT = {'changed': False, 'exit_code': 3, 'result': 'nothing-done', 'devices': devices('rewrite', '2.10'),
           'upgrade_due': False}
NO_ADAPTERS = {'changed': False, 'exit_code': 7, 'result': 'no-adapters', 'devices': []}
UNREACHABLE = {'unreachable': True, 'changed': False, 'msg': 'Failed to connect to the host via ssh: refused\n'}
DISCOVERY_FAILED = {'failed': True, 'exit_code': 7, 'msg': 'the discovery run failed with exit code 7: FAILED!'}
SKIPPED = {'skipped': True, 'changed': False}
FLASHED = dict(DUE, changed=True, exit_code=1, result='flashed')
VERIFIED = dict(CURRENT)
ENGINE_FAILED = dict(DUE, failed=True, exit_code=7, result='failed', msg='the update run failed with exit code 7: x')
WOULD_FLASH = dict(DUE, changed=True, would_flash=True, msg='check mode: would flash')


@pytest.mark.parametrize('results, expected', [
    ({'discovery': None}, ('failed', None, 'no result: discovery did not run on this host')),
    ({'discovery': UNREACHABLE}, ('unreachable', None, 'unreachable: Failed to connect to the host via ssh: refused')),
    ({'discovery': DISCOVERY_FAILED}, ('failed', 7, 'the discovery run failed with exit code 7: FAILED!')),
    ({'discovery': NO_ADAPTERS}, ('no-adapters', 7, 'no supported adapters found')),
    ({'discovery': CURRENT}, ('current', 3, 'up to date')),
    ({'discovery': DUE}, ('upgrade-due', 3, 'upgrade due')),
    ({'discovery': dict(CURRENT, devices=[])}, ('current', 3, 'up to date: no adapter matches the catalogue')),
    ({'discovery': CURRENT, 'flash': SKIPPED, 'verify': SKIPPED}, ('current', 3, 'up to date')),
    ({'discovery': DUE, 'flash': FLASHED, 'verify': VERIFIED}, ('flashed', 1, 'flashed and verified')),
    ({'discovery': DUE, 'flash': FLASHED, 'verify': VERIFIED, 'rebooted': {'changed': True}},
     ('flashed', 1, 'flashed and verified; rebooted')),
    ({'discovery': DUE, 'flash': FLASHED}, ('flashed', 1, 'flashed; not verified')),
    ({'discovery': DUE, 'flash': ENGINE_FAILED, 'failure': {'msg': 'the update run failed with exit code 7: x'}},
     ('failed', 7, 'the update run failed with exit code 7: x')),
    ({'discovery': DUE, 'flash': FLASHED, 'verify': dict(DUE),
      'failure': {'msg': 'the flash is not verified: T reports "upgrade"'}},
     ('failed', 1, 'the flash is not verified: T reports "upgrade"')),
    ({'discovery': DUE, 'flash': FLASHED, 'verify': VERIFIED, 'rebooted': {'failed': True, 'msg': 'timed out'},
      'failure': {'msg': 'timed out'}}, ('failed', 1, 'flashed and verified; then: timed out')),
    ({'discovery': DUE, 'flash': dict(UNREACHABLE), 'failure': {'msg': 'unreachable for the flash: x', 'unreachable': True}},
     ('unreachable', None, 'unreachable for the flash: x')),
    ({'discovery': UNREACHABLE, 'failure': {'msg': 'Failed to connect', 'unreachable': True}},
     ('unreachable', None, 'unreachable: Failed to connect')),
    ({'discovery': DUE, 'flash': WOULD_FLASH}, ('upgrade-due', 3, 'check mode: would flash')),
    # Changed only because the package was copied before the run.
    ({'discovery': DUE, 'flash': dict(DUE, changed=True, package_copied=True,
                                      msg='nothing was done: NOTICE : No operation was done.')},
     ('upgrade-due', 3, 'nothing was done: NOTICE : No operation was done.')),
    # The rollout stopped elsewhere: only hosts it never reached say so.
    ({'discovery': DUE, 'stopped_at': 'web3'}, ('upgrade-due', 3, 'upgrade due; not updated: the rollout stopped at web3')),
    ({'discovery': DUE, 'flash': WOULD_FLASH, 'stopped_at': 'web3'}, ('upgrade-due', 3, 'check mode: would flash')),
    ({'discovery': CURRENT, 'stopped_at': 'web3'}, ('current', 3, 'up to date')),
])
def test_host_status_exit_code_and_message(results, expected):
    host = fleet_report.host_entry(**results)
    assert (host['status'], host['exit_code'], host['message']) == expected


def states(host):
    """(type, action, state, version before, version after, verified) of every item."""
    return [(item['type'], item['action'], item['state'], item.get('version_before'), item.get('version_after'),
             item.get('verified')) for device in host['devices'] for item in device['items']]


def two_adapters(first_action, first_active):
    """A host with two adapters: the first with the given item, the second current."""
    return [devices(first_action, first_active)[0],
            {'device_id': '1077.2a10.1077.0139', 'product_id': 'QHB-16G', 'items': [
                {'type': 'Firmware', 'version': '1.90', 'active_version': '1.90', 'action': 'rewrite'}]}]


DUE_TWO = dict(DUE, devices=two_adapters('upgrade', '2.02'))
FLASHED_TWO = dict(DUE_TWO, changed=True, exit_code=1, result='flashed')
CURRENT_FIRMWARE = ('Firmware', 'rewrite', 'current', None, None, None)


@pytest.mark.parametrize('results, expected', [
    # The due item is flashed, with its versions; the current adapter beside it stays current.
    ({'discovery': DUE_TWO, 'flash': FLASHED_TWO, 'verify': dict(VERIFIED, devices=two_adapters('rewrite', '2.10'))},
     [('Boot BIOS ROM', 'rewrite', 'flashed', '2.02', '2.10', True), CURRENT_FIRMWARE]),
    # Not verified: the version after is unknown.
    ({'discovery': DUE_TWO, 'flash': FLASHED_TWO},
     [('Boot BIOS ROM', 'upgrade', 'flashed', '2.02', '', False), CURRENT_FIRMWARE]),
    # Discovered again, but the item still asks for an upgrade: flashed, not verified.
    ({'discovery': DUE_TWO, 'flash': FLASHED_TWO, 'verify': dict(DUE_TWO),
      'failure': {'msg': 'the flash is not verified'}},
     [('Boot BIOS ROM', 'upgrade', 'flashed', '2.02', '2.02', False), CURRENT_FIRMWARE]),
    ({'discovery': DUE_TWO, 'flash': dict(ENGINE_FAILED, devices=two_adapters('upgrade', '2.02')),
      'failure': {'msg': 'engine exit 7'}},
     [('Boot BIOS ROM', 'upgrade', 'failed', None, None, None), CURRENT_FIRMWARE]),
    ({'discovery': DUE_TWO, 'stopped_at': 'web3'},
     [('Boot BIOS ROM', 'upgrade', 'not-updated', None, None, None), CURRENT_FIRMWARE]),
    ({'discovery': DUE_TWO}, [('Boot BIOS ROM', 'upgrade', 'upgrade-due', None, None, None), CURRENT_FIRMWARE]),
    ({'discovery': DUE_TWO, 'flash': dict(WOULD_FLASH, devices=two_adapters('upgrade', '2.02'))},
     [('Boot BIOS ROM', 'upgrade', 'upgrade-due', None, None, None), CURRENT_FIRMWARE]),
    # What a host sends for an item's state is not taken.
    ({'discovery': dict(DUE, devices=[dict(devices('upgrade')[0], items=[dict(
        devices('upgrade')[0]['items'][0], state='flashed', version_before='1.0', verified=True)])])},
     [('Boot BIOS ROM', 'upgrade', 'upgrade-due', None, None, None)]),
])
def test_each_item_has_its_own_state_beside_its_hosts_status(results, expected):
    assert states(fleet_report.host_entry(**results)) == expected


def test_devices_come_from_the_latest_discovery_and_the_results_are_not_changed():
    flash = json.loads(json.dumps(FLASHED))
    host = fleet_report.host_entry(DUE, flash=flash, verify=VERIFIED)
    assert [item['active_version'] for device in host['devices'] for item in device['items']] == ['2.10']
    assert flash == FLASHED and VERIFIED == CURRENT, 'the registered results stay as they were'
    assert states(fleet_report.host_entry(UNREACHABLE)) == []


HOSTILE = '<script>alert("x")</script> & \'quoted\''

FLEET = fleet_report.fleet([
    ('web1', fleet_report.host_entry(CURRENT)),
    ('web2', fleet_report.host_entry(DUE, flash=FLASHED, verify=VERIFIED)),
    ('db1', fleet_report.host_entry(DUE, flash=ENGINE_FAILED, failure={'msg': 'engine exit 7'})),
    ('db2', fleet_report.host_entry(DUE, stopped_at='db1')),
    ('gone', fleet_report.host_entry(UNREACHABLE)),
    ('bare', fleet_report.host_entry(NO_ADAPTERS)),
    ('evil"<host>', fleet_report.entry('upgrade-due', 3, HOSTILE, [
        {'device_id': '=HYPERLINK("x")', 'product_id': HOSTILE, 'items': [
            {'type': 'Boot, "BIOS"\nROM', 'version': '<b>2</b>', 'active_version': '-1', 'action': 'upgrade'},
            {'type': 'Firmware', 'version': '1', 'active_version': '1', 'action': 'rewrite'}]}])),
], generated=datetime.datetime(2026, 12, 12, 19, 5, tzinfo=datetime.timezone.utc))


def test_fleet_summary_counts_every_status_and_hosts_keep_their_order():
    assert FLEET['generated'] == '2026-12-12T19:05:00+00:00'
    assert FLEET['summary'] == {'current': 1, 'upgrade-due': 2, 'flashed': 1, 'failed': 1, 'unreachable': 1,
                                'no-adapters': 1}
    assert list(FLEET['summary']) == list(fleet_report.STATUSES)
    assert list(FLEET['hosts']) == ['web1', 'web2', 'db1', 'db2', 'gone', 'bare', 'evil"<host>']
    assert json.loads(fleet_report.to_json(FLEET)) == FLEET


def test_csv_has_one_row_per_item_and_one_per_host_without_items():
    rows = list(csv.reader(io.StringIO(fleet_report.to_csv(FLEET))))
    assert rows[0] == list(fleet_report.CSV_COLUMNS)
    assert [row[0] for row in rows[1:]] == ['web1', 'web2', 'db1', 'db2', 'gone', 'bare', 'evil"<host>', 'evil"<host>']
    column = dict((name, number) for number, name in enumerate(fleet_report.CSV_COLUMNS))
    gone = rows[5]
    assert (gone[column['status']], gone[column['item']], gone[column['message']]) == (
        'unreachable', '', 'unreachable: Failed to connect to the host via ssh: refused'), 'a host row has its message'
    hostile = rows[7]
    assert hostile[column['adapter']] == '\'=HYPERLINK("x")'      # no formula for a spreadsheet to run
    assert hostile[column['item']] == 'Boot, "BIOS"\nROM'        # commas, quotes and line ends survive
    assert hostile[column['active_version']] == "'-1"
    assert (hostile[column['action']], hostile[column['state']]) == ('upgrade', 'upgrade-due')
    # Item rows carry the item's facts, not the host's message.
    web2 = rows[2]
    assert (web2[column['state']], web2[column['version_before']], web2[column['version_after']],
            web2[column['verified']], web2[column['message']]) == ('flashed', '2.02', '2.10', 'yes', '')
    db2 = rows[4]
    assert (db2[column['state']], db2[column['message']]) == ('not-updated', '')


class Page(HTMLParser):
    """What a browser would see: the text of every row, the scripts, the
    count of each status and every attribute value."""

    def __init__(self):
        HTMLParser.__init__(self)
        self.rows, self.scripts, self.counts, self.external = [], 0, {}, []
        self._in_row = self._count = None

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == 'tr' and 'row' in (attrs.get('class') or '').split():
            self._in_row = [attrs['data-status']]
        elif tag == 'script':
            self.scripts += 1
        elif tag == 'a' and 'data-count-status' in attrs:
            self._count = attrs['data-count-status']
        for name in ('src', 'href'):
            if name in attrs and not attrs[name].startswith('#'):
                self.external.append(attrs[name])

    def handle_endtag(self, tag):
        if tag == 'tr' and self._in_row:
            self.rows.append(self._in_row)
            self._in_row = None
        if tag == 'a':
            self._count = None

    def handle_data(self, data):
        if self._in_row is not None:
            self._in_row.append(data)
        if self._count and data.isdigit():
            self.counts[self._count] = int(data)


def test_html_shows_counts_and_rows_and_escapes_every_host_value():
    text = to_html(FLEET)
    page = Page()
    page.feed(text)
    assert page.counts == dict(FLEET['summary'], all=7)
    assert page.scripts == 1 and page.external == []
    assert text.count('<script>') == 1 and 'alert(' not in text.replace('alert(&quot;', '')
    hostile = page.rows[-2]
    assert hostile == ['upgrade-due', 'evil"<host>', 'upgrade due', '=HYPERLINK("x")', ' ', HOSTILE,
                       'Boot, "BIOS"\nROM', '<b>2</b>', '-1', 'upgrade', 'upgrade due', HOSTILE]
    # The catalogue's "rewrite" reads "current"; a flashed item gives its versions.
    assert page.rows[1][-5:] == ['2.10', 'current', 'flashed', '2.02 \u2192 2.10, verified', 'flashed and verified']
    assert [row[:2] for row in page.rows] == [
        ['current', 'web1'], ['flashed', 'web2'], ['failed', 'db1'], ['upgrade-due', 'db2'],
        ['unreachable', 'gone'], ['no-adapters', 'bare'], ['upgrade-due', 'evil"<host>'], ['upgrade-due', 'evil"<host>']]


def test_upgrades_and_failures_are_marked():
    text = to_html(FLEET)
    assert text.count('class="row status-upgrade-due due"') == 2  # db2 and the hostile host's first item
    assert text.count('class="row status-failed due"') == 1  # db1: its due item failed


def test_report_files_are_written_whole_and_replace_the_old_ones(tmp_path):
    directory = tmp_path / 'report' / 'nested'
    paths = write_report(str(directory), FLEET)
    assert sorted(os.listdir(str(directory))) == ['fleet.csv', 'fleet.html', 'fleet.json', 'fleet.prom']
    assert paths == [str(directory / name) for name in ('fleet.json', 'fleet.csv', 'fleet.html', 'fleet.prom')]
    smaller = fleet_report.fleet([('web1', fleet_report.host_entry(CURRENT))])
    write_report(str(directory), smaller)
    assert json.loads((directory / 'fleet.json').read_text()) == smaller
    assert 'host="web1"' in (directory / 'fleet.prom').read_text()
    assert 'host="db1"' not in (directory / 'fleet.prom').read_text()
    assert sorted(os.listdir(str(directory))) == ['fleet.csv', 'fleet.html', 'fleet.json', 'fleet.prom']


def test_text_that_cannot_be_encoded_does_not_stop_the_report(tmp_path):
    broken = fleet_report.fleet([('web1', fleet_report.entry('failed', None, u'bad \udcff byte', []))])
    write_report(str(tmp_path), broken)
    assert json.loads((tmp_path / 'fleet.json').read_text())['hosts']['web1']['message'] == 'bad ? byte'


@pytest.mark.parametrize('results, problem', [
    ({'discovery': dict(DUE, devices='1077.2532')}, 'discovery.devices is a str, not a list'),
    ({'discovery': dict(DUE, devices=['1077.2532'])}, 'discovery.devices[1] is a str, not a dict'),
    ({'discovery': dict(DUE, devices=[dict(devices('upgrade')[0], items=['Boot BIOS ROM'])])},
     'discovery.devices[1].items[1] is a str, not a dict'),
    ({'discovery': dict(DUE, devices=[dict(devices('upgrade')[0], items='none')])},
     'discovery.devices[1].items is a str, not a list'),
    ({'discovery': dict(DUE, devices=[dict(devices('upgrade')[0], device_id={'a': 1})])},
     'discovery.devices[1].device_id is a dict, not a text'),
    ({'discovery': dict(DUE, devices=[dict(devices('upgrade')[0], items=[
        dict(devices('upgrade')[0]['items'][0], action=['upgrade'])])])},
     'discovery.devices[1].items[1].action is a list, not a text'),
    ({'discovery': dict(DUE, exit_code='3')}, 'discovery.exit_code is a str, not a number'),
    ({'discovery': dict(DUE, exit_code=True)}, 'discovery.exit_code is a bool, not a number'),
    ({'discovery': dict(DUE, msg={'text': 'x'})}, 'discovery.msg is a dict, not a text'),
    ({'discovery': ['not', 'a', 'result']}, 'discovery is a list, not a dict'),
    ({'discovery': DUE, 'flash': dict(FLASHED, devices=[None])}, 'flash.devices[1] is a NoneType, not a dict'),
    ({'discovery': DUE, 'flash': FLASHED, 'verify': dict(VERIFIED, result=['rewrite'])},
     'verify.result is a list, not a text or number'),
])
def test_a_malformed_result_fails_its_host_and_is_not_used(results, problem):
    assert fleet_report.host_entry(**results) == {
        'status': 'failed', 'exit_code': None, 'message': 'malformed result: ' + problem, 'devices': []}


def test_one_malformed_host_leaves_the_others_reported_and_the_report_written(tmp_path):
    report = fleet_report.fleet([('bad', fleet_report.host_entry(dict(DUE, devices=[{'items': 'x'}]))),
                                 ('good', fleet_report.host_entry(DUE))])
    write_report(str(tmp_path), report)
    written = json.loads((tmp_path / 'fleet.json').read_text())
    assert written['hosts']['good'] == fleet_report.host_entry(DUE)
    assert written['hosts']['bad']['message'].startswith('malformed result: discovery.devices[1].device_id')
    assert 'bad' in (tmp_path / 'fleet.csv').read_text() and 'bad' in (tmp_path / 'fleet.html').read_text()
