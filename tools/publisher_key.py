#!/usr/bin/env python3
"""A publisher's key as the client pins it: the SHA-256 of the signing
certificate's SubjectPublicKeyInfo (DER), in 64 lower-case hex digits.

    publisher_key.py key CERT            prints "<key> <common name>"
    publisher_key.py make CERT KEY NAME  makes a self-signed code-signing
                                         certificate for NAME unless CERT exists,
                                         then prints as "key" does

CERT may be PEM or DER. Needs the openssl command.
"""
import hashlib
import os
import subprocess
import sys


class CertificateError(Exception):
    pass


def _openssl(args, data=None):
    r = subprocess.run(["openssl"] + args, input=data, capture_output=True)
    if r.returncode != 0:
        raise CertificateError((r.stderr.decode("utf-8", "replace").strip().splitlines() or ["openssl failed"])[0])
    return r.stdout


def certificate_key(path):
    """(64 hex digits, common name) of the certificate file at path."""
    if not os.path.isfile(path):
        raise CertificateError("no such file")
    with open(path, "rb") as f:
        data = f.read()
    form = "PEM" if b"-----BEGIN" in data else "DER"
    pem_key = _openssl(["x509", "-inform", form, "-noout", "-pubkey"], data)
    der = _openssl(["pkey", "-pubin", "-outform", "DER"], pem_key)
    subject = _openssl(["x509", "-inform", form, "-noout", "-subject", "-nameopt", "sep_multiline,utf8"], data)
    name = ""
    for line in subject.decode("utf-8", "replace").splitlines():
        line = line.strip()
        if line.startswith("CN="):
            name = line[3:]
    return hashlib.sha256(der).hexdigest(), name


def make(cert, key, name):
    if not os.path.exists(cert):
        os.makedirs(os.path.dirname(os.path.abspath(cert)), exist_ok=True)
        subprocess.run(["openssl", "req", "-utf8", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650",
                        "-subj", "/CN=" + name, "-keyout", key, "-out", cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main(argv):
    try:
        if len(argv) == 3 and argv[1] == "key":
            print(" ".join(certificate_key(argv[2])))
        elif len(argv) == 5 and argv[1] == "make":
            make(argv[2], argv[3], argv[4])
            print(" ".join(certificate_key(argv[2])))
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except CertificateError as e:
        print(f"publisher_key: {argv[2]}: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
