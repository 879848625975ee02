"""Keys and signed packages for the fleet tests: a key pair made with
openssl at test time, and a package signed with it (the unsigned package,
the DER signature of it, then the 64-byte trailer naming the signature's
length), as the packaging tool makes them."""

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


def sign_package(package, private_key, output):
    """Writes package signed with private_key to output; returns output."""
    body = Path(package).read_bytes()
    signature = subprocess.run(["openssl", "dgst", "-sha256", "-sign", str(private_key)], input=body,
                               stdout=subprocess.PIPE, check=True, timeout=60).stdout
    trailer = ("%-63s\n" % f"fchba-signature sha256 {len(signature)}").encode()
    Path(output).write_bytes(body + signature + trailer)
    Path(output).chmod(0o644)
    return Path(output)
