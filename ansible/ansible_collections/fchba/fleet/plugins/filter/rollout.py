# -*- coding: utf-8 -*-
# Filter fchba.fleet.batch_problem: why fchba_batch cannot shape the rollout
# (empty when it can). The playbooks check it once, before any host is touched.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible_collections.fchba.fleet.plugins.plugin_utils.rollout_batch import batch_problem


class FilterModule(object):

    def filters(self):
        return {'batch_problem': batch_problem}
