# -*- coding: utf-8 -*-
# The package's signature checked with openssl, on the host (installed keys)
# and on the controller (the keys' files): which packages pass, and the one
# line that says why another does not.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os
import stat
import subprocess

import pytest

from ansible_collections.fchba.fleet.plugins.module_utils import signature
from ansible_collections.fchba.fleet.plugins.module_utils.trusted_keys import KeyError_, install_keys
from ansible_collections.fchba.fleet.plugins.plugin_utils import package_trust

BODY = b'#!/bin/sh\necho a package\nexit 3\n' + bytes(range(256)) * 64


def make_key(folder, name):
    private = folder / (name + '.key')
    public = folder / (name + '.pem')
    subprocess.run(['openssl', 'ecparam', '-name', 'prime256v1', '-genkey', '-noout', '-out', str(private)],
                   check=True)
    subprocess.run(['openssl', 'ec', '-in', str(private), '-pubout', '-out', str(public)], check=True,
                   stderr=subprocess.DEVNULL)
    return private, public


def signed(body, private):
    sig = subprocess.run(['openssl', 'dgst', '-sha256', '-sign', str(private)], input=body, check=True,
                         stdout=subprocess.PIPE).stdout
    return body + sig + ('%-63s\n' % ('fchba-signature sha256 %d' % len(sig))).encode()


@pytest.fixture(scope='module')
def keys(tmp_path_factory):
    folder = tmp_path_factory.mktemp('keys')
    return {name: make_key(folder, name) for name in ('trusted', 'other')}


def trailer(text):
    return ('%-63s\n' % text).encode()


CASES = [
    # (what, package from (body, keys) -> bytes, the problem or None)
    ('signed by the trusted key', lambda keys: signed(BODY, keys['trusted'][0]), None),
    ('unsigned', lambda keys: BODY, 'is not signed'),
    ('signed by another key', lambda keys: signed(BODY, keys['other'][0]),
     'is not signed by any trusted key (or it is damaged)'),
    ('one byte of the body changed', lambda keys: signed(BODY, keys['trusted'][0]).replace(b'a package', b'A package'),
     'is not signed by any trusted key (or it is damaged)'),
    ('a trailer that does not parse', lambda keys: BODY + trailer('fchba-signature sha256 x'),
     'is damaged: its signature trailer does not parse'),
    ('a signature longer than the file', lambda keys: b'x' + trailer('fchba-signature sha256 99999'),
     'is damaged: its signature trailer gives a length of 99999 bytes'),
    ('shorter than a trailer', lambda keys: b'#!/bin/sh\n', 'is not signed'),
]


@pytest.mark.parametrize('what, make, problem', CASES, ids=[case[0] for case in CASES])
def test_only_a_package_signed_by_a_trusted_key_passes(tmp_path, keys, what, make, problem):
    package = tmp_path / 'fchba.vupak'
    package.write_bytes(make(keys))
    descriptor = os.open(str(package), os.O_RDONLY)
    try:
        if problem is None:
            assert signature.verify(descriptor, [str(keys['other'][1]), str(keys['trusted'][1])]) == \
                str(keys['trusted'][1])
        else:
            with pytest.raises(signature.SignatureError) as error:
                signature.verify(descriptor, [str(keys['trusted'][1])])
            assert str(error.value) == problem
    finally:
        os.close(descriptor)
    # The controller says the same in the one line that refuses the play.
    found = package_trust.package_problem(str(package), [str(keys['trusted'][1])])
    assert found is None if problem is None else found.startswith('the package %s %s (fchba_trusted_keys: ' %
                                                                  (package, problem))


def test_no_openssl_means_nothing_is_trusted(tmp_path, keys):
    package = tmp_path / 'fchba.vupak'
    package.write_bytes(signed(BODY, keys['trusted'][0]))
    with open(str(package), 'rb') as handle:
        with pytest.raises(signature.SignatureError, match='openssl could not be run'):
            signature.verify(handle.fileno(), [str(keys['trusted'][1])], openssl=str(tmp_path / 'no-openssl'))


def test_keys_are_installed_root_0644_in_a_0755_folder_replaced_whole_and_dropped_keys_go(tmp_path, keys):
    if os.geteuid() != 0:
        pytest.skip('installing keys as root needs root')
    folder = tmp_path / 'etc' / 'fchba' / 'keys'
    trusted = package_trust.read_keys([str(keys['trusted'][1])])
    other = package_trust.read_keys([str(keys['other'][1])])
    assert install_keys(trusted + other, str(folder)) == (
        True, [str(folder / 'trusted.pem'), str(folder / 'other.pem')])
    assert stat.S_IMODE(folder.stat().st_mode) == 0o755
    for key in ('trusted', 'other'):
        status = (folder / (key + '.pem')).lstat()
        assert (status.st_uid, stat.S_IMODE(status.st_mode)) == (0, 0o644)
        assert (folder / (key + '.pem')).read_bytes() == keys[key][1].read_bytes()
    assert install_keys(trusted + other, str(folder))[0] is False
    inode = (folder / 'trusted.pem').stat().st_ino
    changed = [dict(trusted[0], pem=other[0]['pem'])]
    assert install_keys(changed, str(folder))[0] is True
    assert sorted(os.listdir(str(folder))) == ['trusted.pem']
    assert (folder / 'trusted.pem').stat().st_ino != inode, 'a changed key is a new file renamed over the old'
    with pytest.raises(KeyError_, match='its name must be NAME.pem'):
        install_keys([{'name': '../evil.pem', 'pem': trusted[0]['pem']}], str(folder))


def test_the_controller_refuses_what_is_not_a_public_key(tmp_path, keys):
    with pytest.raises(package_trust.TrustError, match='is not a public key in PEM form'):
        package_trust.read_keys([str(keys['trusted'][0])])
    with pytest.raises(package_trust.TrustError, match='cannot be read'):
        package_trust.read_keys([str(tmp_path / 'absent.pem')])
