#!/usr/bin/env python3
"""Makes the test and demo loaders from the built loader modules: signed
with the build's test certificate, signed by another publisher, signed with
a freshly made key under the test publisher's own name (what a forger can
do), tampered after signing, and a signed one that lacks an export.

    sign_loaders.py OUT_DIR DEMO.dll NO_RENDER.dll TEST_SIGNING_DIR
"""
import os
import subprocess
import sys


def certificate(out, name, stem):
    cert = os.path.join(out, stem + "_cert.pem")
    key = os.path.join(out, stem + "_key.pem")
    if not os.path.exists(cert):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650",
                        "-subj", "/CN=" + name, "-keyout", key, "-out", cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def sign(cert_key, source, target):
    if os.path.exists(target):
        os.remove(target)
    subprocess.run(["osslsigncode", "sign", "-certs", cert_key[0], "-key", cert_key[1], "-in", source,
                    "-out", target], check=True, stdout=subprocess.DEVNULL)


def main():
    out, demo, no_render, signing = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    ours = (os.path.join(signing, "zarvo_test_publisher_cert.pem"), os.path.join(signing, "zarvo_test_publisher_key.pem"))
    other = certificate(out, "Other Publisher", "other_publisher")
    forged = certificate(out, "Zarvo Test Publisher", "forged_publisher")
    sign(ours, demo, os.path.join(out, "loader_signed.dll"))
    sign(other, demo, os.path.join(out, "loader_other_publisher.dll"))
    sign(forged, demo, os.path.join(out, "loader_forged.dll"))
    sign(ours, no_render, os.path.join(out, "loader_no_render.dll"))
    data = bytearray(open(os.path.join(out, "loader_signed.dll"), "rb").read())
    # One byte of the first section: the signature no longer matches.
    data[0x410] ^= 0xFF
    with open(os.path.join(out, "loader_tampered.dll"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
