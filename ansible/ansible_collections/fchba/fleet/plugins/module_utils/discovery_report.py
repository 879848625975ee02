# -*- coding: utf-8 -*-
# Reads the component's self-discovery XML report into plain device records,
# and maps the component's exit codes to the module's results.
# Standard library only: this runs on the managed hosts.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import xml.etree.ElementTree as ElementTree

# A real report is a few kilobytes; anything near this is not a report.
MAX_REPORT_BYTES = 8 * 1024 * 1024

ROOT_ELEMENT = 'orva_rom_discovery'
NO_ADAPTERS_LINE = 'WARNING! : No supported adapters found.'

EXIT_FLASHED = 1
EXIT_NOTHING_DONE = 3
EXIT_FAILED = 7


class ReportError(Exception):
    """The report is missing, too large or not a self-discovery report."""


def _value(parent, name):
    """The value attribute of the named child, '' when it is absent."""
    child = parent.find(name)
    if child is None:
        return ''
    return child.get('value', '')


def _parse_with_bytes_replaced(data, error):
    """The component writes adapter texts as it read them: a byte that is
    not UTF-8 must not cost the host its discovery. Such bytes become U+FFFD;
    a report that still does not parse is refused with the first error."""
    try:
        data.decode('utf-8')
    except UnicodeDecodeError:
        try:
            return ElementTree.fromstring(data.decode('utf-8', 'replace'))
        except ElementTree.ParseError:
            pass
    raise ReportError('the self-discovery report does not parse: %s' % error)


def parse_report_text(data):
    """Devices of a report given as bytes: a list of dicts with device_id,
    product_id and items (type, version, active_version, action)."""
    if len(data) > MAX_REPORT_BYTES:
        raise ReportError('the self-discovery report is larger than %d bytes' % MAX_REPORT_BYTES)
    try:
        root = ElementTree.fromstring(data)
    except ElementTree.ParseError as error:
        root = _parse_with_bytes_replaced(data, error)
    if root.tag != ROOT_ELEMENT:
        raise ReportError('the self-discovery report has the root element <%s>, not <%s>'
                          % (root.tag, ROOT_ELEMENT))
    devices_element = root.find('devices')
    if devices_element is None:
        raise ReportError('the self-discovery report has no <devices> element')
    devices = []
    for device in devices_element.findall('device'):
        items = []
        for item in device.findall('fw_item'):
            items.append({
                'type': _value(item, 'type'),
                'version': _value(item, 'version'),
                'active_version': _value(item, 'active_version'),
                'action': _value(item, 'action'),
            })
        devices.append({
            'device_id': _value(device, 'device_id'),
            'product_id': _value(device, 'product_id'),
            'items': items,
        })
    return devices


def parse_report_file(path):
    """Devices of the report at path; ReportError when it cannot be read."""
    try:
        with open(path, 'rb') as report:
            data = report.read(MAX_REPORT_BYTES + 1)
    except (IOError, OSError) as error:
        raise ReportError('no self-discovery report was written (%s)' % error)
    return parse_report_text(data)


def upgrade_due(devices):
    """True when any item asks for an upgrade, as the component decides."""
    return any(item.get('action') == 'upgrade'
               for device in devices for item in device.get('items', []))


def has_no_adapters(exit_code, lines):
    """A discovery that ended because no adapter was enumerated."""
    return exit_code == EXIT_FAILED and any(line.strip() == NO_ADAPTERS_LINE for line in lines)


def update_result(exit_code):
    """(result, changed, failed) for the exit code of an update run."""
    if exit_code == EXIT_FLASHED:
        return 'flashed', True, False
    if exit_code == EXIT_NOTHING_DONE:
        return 'nothing-done', False, False
    if exit_code == EXIT_FAILED:
        return 'failed', False, True
    # Any other value is the flash engine's own code, passed on unchanged.
    return exit_code, False, True
