# -*- coding: utf-8 -*-
# Reads the run record a run of the component appended to history.jsonl
# (beside its log): one JSON object per line. Only lines appended after the
# offset noted before the run are read, bounded, and each is validated: the
# record comes from a program on the host and may be anything. No record
# (an older component, a record that could not be written) is not an error:
# the adapters' identity is then unknown.
# Standard library only: this runs on the managed hosts.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os
import stat

MAX_READ_BYTES = 1024 * 1024
IDENTITY_TEXTS = ('serial_number', 'node_wwn', 'pci_address')


def history_path(log_path):
    return os.path.join(os.path.dirname(log_path), 'history.jsonl')


class RecordWindow(object):
    """Notes where history.jsonl ends before a run; record() returns the
    last valid record appended after it for the given modes."""

    def __init__(self, path):
        self.path = path
        self.identity = None
        self.offset = 0
        try:
            status = os.stat(path)
            self.identity = (status.st_dev, status.st_ino)
            self.offset = status.st_size
        except OSError:
            pass

    def record(self, modes):
        try:
            descriptor = os.open(self.path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
        except OSError:
            return None
        with os.fdopen(descriptor, 'rb') as handle:
            status = os.fstat(handle.fileno())
            if not stat.S_ISREG(status.st_mode):
                return None  # only a regular file is a record
            # Rotated (a new file) or shrunk: everything in it is new.
            same = (status.st_dev, status.st_ino) == self.identity and status.st_size >= self.offset
            start = self.offset if same else 0
            handle.seek(start)
            data = handle.read(MAX_READ_BYTES)
        # Complete lines only: a line still being written has no end yet.
        lines = data.split(b'\n')[:-1]
        for line in reversed(lines):
            record = parse_record(line)
            if record is not None and record['mode'] in modes:
                return record
        return None


def _texts(value):
    return isinstance(value, list) and all(isinstance(text, str) for text in value)


def parse_record(line):
    """The record of one line, or None when it is not a valid record."""
    try:
        record = json.loads(line.decode('utf-8', 'replace'))
    except ValueError:
        return None
    if not isinstance(record, dict) or not isinstance(record.get('mode'), str):
        return None
    if not isinstance(record.get('executable'), str) or not isinstance(record.get('adapters'), list):
        return None
    for adapter in record['adapters']:
        if not isinstance(adapter, dict) or not isinstance(adapter.get('key'), str):
            return None
        if any(not isinstance(adapter.get(field, ''), str) for field in IDENTITY_TEXTS):
            return None
        if not _texts(adapter.get('port_wwns', [])):
            return None
    return record


def add_identity(devices, record):
    """Gives each device its adapter's identity from the record: devices and
    adapters are both in enumeration order, so each device takes the next
    adapter of its key. A device without one gets '' and []."""
    adapters = list(record['adapters']) if record else []
    for device in devices:
        key = str(device.get('device_id', '')).lower()
        match = next((adapter for adapter in adapters if adapter['key'].lower() == key), None)
        if match is not None:
            adapters.remove(match)
        for field in IDENTITY_TEXTS:
            device[field] = match.get(field, '') if match else ''
        device['port_wwns'] = list(match.get('port_wwns', [])) if match else []
    return devices
