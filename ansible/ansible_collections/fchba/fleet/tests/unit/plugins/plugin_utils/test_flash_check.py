# -*- coding: utf-8 -*-
# Checking a flash against the discovery after it.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.fchba.fleet.plugins.plugin_utils import flash_check as report


def adapter(device_id, *actions):
    return {'device_id': device_id, 'product_id': 'P',
            'items': [{'type': 'T%d' % n, 'version': '2', 'active_version': '1', 'action': action}
                      for n, action in enumerate(actions)]}


@pytest.mark.parametrize('before, after, force, problems', [
    ([adapter('a', 'upgrade', 'rewrite')], [adapter('a', 'rewrite', 'rewrite')], False, []),
    # An item that was not due is not expected to change, even when it still differs.
    ([adapter('a', 'upgrade', 'downgrade')], [adapter('a', 'rewrite', 'downgrade')], False, []),
    ([adapter('a', 'upgrade', 'downgrade')], [adapter('a', 'rewrite', 'downgrade')], True,
     ['a P: T1 reports "downgrade" (active 1, catalogue 2) after the flash']),
    ([adapter('a', 'upgrade'), adapter('b', 'upgrade')], [adapter('a', 'rewrite'), adapter('b', 'upgrade')], False,
     ['b P: T0 reports "upgrade" (active 1, catalogue 2) after the flash']),
    ([adapter('a', 'upgrade')], [adapter('a', 'unknown')], False,
     ['a P: T0 reports "unknown" (active 1, catalogue 2) after the flash']),
    ([adapter('a', 'upgrade')], [], False, ['the adapter list changed after the flash: 1 adapters before, 0 after']),
    ([adapter('a', 'upgrade')], [adapter('b', 'rewrite')], False, ['adapter 1 changed from a to b after the flash']),
    ([adapter('a', 'upgrade', 'upgrade')], [adapter('a', 'rewrite')], False, ['a P: item T1 is missing after the flash']),
])
def test_a_flash_is_verified_only_when_every_flashed_item_reports_rewrite(before, after, force, problems):
    assert report.unverified_items(before, after, force) == problems
