# -*- coding: utf-8 -*-
# The fleet's trusted public keys on a host, in /etc/fchba/keys (a root
# folder of mode 0755, each key a root file of mode 0644), so that an update
# manager on the host can check packages with them too. The folder holds
# exactly the keys the controller gives: a key dropped from the list is no
# longer trusted. Each key is replaced whole (a new file renamed over it).
# Standard library only; runs on the managed hosts.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os
import re
import stat
import tempfile

from ansible_collections.fchba.fleet.plugins.module_utils.safe_folder import ensure_folder

KEYS_FOLDER = '/etc/fchba/keys'
KEY_NAME = re.compile(r'[A-Za-z0-9][A-Za-z0-9._-]{0,127}\.pem\Z')
MAX_KEY_SIZE = 16384


class KeyError_(Exception):
    """The keys could not be installed; the message says why."""


def _is_current(path, content):
    try:
        status = os.lstat(path)
        if not stat.S_ISREG(status.st_mode) or status.st_uid != 0 or stat.S_IMODE(status.st_mode) != 0o644:
            return False
        with open(path, 'rb') as handle:
            return handle.read(MAX_KEY_SIZE + 1) == content
    except OSError:
        return False


def _replace(folder, name, content):
    descriptor, temporary = tempfile.mkstemp(prefix='.' + name + '.', dir=folder)
    try:
        with os.fdopen(descriptor, 'wb') as out:
            out.write(content)
            os.fchmod(out.fileno(), 0o644)
        os.replace(temporary, os.path.join(folder, name))
    except BaseException:
        os.unlink(temporary)
        raise


def install_keys(keys, folder=KEYS_FOLDER):
    """Installs keys ([{'name': NAME.pem, 'pem': text}]); returns (changed,
    the keys' paths). Raises KeyError_ when a name or the folder is unsafe."""
    for key in keys:
        if not KEY_NAME.match(key['name']) or len(key['pem']) > MAX_KEY_SIZE:
            raise KeyError_('the trusted key %r cannot be installed: its name must be NAME.pem' % key['name'])
    problem = ensure_folder(folder, 0o755)
    if problem:
        raise KeyError_('the trusted keys cannot be installed: %s' % problem)
    changed = False
    wanted = set()
    try:
        for key in keys:
            content = key['pem'].encode('utf-8')
            wanted.add(key['name'])
            if not _is_current(os.path.join(folder, key['name']), content):
                _replace(folder, key['name'], content)
                changed = True
        for name in os.listdir(folder):
            if name.endswith('.pem') and name not in wanted:
                os.unlink(os.path.join(folder, name))
                changed = True
    except OSError as error:
        raise KeyError_('the trusted keys could not be installed in %s: %s' % (folder, error))
    return changed, [os.path.join(folder, key['name']) for key in keys]
