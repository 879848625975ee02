# -*- coding: utf-8 -*-
# fleet.prom: the report in Prometheus's text format, its label values
# escaped (they come from the hosts) and no series written twice.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import datetime
import re

import pytest

from ansible_collections.fchba.fleet.plugins.plugin_utils import fleet_report
from ansible_collections.fchba.fleet.plugins.plugin_utils.fleet_prom import label_value, to_prom

GENERATED = datetime.datetime(2026, 12, 1, 14, 5, tzinfo=datetime.timezone.utc)  # 1796133900


def item(kind, version, active, action, **extra):
    return dict({'type': kind, 'version': version, 'active_version': active, 'action': action}, **extra)


def adapter(device_id, product, *items):
    return {'device_id': device_id, 'product_id': product, 'items': list(items)}


def report(*hosts):
    return fleet_report.fleet(list(hosts), generated=GENERATED)


@pytest.mark.parametrize('value, written', [
    ('2.02', '2.02'),
    ('a "quoted" text', 'a \\"quoted\\" text'),
    ('C:\\firmware\\new', 'C:\\\\firmware\\\\new'),
    ('two\nlines', 'two\\nlines'),
    ('\\n is not a line feed', '\\\\n is not a line feed'),
    ('end with a backslash\\', 'end with a backslash\\\\'),
    ('"} 1\nfchba_host_status{host="forged"} 1', '\\"} 1\\nfchba_host_status{host=\\"forged\\"} 1'),
    ('tab\tand carriage return\r stay', 'tab\tand carriage return\r stay'),
    (u'Gr\u00fc\u00dfe \u2028', u'Gr\u00fc\u00dfe \u2028'),
    ('', ''),
    (None, ''),
    (7, '7'),
])
def test_label_values_are_escaped_as_the_text_format_says(value, written):
    assert label_value(value) == written


def test_the_report_as_metrics():
    text = to_prom(report(
        ('db1', fleet_report.entry('upgrade-due', 3, 'upgrade due', [
            adapter('1077.2532.1077.015d', 'QX2100', item('Boot BIOS ROM', '2.02', '2.00', 'upgrade')),
            adapter('1077.2A10.1077.0139', 'QX2200', item('Boot BIOS ROM', '1.90', '1.90', 'rewrite'))])),
        ('db2', dict(fleet_report.entry('unreachable', None, 'unreachable: refused', []),
                     time='2026-11-30T09:00:00+00:00'))))
    assert text == '''\
# HELP fchba_report_generated_timestamp_seconds When the fleet report was written.
# TYPE fchba_report_generated_timestamp_seconds gauge
fchba_report_generated_timestamp_seconds 1796133900
# HELP fchba_host_status The host's status: 1 for the one it has, 0 for the others.
# TYPE fchba_host_status gauge
fchba_host_status{host="db1",status="current"} 0
fchba_host_status{host="db1",status="upgrade-due"} 1
fchba_host_status{host="db1",status="flashed"} 0
fchba_host_status{host="db1",status="failed"} 0
fchba_host_status{host="db1",status="unreachable"} 0
fchba_host_status{host="db1",status="no-adapters"} 0
fchba_host_status{host="db2",status="current"} 0
fchba_host_status{host="db2",status="upgrade-due"} 0
fchba_host_status{host="db2",status="flashed"} 0
fchba_host_status{host="db2",status="failed"} 0
fchba_host_status{host="db2",status="unreachable"} 1
fchba_host_status{host="db2",status="no-adapters"} 0
# HELP fchba_host_state_timestamp_seconds When the host's status was last learned.
# TYPE fchba_host_state_timestamp_seconds gauge
fchba_host_state_timestamp_seconds{host="db1"} 1796133900
fchba_host_state_timestamp_seconds{host="db2"} 1796029200
# HELP fchba_item_info A firmware item: its catalogue and active versions and its action.
# TYPE fchba_item_info gauge
fchba_item_info{host="db1",adapter="1",device_id="1077.2532.1077.015d",product="QX2100",item="Boot BIOS ROM",\
catalogue_version="2.02",active_version="2.00",action="upgrade"} 1
fchba_item_info{host="db1",adapter="2",device_id="1077.2A10.1077.0139",product="QX2200",item="Boot BIOS ROM",\
catalogue_version="1.90",active_version="1.90",action="rewrite"} 1
# HELP fchba_item_state The item's state: 1 for the one it has, 0 for the others.
# TYPE fchba_item_state gauge
fchba_item_state{host="db1",adapter="1",device_id="1077.2532.1077.015d",product="QX2100",item="Boot BIOS ROM",\
state="current"} 0
fchba_item_state{host="db1",adapter="1",device_id="1077.2532.1077.015d",product="QX2100",item="Boot BIOS ROM",\
state="upgrade-due"} 1
fchba_item_state{host="db1",adapter="1",device_id="1077.2532.1077.015d",product="QX2100",item="Boot BIOS ROM",\
state="flashed"} 0
fchba_item_state{host="db1",adapter="1",device_id="1077.2532.1077.015d",product="QX2100",item="Boot BIOS ROM",\
state="failed"} 0
fchba_item_state{host="db1",adapter="1",device_id="1077.2532.1077.015d",product="QX2100",item="Boot BIOS ROM",\
state="not-updated"} 0
fchba_item_state{host="db1",adapter="2",device_id="1077.2A10.1077.0139",product="QX2200",item="Boot BIOS ROM",\
state="current"} 1
fchba_item_state{host="db1",adapter="2",device_id="1077.2A10.1077.0139",product="QX2200",item="Boot BIOS ROM",\
state="upgrade-due"} 0
fchba_item_state{host="db1",adapter="2",device_id="1077.2A10.1077.0139",product="QX2200",item="Boot BIOS ROM",\
state="flashed"} 0
fchba_item_state{host="db1",adapter="2",device_id="1077.2A10.1077.0139",product="QX2200",item="Boot BIOS ROM",\
state="failed"} 0
fchba_item_state{host="db1",adapter="2",device_id="1077.2A10.1077.0139",product="QX2200",item="Boot BIOS ROM",\
state="not-updated"} 0
'''


