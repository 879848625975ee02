# -*- coding: utf-8 -*-
# fchba_batch: the rollout's batch sizes, given as Ansible's `serial` takes
# them (a number of hosts, a percentage of the play's hosts, or a list of
# them for a ramp such as [1, "10%", "50%"]: the last size repeats).
# Checked on the controller before any host is touched.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import re

_SIZE = re.compile(r'([0-9]+)(%?)')


def size_problem(size):
    """Why one batch size is unusable, or None."""
    if isinstance(size, bool) or not isinstance(size, (int, str)):
        return 'a %s is not a batch size' % type(size).__name__
    match = _SIZE.fullmatch(str(size))
    if not match:
        return '"%s" is neither a number nor a percentage' % size
    number, percent = int(match.group(1)), match.group(2)
    if number < 1:
        return '"%s" is not positive' % size
    if percent and number > 100:
        return '"%s" is more than 100%%' % size
    return None


def batch_problem(batch):
    """Why fchba_batch is unusable, or an empty text: a positive number, a
    percentage from 1% to 100%, or a non-empty list of them."""
    sizes = batch if isinstance(batch, (list, tuple)) else [batch]
    if not sizes:
        return 'the list of batch sizes is empty'
    for size in sizes:
        problem = size_problem(size)
        if problem:
            return problem
    return ''
