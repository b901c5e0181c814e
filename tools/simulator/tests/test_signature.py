"""The signature check on its own, and against xmlsec1 as an outside referee."""

import copy
import datetime
import os
import shutil
import subprocess
import tempfile
import unittest

from lxml import etree

import support
from mdfesim import dsig
from mdfesim.codes import Rejection
from mdfesim.soap import MDFE, standalone

N = "{%s}" % MDFE
D = "{%s}" % support.DS


def ca_certs():
    from simulator import load_cas
    return load_cas(support.pki().ca)


def now():
    return datetime.datetime.now(datetime.timezone.utc)


def check(root, signed_name="infMDFe"):
    return dsig.verify(root, root.find(N + signed_name), ca_certs(), now())


class Verify(unittest.TestCase):
    def test_good_signature_gives_certificate_cnpj_and_digest(self):
        root, _ = support.signed_manifest()
        cert, cnpj, digest = check(root)
        self.assertEqual(cnpj, support.CNPJ)
        self.assertEqual(digest, root.findtext(".//" + D + "DigestValue"))

    def test_rejections(self):
        def edit_text(path, value):
            def f(root):
                root.find(path).text = value
            return f

        def set_attr(path, name, value):
            def f(root):
                root.find(path).set(name, value)
            return f

        def drop_transform(root):
            t = root.find(".//" + D + "Transforms")
            t.remove(t[0])

        def tamper_content(root):
            root.find(".//" + N + "xNome").text = "OUTRO NOME"

        sig = ".//" + D
        cases = [
            ("content changed after signing", tamper_content, 297),
            ("digest value changed", edit_text(sig + "DigestValue", "AAAAAAAAAAAAAAAAAAAAAAAAAAA="), 297),
            ("signature value changed", edit_text(sig + "SignatureValue", "QUJD" * 64), 297),
            ("reference to another Id", set_attr(sig + "Reference", "URI", "#MDFe0"), 298),
            ("SHA-256 digest method", set_attr(sig + "DigestMethod", "Algorithm",
                                               "http://www.w3.org/2001/04/xmlenc#sha256"), 298),
            ("exclusive canonicalisation", set_attr(sig + "CanonicalizationMethod", "Algorithm",
                                                    "http://www.w3.org/2001/10/xml-exc-c14n#"), 298),
            ("one transform only", drop_transform, 298),
            ("certificate is garbage", edit_text(sig + "X509Certificate", "QUJD"), 290),
        ]
        for name, mutate, code in cases:
            with self.subTest(name):
                root, _ = support.signed_manifest()
                mutate(root)
                with self.assertRaises(Rejection) as cm:
                    check(root)
                self.assertEqual(cm.exception.code, code, cm.exception.text)

    def test_certificate_rejections(self):
        p = support.pki()
        for name, cert_key, code in [("other CA", p.foreign, 293), ("expired", p.expired, 291)]:
            with self.subTest(name):
                root, _ = support.signed_manifest(cert_key)
                with self.assertRaises(Rejection) as cm:
                    check(root)
                self.assertEqual(cm.exception.code, code)

    def test_signature_inside_the_signed_element_is_left_out(self):
        # The enveloped transform matters when the reference is the root.
        root = etree.fromstring(b'<r xmlns="urn:x" Id="A"><v>1</v></r>')
        support.sign(root, root)
        cert, _, _ = dsig.verify(root, root, ca_certs(), now())
        self.assertIsNotNone(cert)

    def test_payload_inside_an_envelope_keeps_its_own_namespaces(self):
        key = support.signed_manifest()[1]
        ev = support.signed_event(key, nprot="943260000000001")
        env = etree.fromstring(support.envelope("event", support.to_text(ev)))
        inside = env.find(".//" + N + "eventoMDFe")
        # In place the envelope's xsi/xsd/soap12 declarations are in scope and
        # would change the canonical form; standalone() drops them.
        with self.assertRaises(Rejection):
            dsig.verify(inside, inside.find(N + "infEvento"), ca_certs(), now())
        alone = standalone(inside)
        self.assertEqual(sorted(k or "" for k in alone.nsmap), [""])
        dsig.verify(alone, alone.find(N + "infEvento"), ca_certs(), now())

    def test_default_namespace_from_above_the_signed_element(self):
        # Grandchildren of infMDFe inherit the default namespace from MDFe;
        # an in-place subtree C14N would add xmlns="" to them.
        root, _ = support.signed_manifest()
        text = dsig.canonical(root.find(N + "infMDFe"))
        self.assertNotIn(b'xmlns=""', text)
        self.assertTrue(text.startswith(b'<infMDFe xmlns="%s"' % MDFE.encode()))


@unittest.skipUnless(shutil.which("xmlsec1"), "xmlsec1 not installed")
class AgainstXmlsec(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="mdfesim-xmlsec-")

    def tearDown(self):
        shutil.rmtree(self.dir, True)

    def xmlsec(self, *args):
        return subprocess.run(["xmlsec1"] + list(args), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, text=True, timeout=30)

    def test_xmlsec_verifies_what_the_test_helper_signs(self):
        key = support.signed_manifest()[1]
        docs = [(support.signed_manifest()[0], "infMDFe"),
                (support.signed_event(key, nprot="943260000000001"), "infEvento")]
        for root, id_node in docs:
            path = os.path.join(self.dir, id_node + ".xml")
            with open(path, "w") as f:
                f.write(support.to_text(root))
            r = self.xmlsec("--verify", "--id-attr:Id", id_node, "--trusted-pem", support.pki().ca, path)
            self.assertEqual(r.returncode, 0, r.stderr)

    def test_simulator_accepts_what_xmlsec_signs(self):
        root, _ = support.manifest()
        support.sign(root, root.find(N + "infMDFe"))
        # Blank the values: xmlsec1 fills the same template in.
        for name in ("DigestValue", "SignatureValue", "X509Certificate"):
            root.find(".//" + D + name).text = ""
        tpl = os.path.join(self.dir, "tpl.xml")
        out = os.path.join(self.dir, "signed.xml")
        with open(tpl, "w") as f:
            f.write(support.to_text(root))
        cert, key = support.pki().client
        r = self.xmlsec("--sign", "--id-attr:Id", "infMDFe", "--privkey-pem", "%s,%s" % (key, cert),
                        "--output", out, tpl)
        self.assertEqual(r.returncode, 0, r.stderr)
        signed = etree.parse(out).getroot()
        self.assertTrue(signed.findtext(".//" + D + "SignatureValue").strip())
        cert_, cnpj, _ = check(signed)
        self.assertEqual(cnpj, support.CNPJ)
        # and a byte changed in the content breaks it
        broken = copy.deepcopy(signed)
        broken.find(".//" + N + "xMunCarrega").text = "CANOAS"
        with self.assertRaises(Rejection):
            check(broken)


if __name__ == "__main__":
    unittest.main()