DUE_ITEM = item('Boot BIOS ROM', '2.02', '2.00', 'upgrade')


@pytest.mark.parametrize('host, state', [
    (fleet_report.entry('upgrade-due', 3, 'upgrade due', []), 'upgrade-due'),
    (fleet_report.entry('failed', 7, 'the update run failed with exit code 7', []), 'failed'),
    (fleet_report.entry('upgrade-due', 3, 'upgrade due; ' + fleet_report.NOT_UPDATED + 'db1', []), 'not-updated'),
    (fleet_report.entry('unreachable', None, 'unreachable: refused', []), 'upgrade-due'),
])
def test_a_due_item_takes_its_state_from_its_host(host, state):
    assert fleet_report.item_state(host, DUE_ITEM) == state


@pytest.mark.parametrize('entry, state', [
    (item('Boot BIOS ROM', '1.90', '1.90', 'rewrite'), 'current'),
    (item('Boot BIOS ROM', '1.90', '2.00', 'downgrade'), 'current'),
    (item('Boot BIOS ROM', '2.02', '2.02', 'rewrite', state='flashed'), 'flashed'),   # its own state wins
    (item('Boot BIOS ROM', '2.02', '2.00', 'upgrade', state='bogus'), 'failed'),      # an unknown one does not
])
def test_an_item_keeps_its_own_state_or_is_current_unless_due(entry, state):
    host = fleet_report.entry('failed', 7, 'the update run failed', [])
    assert fleet_report.item_state(host, entry) == state


SERIES = re.compile(r'[a-z_]+(\{([a-z_]+="([^"\\\n]|\\[\\"n])*",?)*\})? -?[0-9]+')


def test_hostile_host_output_stays_inside_its_label_values_and_repeats_nothing():
    hostile = '1.0"} 1\nfchba_host_status{host="forged",status="current'
    devices = [adapter('1077.2532\\', 'QX"2100\n', item(hostile, hostile, '\\', 'upgrade'),
                       item(hostile, 'again', 'the same item', 'upgrade')),
               adapter('1077.2532\\', 'QX"2100\n', item(hostile, hostile, '\\', 'upgrade'))]
    text = to_prom(report(('web1', fleet_report.entry('upgrade-due', 3, 'upgrade due', devices))))
    lines = [line for line in text.splitlines() if not line.startswith('# ')]
    assert all(SERIES.fullmatch(line) for line in lines), text
    assert len(lines) == len(set(line.rsplit(' ', 1)[0] for line in lines)), 'a series is written twice'
    assert 'host="forged"' not in text
    # The repeated item of the first adapter is left out; the second adapter's
    # identical item is its own series.
    assert sum(line.startswith('fchba_item_info') for line in lines) == 2
    assert 'catalogue_version="1.0\\"} 1\\nfchba_host_status{host=\\"forged\\",status=\\"current"' in text


def test_times_without_a_zone_or_unreadable_fall_back_to_the_report_time():
    hosts = [('h%d' % n, dict(fleet_report.entry('current', 3, 'up to date', []), time=time))
             for n, time in enumerate(['2026-11-30T09:00:00', 'yesterday', None, '2026-11-30T10:00:00+01:00'])]
    text = to_prom(report(*hosts))
    assert re.findall(r'fchba_host_state_timestamp_seconds\{host="(h\d)"\} (\d+)', text) == [
        ('h0', '1796133900'), ('h1', '1796133900'), ('h2', '1796133900'), ('h3', '1796029200')]
