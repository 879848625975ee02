# -*- coding: utf-8 -*-
# The package's signature: a signed package is the unsigned package (BODY),
# then the DER signature of BODY (openssl dgst -sha256 -sign), then a
# trailer of exactly 64 bytes, "fchba-signature sha256 SIGLEN" padded with
# blanks and ended by a newline. Checked with the openssl command (present
# on every supported host, and on the controller), never with anything the
# package holds. Standard library only; runs on hosts and on the controller.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import os
import re
import shutil
import subprocess
import tempfile

TRAILER_SIZE = 64
TRAILER_START = b'fchba-signature '
TRAILER = re.compile(br'fchba-signature sha256 ([1-9][0-9]{0,5}) *\n\Z')
MAX_SIGNATURE_SIZE = 16384  # far above any RSA or ECDSA signature
BLOCK = 1024 * 1024
OPENSSL_TIMEOUT = 300


class SignatureError(Exception):
    """The package is unsigned, damaged, signed by no trusted key, or could
    not be checked; the message says which."""


def split_signed(descriptor):
    """(length of BODY, signature bytes) of the package read from descriptor."""
    size = os.fstat(descriptor).st_size
    if size < TRAILER_SIZE:
        raise SignatureError('is not signed')
    trailer = os.pread(descriptor, TRAILER_SIZE, size - TRAILER_SIZE)
    if not trailer.startswith(TRAILER_START):
        raise SignatureError('is not signed')
    match = TRAILER.match(trailer)
    if not match:
        raise SignatureError('is damaged: its signature trailer does not parse')
    length = int(match.group(1))
    if length > MAX_SIGNATURE_SIZE or length > size - TRAILER_SIZE:
        raise SignatureError('is damaged: its signature trailer gives a length of %d bytes' % length)
    body_length = size - TRAILER_SIZE - length
    return body_length, os.pread(descriptor, length, body_length)


def _openssl_verifies(openssl, key, signature_path, descriptor, body_length):
    """Whether openssl verifies BODY (streamed from descriptor) with key."""
    try:
        process = subprocess.Popen([openssl, 'dgst', '-sha256', '-verify', key, '-signature', signature_path],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   env=dict(os.environ, LC_ALL='C'))
    except OSError as error:
        raise SignatureError('could not be checked: openssl could not be run (%s)' % error.strerror)
    try:
        offset = 0
        while offset < body_length:
            block = os.pread(descriptor, min(BLOCK, body_length - offset), offset)
            if not block:
                break  # the file shrank: the verification fails
            process.stdin.write(block)
            offset += len(block)
    except BrokenPipeError:
        pass  # openssl ended early (an unreadable key): its exit code tells
    finally:
        try:
            process.stdin.close()
        except BrokenPipeError:
            pass
        process.stdin = None  # closed: communicate() only reads
    try:
        output, _ = process.communicate(timeout=OPENSSL_TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.communicate()
        return False
    return process.returncode == 0 and b'Verified OK' in output


def verify(descriptor, keys, openssl=None):
    """The name of the first key (a path to a public key PEM) that verifies
    the package read from descriptor; SignatureError otherwise."""
    openssl = openssl or shutil.which('openssl') or shutil.which('openssl', path='/usr/bin:/bin')
    if not openssl:
        raise SignatureError('could not be checked: openssl is missing')
    if not keys:
        raise SignatureError('could not be checked: no trusted key')
    body_length, signature = split_signed(descriptor)
    folder = tempfile.mkdtemp(prefix='fchba-signature-')
    try:
        signature_path = os.path.join(folder, 'signature.der')
        with open(signature_path, 'wb') as out:
            out.write(signature)
        for key in keys:
            if _openssl_verifies(openssl, key, signature_path, descriptor, body_length):
                return key
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    raise SignatureError('is not signed by any trusted key (or it is damaged)')
