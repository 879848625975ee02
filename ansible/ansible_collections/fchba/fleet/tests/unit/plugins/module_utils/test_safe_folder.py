# -*- coding: utf-8 -*-
# The folder rule: every folder of the package's path is root's, no link and
# not writable by anyone else (a sticky folder only above it). Real folders,
# made and handed over as root would find them on a host.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os
import stat

import pytest

from ansible_collections.fchba.fleet.plugins.module_utils.safe_folder import ensure_folder, folder_problem

NOBODY = 65534


def owned(uid, mode):
    def make(path):
        path.mkdir()
        os.chown(str(path), uid, uid)
        path.chmod(mode)
    return make


def link_to_a_root_folder(path):
    real = path.parent / 'real'
    real.mkdir(mode=0o700)
    path.symlink_to(real)


ROOT_0755 = owned(0, 0o755)
# Each case: how the folders a/ and a/b (the folder checked is a/b) are made,
# and the problem expected (None: safe), with {a} and {b} for their paths.
CASES = [
    ('root folders', ROOT_0755, ROOT_0755, None),
    ('root folder 0700 under a sticky world-writable one', owned(0, 0o1777), owned(0, 0o700), None),
    ('owned by another user', ROOT_0755, owned(NOBODY, 0o700), 'unsafe folder: {b} is owned by uid 65534'),
    ('a symbolic link', ROOT_0755, link_to_a_root_folder, 'unsafe folder: {b} is a symbolic link'),
    ('writable by group', ROOT_0755, owned(0, 0o770), 'unsafe folder: {b} is writable by group or others'),
    ('writable by others', ROOT_0755, owned(0, 0o757), 'unsafe folder: {b} is writable by group or others'),
    ('sticky world-writable as the folder itself', ROOT_0755, owned(0, 0o1777),
     'unsafe folder: {b} is writable by group or others'),
    ('another user\'s folder higher up', owned(NOBODY, 0o755), ROOT_0755, 'unsafe folder: {a} is owned by uid 65534'),
    ('world-writable, not sticky, higher up', owned(0, 0o777), ROOT_0755,
     'unsafe folder: {a} is writable by group or others'),
    ('a link higher up', link_to_a_root_folder, ROOT_0755, 'unsafe folder: {a} is a symbolic link'),
    ('a file where a folder should be', ROOT_0755, lambda path: path.write_text(''),
     'unsafe folder: {b} is not a folder'),
    ('missing under a root folder', ROOT_0755, lambda path: None, None),
    ('missing under another user\'s folder', owned(NOBODY, 0o755), None, 'unsafe folder: {a} is owned by uid 65534'),
]


@pytest.fixture
def as_root():
    if os.geteuid() != 0:
        pytest.skip('handing folders to another user needs root')


@pytest.mark.parametrize('name, make_a, make_b, problem', CASES, ids=[case[0] for case in CASES])
def test_every_folder_of_the_path_is_judged(tmp_path, as_root, name, make_a, make_b, problem):
    a, b = tmp_path / 'a', tmp_path / 'a' / 'b'
    make_a(a)
    if make_b:
        make_b(b)
    expected = problem.format(a=a, b=b) if problem else None
    assert folder_problem(str(b)) == expected


def test_a_missing_folder_is_made_0700_and_nothing_is_made_under_an_unsafe_one(tmp_path, as_root):
    made = tmp_path / 'var' / 'lib' / 'fchba'
    assert ensure_folder(str(made)) is None
    assert [stat.S_IMODE(os.lstat(str(path)).st_mode) for path in (made.parent.parent, made.parent, made)] == \
        [0o700] * 3
    theirs = tmp_path / 'theirs'
    owned(NOBODY, 0o755)(theirs)
    assert ensure_folder(str(theirs / 'fchba')) == 'unsafe folder: %s is owned by uid 65534' % theirs
    assert os.listdir(str(theirs)) == []


@pytest.mark.parametrize('path, problem', [
    ('var/lib/fchba', 'unsafe folder: var/lib/fchba is not an absolute path'),
    ('/var/lib/../tmp/fchba', 'unsafe folder: /var/lib/../tmp/fchba holds ".."'),
])
def test_relative_paths_and_dot_dot_are_refused(path, problem):
    assert folder_problem(path) == problem
