# -*- coding: utf-8 -*-
# The package file on a host: opened without following links and judged by
# what was opened (root's regular file, writable by root only), hashed with
# SHA-256 through that same descriptor, and put in place from a copy that
# root created with O_EXCL in the checked folder. Standard library only.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import glob
import hashlib
import os
import stat
import tempfile

BLOCK = 1024 * 1024
PARTIAL_SUFFIX = '.partial'


class PackageFileError(Exception):
    """The package (or the copy sent for it) cannot be trusted or read."""


def open_checked(path, what='package'):
    """A read descriptor of path, which must be a regular file owned by root
    and writable by nobody else; links are never followed."""
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | getattr(os, 'O_CLOEXEC', 0))
    except OSError as error:
        if error.errno == getattr(os, 'ELOOP', 40) or os.path.islink(path):
            raise PackageFileError('unsafe %s: %s is a symbolic link' % (what, path))
        raise
    status = os.fstat(descriptor)
    problem = None
    if not stat.S_ISREG(status.st_mode):
        problem = 'unsafe %s: %s is not a regular file' % (what, path)
    elif status.st_uid != 0:
        problem = 'unsafe %s: %s is owned by uid %d' % (what, path, status.st_uid)
    elif status.st_mode & (stat.S_IWGRP | stat.S_IWOTH):
        problem = 'unsafe %s: %s is writable by group or others' % (what, path)
    elif status.st_nlink != 1:
        # Another name of the same file could sit where others can write.
        problem = 'unsafe %s: %s has %d names (hard links)' % (what, path, status.st_nlink)
    if problem:
        os.close(descriptor)
        raise PackageFileError(problem)
    return descriptor


def sha256_of(descriptor):
    digest = hashlib.sha256()
    os.lseek(descriptor, 0, os.SEEK_SET)
    while True:
        block = os.read(descriptor, BLOCK)
        if not block:
            return digest.hexdigest()
        digest.update(block)


def matches(package, expected):
    """True when package is a safe file with the SHA-256 expected; False when
    it is missing or differs. An unsafe package raises PackageFileError."""
    try:
        descriptor = open_checked(package)
    except FileNotFoundError:
        return False
    try:
        return sha256_of(descriptor) == expected.lower()
    finally:
        os.close(descriptor)


def new_partial(package):
    """An empty file, root's and mode 0600, made with O_EXCL beside package
    (in its checked folder) for the controller to write the copy into.
    Copies left by an earlier transfer that never finished are removed."""
    folder, name = os.path.split(package)
    for stale in glob.glob(os.path.join(glob.escape(folder), '.' + glob.escape(name) + '.*' + PARTIAL_SUFFIX)):
        try:
            if not os.path.islink(stale) and os.lstat(stale).st_uid == 0:
                os.unlink(stale)
        except OSError:
            pass
    descriptor, path = tempfile.mkstemp(prefix='.' + name + '.', suffix=PARTIAL_SUFFIX, dir=folder)
    os.close(descriptor)
    return path


def install(partial, package, expected):
    """Puts the copy the controller wrote into partial in place of package,
    whole or not at all, when its SHA-256 is expected. The copy must be a
    partial of this package (same folder, the name new_partial gives)."""
    folder, name = os.path.split(package)
    partial_folder, partial_name = os.path.split(partial)
    if (os.path.normpath(partial_folder) != os.path.normpath(folder)
            or not (partial_name.startswith('.' + name + '.') and partial_name.endswith(PARTIAL_SUFFIX))):
        raise PackageFileError('the copy %s is not a copy of %s' % (partial, package))
    descriptor = open_checked(partial, 'copy')
    try:
        if not expected or sha256_of(descriptor) != expected.lower():
            os.unlink(partial)
            raise PackageFileError('the copy of the package sent to %s does not match its SHA-256; it was removed'
                                   % partial)
        os.fchmod(descriptor, 0o700)
        os.replace(partial, package)
    finally:
        os.close(descriptor)
