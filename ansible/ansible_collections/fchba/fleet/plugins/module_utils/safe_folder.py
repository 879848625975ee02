# -*- coding: utf-8 -*-
# The folder the package is copied into and run from must be one that only
# root can change: otherwise another user could plant a link that root's copy
# writes through, or swap the package between its check and its run.
# Standard library only; runs on the managed hosts.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os
import stat

ROOT_UID = 0


def _component_problem(path, status, is_target):
    """What makes one component of the path unsafe, or None."""
    if stat.S_ISLNK(status.st_mode):
        return 'unsafe folder: %s is a symbolic link' % path
    if not stat.S_ISDIR(status.st_mode):
        return 'unsafe folder: %s is not a folder' % path
    if status.st_uid != ROOT_UID:
        return 'unsafe folder: %s is owned by uid %d' % (path, status.st_uid)
    writable_by_others = status.st_mode & (stat.S_IWGRP | stat.S_IWOTH)
    # A sticky folder such as /tmp lets nobody rename or remove what another
    # user made in it: safe on the way to the folder, never as the folder.
    if writable_by_others and (is_target or not status.st_mode & stat.S_ISVTX):
        return 'unsafe folder: %s is writable by group or others' % path
    return None


def folder_problem(folder, lstat=os.lstat):
    """None when folder and every folder above it are root's, no link and
    not writable by anyone else (a sticky parent excepted); otherwise a
    message that says which path is unsafe and why. A folder that does not
    exist (yet) is judged by the part of its path that does."""
    if not os.path.isabs(folder):
        return 'unsafe folder: %s is not an absolute path' % folder
    if '..' in folder.split(os.sep):
        return 'unsafe folder: %s holds ".."' % folder
    parts = [part for part in os.path.normpath(folder).split(os.sep) if part]
    paths = [os.sep] + [os.sep + os.path.join(*parts[:count]) for count in range(1, len(parts) + 1)]
    for index, path in enumerate(paths):
        try:
            status = lstat(path)
        except FileNotFoundError:
            return None  # what is missing is made by root, checked afterwards
        problem = _component_problem(path, status, is_target=index == len(paths) - 1)
        if problem:
            return problem
    return None


def ensure_folder(folder, mode=0o700):
    """Makes folder (and missing folders above it) with mode when missing;
    returns None when it is then safe, else the problem. Nothing is made
    below an unsafe component."""
    problem = folder_problem(folder)
    if problem:
        return problem
    missing = []
    path = os.path.normpath(folder)
    while not os.path.lexists(path):
        missing.append(path)
        path = os.path.dirname(path)
    for path in reversed(missing):
        try:
            os.mkdir(path, mode)
            os.chmod(path, mode)  # whatever the umask
        except FileExistsError:
            pass  # made meanwhile: the check below judges it
        except OSError as error:
            return 'the folder %s could not be made: %s' % (path, error.strerror)
    return folder_problem(folder)
