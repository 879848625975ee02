# -*- coding: utf-8 -*-
# The fleet report: each host's status derived from the results the playbooks
# registered, and the report files fleet.json, fleet.csv and fleet.html.
# Runs on the controller; standard library only.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import csv
import datetime
import io
import json

# Every status a host can have, in the order the report counts them.
STATUSES = ('current', 'upgrade-due', 'flashed', 'failed', 'unreachable', 'no-adapters')

# Every state a firmware item can have.
ITEM_STATES = ('current', 'upgrade-due', 'flashed', 'failed', 'not-updated')

# What the report adds to an item.
ITEM_STATE_FIELDS = ('state', 'version_before', 'version_after', 'verified')

# What a host's message says when the rollout stopped before the host.
NOT_UPDATED = 'not updated: the rollout stopped at '

# Item rows carry the item's facts; the host's message is given on a row
# for a host without items only (repeated on every item row it would make a
# filter on it give wrong answers about adapters).
CSV_COLUMNS = ('host', 'status', 'state_time', 'kept', 'exit_code', 'adapter', 'product', 'serial_number', 'node_wwn',
               'port_wwns', 'pci_address', 'item', 'catalogue_version', 'active_version', 'action', 'state',
               'version_before', 'version_after', 'verified', 'message')

# Adapter identity, from the host's run record; '' or [] when unknown.
IDENTITY_TEXTS = ('serial_number', 'node_wwn', 'pci_address')
IDENTITY_LIST = 'port_wwns'


def _ran(result):
    """A registered task result of a task that ran (not skipped, not absent)."""
    return isinstance(result, dict) and bool(result) and not result.get('skipped')


def _devices(result):
    devices = result.get('devices') if _ran(result) else None
    return devices if isinstance(devices, list) else []


def _exit_code(result):
    code = result.get('exit_code') if _ran(result) else None
    return code if isinstance(code, int) and not isinstance(code, bool) else None


def _text(value):
    return '' if value is None else str(value)


def _due(devices):
    return any(item.get('action') == 'upgrade'
               for device in devices for item in device.get('items') or [])


DEVICE_FIELDS = ('device_id', 'product_id')
ITEM_FIELDS = ('type', 'version', 'active_version', 'action')
TEXT_FIELDS = ('msg',)


def _kind(value):
    return type(value).__name__


def _devices_problem(devices, where):
    if not isinstance(devices, list):
        return '%s.devices is a %s, not a list' % (where, _kind(devices))
    for number, device in enumerate(devices, 1):
        if not isinstance(device, dict):
            return '%s.devices[%d] is a %s, not a dict' % (where, number, _kind(device))
        for field in DEVICE_FIELDS:
            if not isinstance(device.get(field), str):
                return '%s.devices[%d].%s is a %s, not a text' % (where, number, field, _kind(device.get(field)))
        items = device.get('items')
        if not isinstance(items, list):
            return '%s.devices[%d].items is a %s, not a list' % (where, number, _kind(items))
        for position, item in enumerate(items, 1):
            if not isinstance(item, dict):
                return '%s.devices[%d].items[%d] is a %s, not a dict' % (where, number, position, _kind(item))
            for field in ITEM_FIELDS:
                if not isinstance(item.get(field), str):
                    return '%s.devices[%d].items[%d].%s is a %s, not a text' % (
                        where, number, position, field, _kind(item.get(field)))
        problem = _identity_problem(device, '%s.devices[%d]' % (where, number))
        if problem:
            return problem
    return None


def _identity_problem(device, where):
    for field in IDENTITY_TEXTS:
        if device.get(field) is not None and not isinstance(device[field], str):
            return '%s.%s is a %s, not a text' % (where, field, _kind(device[field]))
    wwns = device.get(IDENTITY_LIST)
    if wwns is not None and not (isinstance(wwns, list) and all(isinstance(wwn, str) for wwn in wwns)):
        return '%s.%s is not a list of texts' % (where, IDENTITY_LIST)
    return None


