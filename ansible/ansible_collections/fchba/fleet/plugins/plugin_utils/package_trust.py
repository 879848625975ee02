# -*- coding: utf-8 -*-
# The controller's side of fchba_trusted_keys: the keys read from their PEM
# files (to be installed on the hosts), and the package's signature checked
# with the controller's openssl before anything is copied anywhere.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import hashlib
import os

from ansible_collections.fchba.fleet.plugins.module_utils import signature
from ansible_collections.fchba.fleet.plugins.module_utils.trusted_keys import KEY_NAME, MAX_KEY_SIZE

PUBLIC_KEY_START = '-----BEGIN PUBLIC KEY-----'


class TrustError(Exception):
    """A trusted key cannot be used; the message says which and why."""


def sha256_of(path):
    """The SHA-256 of the file at path, as hexadecimal digits."""
    digest = hashlib.sha256()
    with open(path, 'rb') as handle:
        for block in iter(lambda: handle.read(1024 * 1024), b''):
            digest.update(block)
    return digest.hexdigest()


def key_name(path):
    """The key's file name on the hosts: its name here, ending in .pem."""
    name = os.path.basename(path)
    return name if name.endswith('.pem') else name + '.pem'


def read_keys(paths):
    """[{'name', 'pem'}] of the public key files paths, checked."""
    if isinstance(paths, str):
        paths = [paths]
    keys, names = [], set()
    for path in paths:
        path = os.path.abspath(os.path.expanduser(str(path)))
        try:
            with open(path, 'rb') as handle:
                data = handle.read(MAX_KEY_SIZE + 1)
        except OSError as error:
            raise TrustError('the trusted key %s cannot be read: %s' % (path, error.strerror))
        try:
            text = data.decode('ascii')
        except UnicodeDecodeError:
            text = ''
        if len(data) > MAX_KEY_SIZE or PUBLIC_KEY_START not in text:
            raise TrustError('the trusted key %s is not a public key in PEM form (%s ...)' % (path, PUBLIC_KEY_START))
        name = key_name(path)
        if not KEY_NAME.match(name):
            raise TrustError('the trusted key %s needs a plain file name (letters, digits, ".", "_", "-")' % path)
        if name in names:
            raise TrustError('two trusted keys have the name %s; the hosts keep one file per name' % name)
        names.add(name)
        keys.append({'name': name, 'pem': text})
    return keys


def package_problem(package, key_paths):
    """None when one of the keys signed package; otherwise the one message
    that refuses the play."""
    paths = [os.path.abspath(os.path.expanduser(str(path))) for path in
             ([key_paths] if isinstance(key_paths, str) else key_paths)]
    try:
        descriptor = os.open(package, os.O_RDONLY)
    except OSError as error:
        return 'the package %s cannot be read: %s' % (package, error.strerror)
    try:
        signature.verify(descriptor, paths)
    except signature.SignatureError as error:
        return ('the package %s %s (fchba_trusted_keys: %s); nothing was copied or run on any host'
                % (package, error, ', '.join(paths)))
    finally:
        os.close(descriptor)
    return None
