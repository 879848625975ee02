# -*- coding: utf-8 -*-
# Checking a flash on the controller: every item the discovery before it
# asked to flash must report "rewrite" in the discovery after it.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


def flashed_actions(force):
    """Item actions a flash is expected to have rewritten."""
    return ('upgrade', 'downgrade', 'rewrite') if force else ('upgrade',)


def unverified_items(before, after, force=False):
    """Texts naming every item flashed (per `before`) that does not now
    report "rewrite" in `after`; empty when the flash is verified."""
    problems = []
    if len(before) != len(after):
        return ['the adapter list changed after the flash: %d adapters before, %d after'
                % (len(before), len(after))]
    expected = flashed_actions(force)
    for index, (old, new) in enumerate(zip(before, after)):
        name = '%s %s' % (old.get('device_id', ''), old.get('product_id', ''))
        if old.get('device_id') != new.get('device_id'):
            problems.append('adapter %d changed from %s to %s after the flash'
                            % (index + 1, old.get('device_id'), new.get('device_id')))
            continue
        new_items = new.get('items', [])
        for position, item in enumerate(old.get('items', [])):
            if item.get('action') not in expected:
                continue
            if position >= len(new_items):
                problems.append('%s: item %s is missing after the flash' % (name, item.get('type')))
                continue
            now = new_items[position]
            if now.get('action') != 'rewrite':
                problems.append('%s: %s reports "%s" (active %s, catalogue %s) after the flash'
                                % (name, item.get('type'), now.get('action'),
                                   now.get('active_version'), now.get('version')))
    return problems