def result_problem(result, where):
    """What makes a registered result unusable for the report, or None. A
    host's results come from the host: a hostile root or another version
    of the module may send anything, and must spoil only its own entry."""
    if result is None:
        return None
    if not isinstance(result, dict):
        return '%s is a %s, not a dict' % (where, _kind(result))
    if 'devices' in result and result['devices'] is not None:
        problem = _devices_problem(result['devices'], where)
        if problem:
            return problem
    code = result.get('exit_code')
    if code is not None and (not isinstance(code, int) or isinstance(code, bool)):
        return '%s.exit_code is a %s, not a number' % (where, _kind(code))
    outcome = result.get('result')
    if outcome is not None and (not isinstance(outcome, (str, int)) or isinstance(outcome, bool)):
        return '%s.result is a %s, not a text or number' % (where, _kind(outcome))
    for field in TEXT_FIELDS:
        if result.get(field) is not None and not isinstance(result[field], str):
            return '%s.%s is a %s, not a text' % (where, field, _kind(result[field]))
    return None


def entry(status, exit_code, message, devices):
    return {'status': status, 'exit_code': exit_code, 'message': message, 'devices': devices}


def discovery_entry(discovery):
    """A host's entry from its discovery task's registered result."""
    if not _ran(discovery):
        return entry('failed', None, 'no result: discovery did not run on this host', [])
    if discovery.get('unreachable'):
        return entry('unreachable', None, 'unreachable: %s' % _text(discovery.get('msg')).strip(), [])
    if discovery.get('failed'):
        return entry('failed', _exit_code(discovery), _text(discovery.get('msg')), _devices(discovery))
    if discovery.get('result') == 'no-adapters':
        return entry('no-adapters', _exit_code(discovery), 'no supported adapters found', [])
    devices = _devices(discovery)
    if _due(devices):
        return entry('upgrade-due', _exit_code(discovery), 'upgrade due', devices)
    if not devices:
        # Adapters were found, but the package's catalogue offers nothing for them.
        return entry('current', _exit_code(discovery), 'up to date: no adapter matches the catalogue', devices)
    return entry('current', _exit_code(discovery), 'up to date', devices)


def host_entry(discovery, flash=None, verify=None, failure=None, rebooted=None, stopped_at=None):
    """A host's entry from everything the playbooks registered for it:
    discovery, the update task (flash), the verifying discovery (verify),
    the rollout's failure record (failure: msg, unreachable), the reboot
    task, and the host the rollout stopped at when it stopped before this one.
    A host whose results are malformed is failed, and nothing of them is used."""
    for result, where in ((discovery, 'discovery'), (flash, 'flash'), (verify, 'verify'), (failure, 'failure'),
                          (rebooted, 'reboot')):
        problem = result_problem(result, where)
        if problem:
            return entry('failed', None, 'malformed result: %s' % problem, [])
    latest = discovery_entry(discovery)
    before = None  # the devices as the flash found them, when it flashed
    verified = False
    if _ran(flash) and not flash.get('unreachable'):
        devices = _devices(flash) or latest['devices']
        if flash.get('failed'):
            latest = entry('failed', _exit_code(flash), _text(flash.get('msg')), devices)
        elif flash.get('result') == 'no-adapters':
            latest = entry('no-adapters', _exit_code(flash), 'no supported adapters found', [])
        elif flash.get('result') == 'flashed':
            before = devices
            verified = _ran(verify) and not verify.get('failed') and not verify.get('unreachable')
            if verified:
                latest = entry('flashed', _exit_code(flash), 'flashed and verified', _devices(verify))
            else:
                latest = entry('flashed', _exit_code(flash), 'flashed; not verified', devices)
            if _ran(rebooted) and not rebooted.get('failed') and not rebooted.get('unreachable'):
                latest['message'] += '; rebooted'
        elif flash.get('would_flash'):
            # Check mode: the module ran the discovery only.
            latest = entry('upgrade-due' if _due(devices) else 'current', _exit_code(flash),
                           'check mode: would flash', devices)
        else:
            status = 'upgrade-due' if _due(devices) else 'current'
            latest = entry(status, _exit_code(flash), _text(flash.get('msg')) or 'nothing was done', devices)
    if isinstance(failure, dict) and failure:
        message = _text(failure.get('msg'))
        if failure.get('unreachable'):
            if not message.startswith('unreachable'):
                message = 'unreachable: ' + message
            latest = entry('unreachable', None, message, latest['devices'])
        else:
            if latest['status'] == 'flashed' and not message.startswith('the flash'):
                # A step after the flash failed (such as the reboot): keep what the flash did.
                message = '%s; then: %s' % (latest['message'], message)
            latest = entry('failed', latest['exit_code'], message, latest['devices'])
    elif stopped_at and not _ran(flash) and latest['status'] == 'upgrade-due':
        # The rollout stopped before it reached this host.
        latest['message'] += '; ' + NOT_UPDATED + stopped_at
    latest['devices'] = _with_item_states(latest, before, verified)
    return latest


