#!/usr/bin/env python3
"""Signs the shell helper with a throw-away self-signed certificate and makes
a copy whose signed bytes were changed afterwards.

    sign_helper.py HELPER.exe OUT_DIR
"""
import os
import subprocess
import sys


def main():
    helper, out = sys.argv[1], sys.argv[2]
    cert = os.path.join(out, "shell_test_cert.pem")
    key = os.path.join(out, "shell_test_key.pem")
    if not os.path.exists(cert):
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650",
                        "-subj", "/CN=Zarvo Test Publisher", "-keyout", key, "-out", cert],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    signed = os.path.join(out, "shell_helper_signed.exe")
    if os.path.exists(signed):
        os.remove(signed)
    subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-in", helper, "-out", signed],
                   check=True, stdout=subprocess.DEVNULL)
    data = bytearray(open(signed, "rb").read())
    # One byte of the first section (at 0x400 in these images): the signature
    # no longer matches the file.
    data[0x410] ^= 0xFF
    with open(os.path.join(out, "shell_helper_tampered.exe"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
