# -*- coding: utf-8 -*-
# Filter fchba.fleet.unverified_items: what a flash should have rewritten but
# the discovery after it does not report as "rewrite".

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible_collections.fchba.fleet.plugins.plugin_utils.flash_check import unverified_items


class FilterModule(object):

    def filters(self):
        return {'unverified_items': unverified_items}
