# -*- coding: utf-8 -*-
# Filter fchba.fleet.signature_problem: on the controller, why the package is
# not to be trusted with the given keys (empty when one of them signed it).
# The playbooks check it once, before any host is touched.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible_collections.fchba.fleet.plugins.plugin_utils import package_trust


def signature_problem(package, keys):
    try:
        package_trust.read_keys(keys)
    except package_trust.TrustError as error:
        return str(error)
    return package_trust.package_problem(package, keys) or ''


class FilterModule(object):

    def filters(self):
        return {'signature_problem': signature_problem}
