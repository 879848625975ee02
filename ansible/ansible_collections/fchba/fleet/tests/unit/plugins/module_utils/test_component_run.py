# -*- coding: utf-8 -*-
# Running the package with bounded capture, and the log lines a run added.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os
import stat
import time

import pytest

from ansible_collections.fchba.fleet.plugins.module_utils import component_run


def script(path, body):
    path.write_text('#!/bin/sh\n' + body)
    path.chmod(path.stat().st_mode | stat.S_IXUSR)
    return str(path)


class TestLogWindow:

    def test_returns_only_the_lines_appended_after_it_was_opened(self, tmp_path):
        log = tmp_path / 'Component.log'
        log.write_bytes(b'old run\nFlash complete [1]\n')
        window = component_run.LogWindow(str(log))
        with log.open('ab') as out:
            out.write(b'Loading references...done.\nPerforming discovery...\n')
        assert window.added_lines() == ['Loading references...done.', 'Performing discovery...']

    @pytest.mark.parametrize('change', ['shrunk', 'replaced', 'truncated and grown past the old end'])
    def test_a_log_that_was_not_only_appended_to_is_read_whole(self, tmp_path, change):
        log = tmp_path / 'Component.log'
        log.write_bytes(b'a line of an earlier run\n' * 4)
        window = component_run.LogWindow(str(log))
        if change == 'shrunk':
            log.write_bytes(b'engine output\n')
            expected = ['engine output']
        elif change == 'replaced':
            replacement = tmp_path / 'new.log'
            replacement.write_bytes(b'engine output\n' + b'x' * 200 + b'\n')
            os.replace(str(replacement), str(log))
            expected = ['engine output', 'x' * 200]
        else:
            # A flash engine's ">" redirection truncates the file, then writes more than was there.
            with log.open('r+b') as out:
                out.truncate(0)
                out.write(b'engine line\n' * 20)
            expected = ['engine line'] * 20
        assert window.added_lines() == expected

    def test_a_log_created_by_the_run_is_read_whole_and_a_missing_one_is_empty(self, tmp_path):
        log = tmp_path / 'Component.log'
        window = component_run.LogWindow(str(log))
        assert window.added_lines() == []
        log.write_bytes(b'first line\n')
        assert window.added_lines() == ['first line']

    def test_bytes_that_are_not_utf8_are_replaced_not_fatal(self, tmp_path):
        log = tmp_path / 'Component.log'
        log.write_bytes(b'')
        window = component_run.LogWindow(str(log))
        log.write_bytes(b'adapter \xff\xfe name\n')
        assert window.added_lines() == [u'adapter \ufffd\ufffd name']

    def test_a_huge_addition_keeps_its_tail_and_says_what_was_cut(self, tmp_path, monkeypatch):
        monkeypatch.setattr(component_run, 'MAX_CAPTURE_BYTES', 100)
        log = tmp_path / 'Component.log'
        log.write_bytes(b'')
        window = component_run.LogWindow(str(log))
        log.write_bytes(b''.join(b'line %03d\n' % n for n in range(100)))
        lines = window.added_lines()
        assert lines[0] == '[800 earlier bytes omitted]'
        assert lines[-1] == 'line 099'
        assert len(lines) <= 12


class TestRunPackage:

    def test_console_holds_stdout_and_stderr_and_the_exit_code_is_returned(self, tmp_path):
        package = script(tmp_path / 'pkg.vupak', 'echo "args: $*"; echo "to stderr" >&2; pwd; exit 3\n')
        exit_code, console = component_run.run_package(package, ['/d', 'r.xml'], str(tmp_path))
        assert exit_code == 3
        assert console == ['args: /d r.xml', 'to stderr', str(tmp_path)]

    def test_a_run_ended_by_a_signal_has_128_plus_its_number(self, tmp_path):
        package = script(tmp_path / 'pkg.vupak', 'kill -9 $$\n')
        assert component_run.run_package(package, [], str(tmp_path))[0] == 137

    def test_a_package_that_cannot_be_started_is_a_package_error(self, tmp_path):
        package = tmp_path / 'pkg.vupak'
        package.write_bytes(b'\x7fELF not really')
        package.chmod(0o755)
        with pytest.raises(component_run.PackageError, match='could not be run'):
            component_run.run_package(str(package), [], str(tmp_path))

    def test_a_discovery_past_its_time_is_stopped_with_its_children(self, tmp_path):
        marker = tmp_path / 'child-survived'
        package = script(tmp_path / 'pkg.vupak', '(sleep 3; touch %s) & sleep 30\n' % marker)
        started = time.time()
        with pytest.raises(component_run.PackageError, match='did not end within 1 seconds'):
            component_run.run_package(package, [], str(tmp_path), timeout=1)
        assert time.time() - started < 10
        time.sleep(3)
        assert not marker.exists()

    def test_huge_output_is_bounded(self, tmp_path, monkeypatch):
        monkeypatch.setattr(component_run, 'MAX_CAPTURE_BYTES', 4096)
        package = script(tmp_path / 'pkg.vupak', 'yes "noise line" | head -n 200000; echo last line\n')
        exit_code, console = component_run.run_package(package, [], str(tmp_path))
        assert exit_code == 0
        assert console[0].endswith('earlier bytes omitted]')
        assert console[-1] == 'last line'
        assert sum(len(line) for line in console) < 4200
