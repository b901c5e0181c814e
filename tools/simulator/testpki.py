#!/usr/bin/python3
"""Test certificates made with openssl: a CA, a server certificate for the
simulator and issuer certificates with a CNPJ in the subject.

    /usr/bin/python3 tools/simulator/testpki.py OUTDIR --cnpj 11222333000181

writes OUTDIR/ca.pem, server.pem + server.key (127.0.0.1, ::1, localhost),
client.pem + client.key (CN "NAME:CNPJ") and client.pfx (password given by
--pfx-password). Nothing here is fit for anything but tests.
"""

import argparse
import os
import subprocess
import sys

_CONFIG = """\
[ ca ]
default_ca = testca

[ testca ]
dir = {dir}
database = {dir}/index.txt
new_certs_dir = {dir}/issued
serial = {dir}/serial
certificate = {dir}/ca.pem
private_key = {dir}/ca.key
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none

[ anything ]
countryName = optional
organizationName = optional
organizationalUnitName = optional
serialNumber = optional
commonName = optional

[ server_ext ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1, IP:::1, DNS:localhost

[ client_ext ]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, nonRepudiation, keyEncipherment
extendedKeyUsage = clientAuth, emailProtection
"""


def _run(*args):
    r = subprocess.run(["openssl"] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0:
        raise RuntimeError("openssl %s failed: %s" % (args[0], r.stderr.decode(errors="replace")))
    return r.stdout


class CA:
    """A certificate authority in a folder of its own."""

    def __init__(self, folder, name="Travio Test CA"):
        self.folder = os.path.abspath(folder)
        os.makedirs(os.path.join(self.folder, "issued"), exist_ok=True)
        self.cert = os.path.join(self.folder, "ca.pem")
        self.key = os.path.join(self.folder, "ca.key")
        self.config = os.path.join(self.folder, "ca.cnf")
        with open(self.config, "w") as f:
            f.write(_CONFIG.format(dir=self.folder))
        open(os.path.join(self.folder, "index.txt"), "w").close()
        with open(os.path.join(self.folder, "serial"), "w") as f:
            f.write("1000\n")
        _run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256",
             "-keyout", self.key, "-out", self.cert, "-days", "3650",
             "-subj", "/C=BR/O=Travio Testes/CN=%s" % name,
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign")

    def issue(self, name, subject, kind="client", days=730, start=None, end=None, out=None):
        """Issue NAME.pem/NAME.key in `out` (default: the CA's folder).

        start/end as YYYYMMDDHHMMSSZ make certificates outside their validity.
        """
        out = out or self.folder
        key = os.path.join(out, name + ".key")
        csr = os.path.join(self.folder, name + ".csr")
        cert = os.path.join(out, name + ".pem")
        _run("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
             "-out", csr, "-subj", subject, "-utf8")
        dates = ["-days", str(days)]
        if start or end:
            dates = ["-startdate", start, "-enddate", end]
        _run("ca", "-batch", "-config", self.config, "-in", csr, "-out", cert,
             "-extensions", "server_ext" if kind == "server" else "client_ext",
             "-preserveDN", "-notext", "-utf8", *dates)
        return cert, key


def pkcs12(cert, key, out, password):
    _run("pkcs12", "-export", "-in", cert, "-inkey", key, "-out", out,
         "-passout", "pass:" + password)
    return out


def make(folder, cnpj, name="TRANSPORTADORA TESTE LTDA", pfx_password="1234"):
    os.makedirs(folder, exist_ok=True)
    ca = CA(os.path.join(folder, "ca"))
    paths = {"ca": os.path.join(folder, "ca.pem")}
    with open(ca.cert, "rb") as src, open(paths["ca"], "wb") as dst:
        dst.write(src.read())
    paths["server"], paths["server_key"] = ca.issue(
        "server", "/C=BR/O=Travio Testes/CN=localhost", kind="server", out=folder)
    paths["client"], paths["client_key"] = ca.issue(
        "client", "/C=BR/O=ICP-Brasil/OU=Teste/CN=%s:%s" % (name, cnpj), out=folder)
    paths["pfx"] = pkcs12(paths["client"], paths["client_key"],
                          os.path.join(folder, "client.pfx"), pfx_password)
    return paths


def main(argv=None):
    p = argparse.ArgumentParser(description="Make test certificates for the MDF-e simulator.")
    p.add_argument("outdir")
    p.add_argument("--cnpj", required=True, help="14 digits, placed in the client's CN")
    p.add_argument("--name", default="TRANSPORTADORA TESTE LTDA")
    p.add_argument("--pfx-password", default="1234")
    a = p.parse_args(argv)
    for k, v in make(a.outdir, a.cnpj, a.name, a.pfx_password).items():
        print("%s\t%s" % (k, v))
    return 0


if __name__ == "__main__":
    sys.exit(main())
