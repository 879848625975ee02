# -*- coding: utf-8 -*-
# Reading the self-discovery report and mapping exit codes.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.fchba.fleet.plugins.module_utils import discovery_report as report

ITEM = ('<fw_item><type value="{type}"/><firmware_id value=""/><version value="{version}"/>'
        '<active_version value="{active}"/><action value="{action}"/><duration value="90"/>'
        '<message value=""/><shared value="no"/></fw_item>')


def device(device_id, product, *items):
    return ('<device><device_id value="%s"/><product_id value="%s"/><busnumber value=""/>'
            '<funcnumber value=""/>%s</device>' % (device_id, product, ''.join(items)))


def document(*devices):
    return ('<?xml version="1.0"?>\n<orva_rom_discovery version="2.0.0.0">\n'
            '  <type value="Firmware"/>\n  <alt_name value=""/>\n  <version value=""/>\n'
            '  <takes_effect value=""/>\n  <devices>%s</devices>\n</orva_rom_discovery>\n'
            % ''.join(devices)).encode('utf-8')


TWO_DEVICES = document(
    device('1077.2532.1077.015d', 'QHB &amp; &quot;8G&quot;&#10;dual',
           ITEM.format(type='Boot BIOS ROM', version='2.10', active='2.02', action='upgrade')),
    device('10df.f100.10df.f100', 'L&#xE9;ger',
           ITEM.format(type='Boot BIOS ROM', version='5.1', active='5.1', action='rewrite'),
           ITEM.format(type='Firmware', version='2.0', active='2.1', action='downgrade')))


def test_devices_and_items_are_read_in_order_with_escapes_undone():
    devices = report.parse_report_text(TWO_DEVICES)
    assert devices == [
        {'device_id': '1077.2532.1077.015d', 'product_id': 'QHB & "8G"\ndual',
         'items': [{'type': 'Boot BIOS ROM', 'version': '2.10', 'active_version': '2.02', 'action': 'upgrade'}]},
        {'device_id': '10df.f100.10df.f100', 'product_id': u'L\xe9ger',
         'items': [{'type': 'Boot BIOS ROM', 'version': '5.1', 'active_version': '5.1', 'action': 'rewrite'},
                   {'type': 'Firmware', 'version': '2.0', 'active_version': '2.1', 'action': 'downgrade'}]},
    ]
    assert report.upgrade_due(devices)


def test_a_report_without_devices_is_empty_and_not_due():
    devices = report.parse_report_text(document())
    assert devices == []
    assert not report.upgrade_due(devices)


def test_missing_elements_read_as_empty_values():
    text = document('<device><device_id value="a"/><fw_item><action value="upgrade"/></fw_item></device>')
    assert report.parse_report_text(text) == [{'device_id': 'a', 'product_id': '', 'items': [
        {'type': '', 'version': '', 'active_version': '', 'action': 'upgrade'}]}]


def test_bytes_that_are_not_utf8_in_a_value_are_replaced_not_fatal():
    latin1_name = document(device('d', 'Adapter NAME')).replace(b'NAME', b'\xe9\xff')
    assert report.parse_report_text(latin1_name) == [
        {'device_id': 'd', 'product_id': u'Adapter \ufffd\ufffd', 'items': []}]


BILLION_LAUGHS = (b'<?xml version="1.0"?><!DOCTYPE r [<!ENTITY a "aaaaaaaaaa">'
                  + b''.join(b'<!ENTITY %s "%s">' % (chr(98 + n).encode(), (b'&' + chr(97 + n).encode() + b';') * 10)
                             for n in range(8))
                  + b']><orva_rom_discovery><devices><device><product_id value="&i;"/></device></devices>'
                  + b'</orva_rom_discovery>')


@pytest.mark.parametrize('data, message', [
    (b'', 'does not parse'),
    (b'Loading references...FAILED!\n', 'does not parse'),
    (TWO_DEVICES[:-40], 'does not parse'),
    (b'<?xml version="1.0"?><tolvo_fchba_reference/>', 'root element <tolvo_fchba_reference>'),
    (b'<orva_rom_discovery version="2.0.0.0"><type value=""/></orva_rom_discovery>', 'no <devices> element'),
    (b'<orva_rom_discovery><devices>' + b' ' * report.MAX_REPORT_BYTES + b'</devices></orva_rom_discovery>',
     'larger than'),
    (BILLION_LAUGHS, 'does not parse'),
    (b'\xff\xfe<\x00o\x00', 'does not parse'),
])
def test_what_is_not_a_report_is_refused_with_the_reason(data, message):
    with pytest.raises(report.ReportError, match=message):
        report.parse_report_text(data)


def test_a_missing_report_file_says_no_report_was_written(tmp_path):
    with pytest.raises(report.ReportError, match='no self-discovery report was written'):
        report.parse_report_file(str(tmp_path / 'absent.xml'))


@pytest.mark.parametrize('exit_code, expected', [
    (1, ('flashed', True, False)),
    (3, ('nothing-done', False, False)),
    (7, ('failed', False, True)),
    (11, (11, False, True)),
    (18, (18, False, True)),
    (127, (127, False, True)),
    (255, (255, False, True)),
    (0, (0, False, True)),
])
def test_update_exit_codes_map_to_result_changed_failed(exit_code, expected):
    assert report.update_result(exit_code) == expected


@pytest.mark.parametrize('exit_code, lines, expected', [
    (7, ['Performing discovery...', 'WARNING! : No supported adapters found.'], True),
    (7, ['WARNING! : No supported adapters found.\r'], True),
    (7, ['Loading references...FAILED!'], False),
    (3, ['WARNING! : No supported adapters found.'], False),
])
def test_no_adapters_is_the_warning_with_exit_code_7(exit_code, lines, expected):
    assert report.has_no_adapters(exit_code, lines) is expected
