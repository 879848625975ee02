"""Keys for the fleet tests: a key pair made with openssl at test time (the
packages are signed with it by the packaging tool, simfleet.build_package)."""

import subprocess
from pathlib import Path


def make_key_pair(folder, name):
    """(private key, public key) PEM files of a new ECDSA P-256 key."""
    private, public = Path(folder) / f"{name}.key", Path(folder) / f"{name}.pem"
    subprocess.run(["openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", str(private)],
                   check=True, timeout=60)
    subprocess.run(["openssl", "ec", "-in", str(private), "-pubout", "-out", str(public)],
                   check=True, timeout=60, stderr=subprocess.DEVNULL)
    return private, public
