# -*- coding: utf-8 -*-
# fchba_batch: what the play's `serial` takes, and nothing it would choke on
# or read as "every host at once".

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.fchba.fleet.plugins.plugin_utils.rollout_batch import batch_problem


@pytest.mark.parametrize('batch', [1, 25, '1', '25', '1%', '25%', '100%', [1, '10%', '50%'], ['100%'], (2, 3)])
def test_what_serial_takes_is_accepted(batch):
    assert batch_problem(batch) == ''


@pytest.mark.parametrize('batch, problem', [
    (0, '"0" is not positive'),            # serial 0 would mean every host at once
    ('0', '"0" is not positive'),
    ('0%', '"0%" is not positive'),
    (-1, '"-1" is neither a number nor a percentage'),
    ('101%', '"101%" is more than 100%'),
    ('12.5%', '"12.5%" is neither a number nor a percentage'),
    ('25 %', '"25 %" is neither a number nor a percentage'),
    ('a quarter', '"a quarter" is neither a number nor a percentage'),
    ('', '"" is neither a number nor a percentage'),
    (1.5, 'a float is not a batch size'),
    (True, 'a bool is not a batch size'),
    (None, 'a NoneType is not a batch size'),
    ([], 'the list of batch sizes is empty'),
    ([1, '0%'], '"0%" is not positive'),
    ([1, [2]], 'a list is not a batch size'),
    ({'size': 1}, 'a dict is not a batch size'),
])
def test_what_serial_cannot_take_is_refused_with_the_reason(batch, problem):
    assert batch_problem(batch) == problem
