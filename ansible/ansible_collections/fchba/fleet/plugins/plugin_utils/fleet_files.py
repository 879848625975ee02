# -*- coding: utf-8 -*-
# Writes the fleet report's files on the controller, each replaced whole.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os
import tempfile

from ansible_collections.fchba.fleet.plugins.plugin_utils.fleet_html import to_html
from ansible_collections.fchba.fleet.plugins.plugin_utils.fleet_prom import to_prom
from ansible_collections.fchba.fleet.plugins.plugin_utils.fleet_report import to_csv, to_json

# fleet.prom is read by node_exporter's textfile collector, which reads only
# files named *.prom: the temporary files (.fleet.prom.XXXX) are never read.
REPORT_FILES = ('fleet.json', 'fleet.csv', 'fleet.html', 'fleet.prom')


def write_report(directory, report):
    """Writes fleet.json, fleet.csv, fleet.html and fleet.prom into directory; a reader
    sees the old file or the new one, never half of one. Returns the paths."""
    if not os.path.isdir(directory):
        os.makedirs(directory)
    paths = []
    for name, render in zip(REPORT_FILES, (to_json, to_csv, to_html, to_prom)):
        text = render(report)
        path = os.path.join(directory, name)
        handle, temporary = tempfile.mkstemp(prefix='.' + name + '.', dir=directory)
        try:
            # Values come from the hosts: never fail on what cannot be encoded.
            with os.fdopen(handle, 'w', encoding='utf-8', errors='replace', newline='') as out:
                out.write(text)
            os.chmod(temporary, 0o644)
            os.replace(temporary, path)
        except BaseException:
            os.unlink(temporary)
            raise
        paths.append(path)
    return paths
