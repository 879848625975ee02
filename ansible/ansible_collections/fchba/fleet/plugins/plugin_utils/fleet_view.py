# -*- coding: utf-8 -*-
# The fleet view: what a run learned, merged into what earlier runs left in
# fleet.json. Hosts of the run get their new state and its time; hosts
# outside it (--limit, unreachable now, or every host of a check run, which
# flashes nothing) keep their last known state with its time, marked as kept.
# The earlier fleet.json is read as untrusted input: an entry that is not
# what this code writes is left out, and said so.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import datetime
import json
import re

from ansible_collections.fchba.fleet.plugins.plugin_utils import fleet_report

# fleet.json of thousands of hosts is a few megabytes; anything larger is not ours.
MAX_VIEW_BYTES = 64 * 1024 * 1024

KEPT_NOT_IN_RUN = 'not in this run'
KEPT_UNREACHABLE = 'unreachable in this run'
KEPT_CHECK_RUN = 'this run was a check run'


def run_folder_name(started, playbook):
    """runs/<UTC time>-<playbook>: the time as 20261213T120000Z, the playbook's name in safe characters."""
    stamp = started.astimezone(datetime.timezone.utc).strftime('%Y%m%dT%H%M%SZ')
    return '%s-%s' % (stamp, re.sub(r'[^A-Za-z0-9._-]', '_', playbook)[:64] or 'run')


def _zoned_time(text):
    if not isinstance(text, str):
        return None
    try:
        moment = datetime.datetime.fromisoformat(text)
    except ValueError:
        return None
    return moment if moment.tzinfo is not None else None


def stored_host_problem(host, where):
    """What makes an entry of an earlier fleet.json unusable, or None."""
    if not isinstance(host, dict):
        return '%s is a %s, not a dict' % (where, type(host).__name__)
    if host.get('status') not in fleet_report.STATUSES:
        return '%s.status is not a status' % where
    if not isinstance(host.get('message'), str):
        return '%s.message is not a text' % where
    if _zoned_time(host.get('time')) is None:
        return '%s.time is not a time with its zone' % where
    problem = fleet_report.result_problem({'devices': host.get('devices'), 'exit_code': host.get('exit_code')}, where)
    if problem:
        return problem
    for number, device in enumerate(host['devices'], 1):
        for position, item in enumerate(device['items'], 1):
            name = '%s.devices[%d].items[%d]' % (where, number, position)
            if item.get('state') not in fleet_report.ITEM_STATES:
                return '%s.state is not an item state' % name
            for field in ('version_before', 'version_after'):
                if field in item and not isinstance(item[field], str):
                    return '%s.%s is not a text' % (name, field)
            if 'verified' in item and not isinstance(item['verified'], bool):
                return '%s.verified is not true or false' % name
    return None


def read_view(path):
    """(hosts, problems) of the fleet.json at path: the usable entries in
    their order, and a text for each one left out. No file: nothing known."""
    try:
        with open(path, 'rb') as handle:
            data = handle.read(MAX_VIEW_BYTES + 1)
    except FileNotFoundError:
        return [], []
    except (IOError, OSError) as error:
        return [], ['the earlier fleet view %s could not be read: %s' % (path, error)]
    if len(data) > MAX_VIEW_BYTES:
        return [], ['the earlier fleet view %s is larger than %d bytes' % (path, MAX_VIEW_BYTES)]
    try:
        view = json.loads(data.decode('utf-8'))
    except ValueError as error:
        return [], ['the earlier fleet view %s is no JSON: %s' % (path, error)]
    hosts = view.get('hosts') if isinstance(view, dict) else None
    if not isinstance(hosts, dict):
        return [], ['the earlier fleet view %s has no hosts' % path]
    kept, problems = [], []
    for name, host in hosts.items():
        problem = stored_host_problem(host, 'host %s' % name)
        if problem:
            problems.append('left out of the earlier fleet view: %s' % problem)
        else:
            kept.append((name, host))
    return kept, problems


def merge(previous, entries, run_time, check):
    """(name, entry) of the fleet view: the run's entries (each stamped with
    run_time) over the earlier ones. A host of the run that was unreachable,
    or every host of a check run, keeps an earlier known state (one that is
    not "unreachable") where it has one."""
    ran = dict(entries)
    earlier = dict(previous)
    merged = []
    for name in [name for name, _ in previous] + [name for name, _ in entries if name not in earlier]:
        if name in ran:
            new = dict(ran[name], time=run_time)
            new.pop('kept', None)
            # An earlier "unreachable" tells nothing more than this run's.
            known = name in earlier and earlier[name]['status'] != 'unreachable'
            if known and (check or new['status'] == 'unreachable'):
                reason = KEPT_CHECK_RUN if check else KEPT_UNREACHABLE
                merged.append((name, dict(earlier[name], kept=reason)))
            else:
                merged.append((name, new))
        else:
            merged.append((name, dict(earlier[name], kept=KEPT_NOT_IN_RUN)))
    return merged


def run_facts(started, playbook, check, package_name, package_sha256, stopped_at, entries):
    """What the page's banners tell of the run: check run, where a rollout
    stopped and how many hosts it left not updated, the package."""
    not_updated = [name for name, host in entries
                   if any(item.get('state') == 'not-updated'
                          for device in host['devices'] for item in device.get('items') or [])]
    return {'started': started.isoformat(), 'playbook': playbook, 'check': bool(check),
            'package': {'name': package_name, 'sha256': package_sha256},
            'hosts': [name for name, _ in entries],
            'stopped_at': stopped_at,
            'not_updated': len(not_updated)}