def _with_item_states(host, before, verified):
    """Copies of the host's devices, each item with its own state. Where the
    host was flashed (before: the devices as the flash found them), an item
    due there is `flashed`, with its version before and after and whether
    the discovery after the flash confirms it."""
    devices = json.loads(json.dumps(host['devices']))
    for number, device in enumerate(devices):
        earlier = before[number].get('items') or [] if before and number < len(before) else []
        for position, item in enumerate(device.get('items') or []):
            old = earlier[position] if position < len(earlier) else None
            if old is not None and old.get('type') == item.get('type') and old.get('action') == 'upgrade':
                item['state'] = 'flashed'
                item['version_before'] = old.get('active_version')
                item['version_after'] = item.get('active_version') if verified else ''
                item['verified'] = bool(verified) and item.get('action') == 'rewrite'
            else:
                for field in ITEM_STATE_FIELDS:  # what a host sends is not taken for its state
                    item.pop(field, None)
                item['state'] = item_state(host, item)
    return devices


def fleet(hosts, generated=None):
    """The whole report from (inventory name, entry) pairs in inventory order."""
    generated = generated or datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    summary = dict((status, 0) for status in STATUSES)
    for _, host in hosts:
        summary[host['status']] += 1
    return {'generated': generated.isoformat(), 'summary': summary,
            'hosts': dict((name, host) for name, host in hosts)}


def item_state(host, item):
    """An item's state: its own when it carries one, else what its action
    and its host's entry tell: an item due for an upgrade is `failed` on a
    failed host, `not-updated` where the rollout stopped before its host,
    `upgrade-due` otherwise; any other item is `current`."""
    if item.get('state') in ITEM_STATES:
        return item['state']
    if item.get('action') != 'upgrade':
        return 'current'
    if host.get('status') == 'failed':
        return 'failed'
    if NOT_UPDATED in _text(host.get('message')):
        return 'not-updated'
    return 'upgrade-due'


def item_rows(report):
    """One row per firmware item, and one for each host without an item:
    (host, entry, device or {}, item or {})."""
    for name, host in report['hosts'].items():
        rows = [(name, host, device, item)
                for device in host['devices'] for item in device.get('items') or []]
        for row in rows or [(name, host, {}, {})]:
            yield row


def _csv_cell(value):
    text = _text(value)
    # A spreadsheet would run a cell that starts like a formula.
    return "'" + text if text[:1] in ('=', '+', '-', '@', '\t', '\r') else text


def to_json(report):
    return json.dumps(report, indent=2, ensure_ascii=False) + '\n'


def _yes_no(value):
    return '' if value is None else ('yes' if value else 'no')


def to_csv(report):
    out = io.StringIO()
    writer = csv.writer(out, lineterminator='\n')
    writer.writerow(CSV_COLUMNS)
    for name, host, device, item in item_rows(report):
        writer.writerow([_csv_cell(value) for value in (
            name, host['status'], host.get('time'), host.get('kept'), host['exit_code'],
            device.get('device_id'), device.get('product_id'), device.get('serial_number'), device.get('node_wwn'),
            ' '.join(device.get(IDENTITY_LIST) or []), device.get('pci_address'),
            item.get('type'), item.get('version'), item.get('active_version'), item.get('action'),
            item_state(host, item) if item else '', item.get('version_before'), item.get('version_after'),
            _yes_no(item.get('verified')), '' if item else host['message'])])
    return out.getvalue()
