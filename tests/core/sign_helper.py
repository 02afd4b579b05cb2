#!/usr/bin/env python3
"""Signs the shell helper with the build's test certificate, makes a copy
signed with a freshly made key under the same name (what a forger can do),
and a copy whose signed bytes were changed afterwards.

    sign_helper.py HELPER.exe OUT_DIR TEST_SIGNING_DIR
"""
import os
import subprocess
import sys


def sign(cert, key, source, target):
    if os.path.exists(target):
        os.remove(target)
    subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-in", source, "-out", target],
                   check=True, stdout=subprocess.DEVNULL)


def main():
    helper, out, signing = sys.argv[1], sys.argv[2], sys.argv[3]
    ours = (os.path.join(signing, "zarvo_test_publisher_cert.pem"), os.path.join(signing, "zarvo_test_publisher_key.pem"))
    cert = os.path.join(out, "forged_publisher_cert.pem")
    key = os.path.join(out, "forged_publisher_key.pem")
    if not os.path.exists(cert):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650",
                        "-subj", "/CN=Zarvo Test Publisher", "-keyout", key, "-out", cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    signed = os.path.join(out, "shell_helper_signed.exe")
    sign(ours[0], ours[1], helper, signed)
    sign(cert, key, helper, os.path.join(out, "shell_helper_forged.exe"))
    data = bytearray(open(signed, "rb").read())
    # One byte of the first section (at 0x400 in these images): the signature
    # no longer matches the file.
    data[0x410] ^= 0xFF
    with open(os.path.join(out, "shell_helper_tampered.exe"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
