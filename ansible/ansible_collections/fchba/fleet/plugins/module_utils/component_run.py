# -*- coding: utf-8 -*-
# Runs the component package on a managed host: bounded capture of its
# console, a time limit for discovery runs only, and the lines a run added
# to the component's log file. Standard library only.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os
import signal
import subprocess
import tempfile

LOG_PATH = '/var/zrk/Component.log'

# Console and log are kept up to this many bytes (the tail, which holds the
# outcome); a run that prints more is reported with a note of what was cut.
MAX_CAPTURE_BYTES = 1024 * 1024
# Bytes before the remembered end of the log that must be unchanged for the
# log to count as appended to rather than replaced.
FINGERPRINT_BYTES = 256


class PackageError(Exception):
    """The package could not be started, or a discovery ran out of time."""


def decode_lines(data):
    """Text lines of captured bytes; bytes that are not UTF-8 are replaced."""
    return data.decode('utf-8', 'replace').splitlines()


def read_tail(handle, start, end):
    """Lines of handle[start:end], keeping only the last MAX_CAPTURE_BYTES."""
    omitted = max(0, end - start - MAX_CAPTURE_BYTES)
    handle.seek(start + omitted)
    lines = decode_lines(handle.read(end - start - omitted))
    if omitted:
        # The first line kept may be cut in the middle: drop it.
        lines = ['[%d earlier bytes omitted]' % omitted] + lines[1:]
    return lines


class LogWindow(object):
    """Remembers where the log ends before a run, to return the lines the
    run added. A log that shrank or was replaced (a flash engine may
    redirect its output over it) is read from its start."""

    def __init__(self, path=None):
        self.path = path or LOG_PATH
        self.identity = None
        self.offset = 0
        self.fingerprint = b''
        try:
            with open(self.path, 'rb') as handle:
                status = os.fstat(handle.fileno())
                self.identity = (status.st_dev, status.st_ino)
                self.offset = status.st_size
                start = max(0, self.offset - FINGERPRINT_BYTES)
                handle.seek(start)
                self.fingerprint = handle.read(self.offset - start)
        except (IOError, OSError):
            pass

    def added_lines(self):
        try:
            with open(self.path, 'rb') as handle:
                status = os.fstat(handle.fileno())
                start = self.offset if self._appended(handle, status) else 0
                return read_tail(handle, start, max(start, status.st_size))
        except (IOError, OSError):
            return []

    def _appended(self, handle, status):
        if (status.st_dev, status.st_ino) != self.identity or status.st_size < self.offset:
            return False
        handle.seek(self.offset - len(self.fingerprint))
        return handle.read(len(self.fingerprint)) == self.fingerprint


def run_package(package, arguments, workdir, timeout=None):
    """Runs package with arguments in workdir; returns (exit code, console
    lines). stdout and stderr go to a file, so no output can fill memory.
    timeout (seconds) is for discovery runs only: a flash is never cut short.
    A run ended by a signal has the exit code 128 + the signal's number."""
    with tempfile.TemporaryFile(dir=workdir) as console:
        try:
            process = subprocess.Popen([package] + list(arguments), cwd=workdir,
                                       stdin=subprocess.DEVNULL, stdout=console,
                                       stderr=subprocess.STDOUT, start_new_session=True,
                                       env=dict(os.environ, LC_ALL='C'))
        except (IOError, OSError) as error:
            raise PackageError('the package %s could not be run: %s' % (package, error))
        try:
            exit_code = process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            # Its own session: this ends the run and whatever it started.
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            raise PackageError('the discovery run of %s did not end within %d seconds and was stopped'
                               % (package, timeout))
        if exit_code < 0:
            exit_code = 128 - exit_code
        size = console.seek(0, os.SEEK_END)
        return exit_code, read_tail(console, 0, size)
