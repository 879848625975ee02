# -*- coding: utf-8 -*-
# The report action reads every host's registered results, also of hosts
# that never ran a task of the rollout.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible_collections.fchba.fleet.plugins.action.fleet_report import report_entries

DUE = {'exit_code': 3, 'result': 'nothing-done', 'upgrade_due': True, 'devices': [
    {'device_id': 'd', 'product_id': 'p', 'items': [{'type': 't', 'version': '2', 'active_version': '1',
                                                     'action': 'upgrade'}]}]}


def test_hosts_are_reported_in_the_given_order_and_a_stopped_rollout_is_named():
    hostvars = {
        'first': {'fchba_discovery': DUE, 'fchba_flash': dict(DUE, changed=True, exit_code=1, result='flashed'),
                  'fchba_verify': {'exit_code': 3, 'devices': []}},
        'second': {'fchba_discovery': DUE, 'fchba_flash': dict(DUE, failed=True, exit_code=7),
                   'fchba_failure': {'msg': 'engine said 7'}},
        'third': {'fchba_discovery': DUE},
        'never': {},
    }
    entries, stopped_at = report_entries(['third', 'second', 'first', 'never'], hostvars, rollout=True)
    assert stopped_at == 'second'
    assert [(name, host['status'], host['message']) for name, host in entries] == [
        ('third', 'upgrade-due', 'upgrade due; not updated: the rollout stopped at second'),
        ('second', 'failed', 'engine said 7'),
        ('first', 'flashed', 'flashed and verified'),
        ('never', 'failed', 'no result: discovery did not run on this host'),
    ]
    # A discovery report says nothing about a rollout.
    assert report_entries(['third'], hostvars, rollout=False)[0][0][1]['message'] == 'upgrade due'
