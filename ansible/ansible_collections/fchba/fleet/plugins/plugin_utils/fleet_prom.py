# -*- coding: utf-8 -*-
# fleet.prom: the fleet report in Prometheus's text exposition format, for
# node_exporter's textfile collector. Written from the same report as
# fleet.json, so that both always tell the same. Label values come from the
# hosts: each is escaped, and no series is written twice (the collector
# refuses a whole file that repeats one).

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import datetime

from ansible_collections.fchba.fleet.plugins.plugin_utils.fleet_report import ITEM_STATES, STATUSES, item_state

# An item is named by its host, its adapter's position on the host, the
# adapter's key and model, and the item's type.
ITEM_LABELS = ('host', 'adapter', 'device_id', 'product', 'item')


def label_value(value):
    """A label value as the text format writes it: backslash, double quote
    and line feed escaped; everything else as it is."""
    text = '' if value is None else str(value)
    return text.replace('\\', '\\\\').replace('"', '\\"').replace('\n', '\\n')


def series(name, labels, value):
    pairs = ','.join('%s="%s"' % (label, label_value(text)) for label, text in labels)
    return '%s{%s} %s' % (name, pairs, value) if labels else '%s %s' % (name, value)


def _seconds(iso_time, fallback):
    """An ISO 8601 time with its zone in seconds since the epoch; fallback
    for anything else (also no time at all)."""
    try:
        moment = datetime.datetime.fromisoformat(str(iso_time))
    except ValueError:
        return fallback
    if moment.tzinfo is None:
        return fallback  # it would be read as the controller's local time
    return int(moment.timestamp())


def _family(name, help_text, lines):
    return ['# HELP %s %s' % (name, help_text), '# TYPE %s gauge' % name] + lines


def _items(report):
    """(identity labels, device, item, host entry) of every item, each
    identity once: a host that repeats an item gets its first one."""
    seen = set()
    for name, host in report['hosts'].items():
        for position, device in enumerate(host.get('devices') or [], 1):
            for item in device.get('items') or []:
                identity = (name, str(position), device.get('device_id'), device.get('product_id'), item.get('type'))
                if identity in seen:
                    continue
                seen.add(identity)
                yield list(zip(ITEM_LABELS, identity)), item, host


def to_prom(report):
    generated = _seconds(report['generated'], 0)
    hosts = report['hosts']
    items = list(_items(report))
    lines = _family('fchba_report_generated_timestamp_seconds', 'When the fleet report was written.',
                    [series('fchba_report_generated_timestamp_seconds', [], generated)])
    lines += _family('fchba_host_status', 'The host\'s status: 1 for the one it has, 0 for the others.', [
        series('fchba_host_status', [('host', name), ('status', status)], int(host['status'] == status))
        for name, host in hosts.items() for status in STATUSES])
    lines += _family('fchba_host_state_timestamp_seconds', 'When the host\'s status was last learned.', [
        series('fchba_host_state_timestamp_seconds', [('host', name)], _seconds(host.get('time'), generated))
        for name, host in hosts.items()])
    lines += _family('fchba_item_info', 'A firmware item: its catalogue and active versions and its action.', [
        series('fchba_item_info', labels + [('catalogue_version', item.get('version')),
                                            ('active_version', item.get('active_version')),
                                            ('action', item.get('action'))], 1)
        for labels, item, _ in items])
    lines += _family('fchba_item_state', 'The item\'s state: 1 for the one it has, 0 for the others.', [
        series('fchba_item_state', labels + [('state', state)], int(item_state(host, item) == state))
        for labels, item, host in items for state in ITEM_STATES])
    return '\n'.join(lines) + '\n'
