import base64
import datetime
import gzip

from lxml import etree

import support
from support import field

D = "{%s}" % support.DS
N = "{http://www.portalfiscal.inf.br/mdfe}"


def text_between(text, start, end):
    # How the client takes nProt and dhAut out of a duplicate's reason.
    i = text.find(start)
    if i < 0:
        return ""
    j = text.find(end, i + len(start))
    return "" if j < 0 else text[i + len(start):j]


class Authorisation(support.SimTestCase):
    def test_authorised_with_protocol_digest_and_receipt_time(self):
        root, key = support.signed_manifest()
        before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        ret = self.answer("reception", support.call(self.server, "reception", support.packed(root)))
        self.assertEqual([field(ret, n) for n in ("tpAmb", "cUF", "cStat", "xMotivo")],
                         ["2", "43", "100", "Autorizado o uso do MDF-e"])
        prot = ret.find(N + "protMDFe")
        self.assertValid("procMDFe", etree.fromstring(
            ('<mdfeProc xmlns="http://www.portalfiscal.inf.br/mdfe" versao="3.00">%s%s</mdfeProc>'
             % (support.to_text(root), etree.tostring(prot, encoding="unicode"))).encode()))
        self.assertEqual(field(prot, "infProt/chMDFe"), key)
        self.assertEqual(field(prot, "infProt/cStat"), "100")
        self.assertRegex(field(prot, "infProt/nProt"), r"^\d{15}$")
        self.assertEqual(field(prot, "infProt/digVal"), root.findtext(".//" + D + "DigestValue"))
        dh = field(prot, "infProt/dhRecbto")
        self.assertRegex(dh, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d-03:00$")
        self.assertLessEqual(abs((datetime.datetime.fromisoformat(dh) - before).total_seconds()), 5)

    def test_protocols_differ_between_manifests(self):
        seen = {self.authorise()[1] for _ in range(3)}
        self.assertEqual(len(seen), 3)

    def test_duplicate_answers_204_with_protocol_and_time_in_the_reason(self):
        root, key = support.signed_manifest()
        first = self.answer("reception", support.call(self.server, "reception", support.packed(root)))
        again = self.answer("reception", support.call(self.server, "reception", support.packed(root)))
        self.assertEqual(field(again, "cStat"), "204")
        self.assertIsNone(again.find(N + "protMDFe"))
        reason = field(again, "xMotivo")
        self.assertTrue(reason.startswith("Rejeição: Duplicidade de MDF-e"), reason)
        self.assertEqual(text_between(reason, "[nProt:", "]"), field(first, "protMDFe/infProt/nProt"))
        self.assertEqual(text_between(reason, "[dhAut:", "]"), field(first, "protMDFe/infProt/dhRecbto"))

    def test_number_taken_by_another_key_answers_539_naming_that_key(self):
        first_root, first_key = support.signed_manifest(nMDF="777001", cMDF="00000001")
        first = self.answer("reception", support.call(self.server, "reception", support.packed(first_root)))
        self.assertEqual(field(first, "cStat"), "100")
        root, key = support.signed_manifest(nMDF="777001", cMDF="00000002")
        self.assertNotEqual(key, first_key)
        again = self.answer("reception", support.call(self.server, "reception", support.packed(root)))
        self.assertEqual(field(again, "cStat"), "539")
        self.assertIsNone(again.find(N + "protMDFe"))
        reason = field(again, "xMotivo")
        self.assertTrue(reason.startswith("Rejeição: Duplicidade de MDF-e com diferença na Chave de Acesso"), reason)
        self.assertEqual(text_between(reason, "[chMDFe:", "]"), first_key)
        self.assertEqual(text_between(reason, "[nProt:", "]"), field(first, "protMDFe/infProt/nProt"))
        # Another series is another number.
        other_root, _ = support.signed_manifest(nMDF="777001", serie="2")
        other = self.answer("reception", support.call(self.server, "reception", support.packed(other_root)))
        self.assertEqual(field(other, "cStat"), "100", field(other, "xMotivo"))

    def test_same_root_cnpj_in_serial_number_attribute_is_accepted(self):
        # certificate of branch 0002 signing for branch 0001, CNPJ in serialNumber
        self.authorise(support.pki().serial_number)

    def test_declaration_and_another_gzip_header_are_accepted(self):
        root, key = support.signed_manifest()
        data = b'<?xml version="1.0" encoding="UTF-8"?>' + support.to_text(root).encode()
        ret = self.answer("reception", support.call(self.server, "reception",
                                                    base64.b64encode(gzip.compress(data)).decode()))
        self.assertEqual(field(ret, "cStat"), "100", field(ret, "xMotivo"))


def mutate_signed(**over):
    return support.signed_manifest(**over)[0]


class Rejections(support.SimTestCase):
    def check(self, payload, code, **kw):
        ret = self.answer("reception", support.call(self.server, "reception", payload, **kw))
        self.assertEqual(field(ret, "cStat"), code, field(ret, "xMotivo"))
        self.assertIsNone(ret.find(N + "protMDFe"))
        return ret

    def test_transport_of_the_document(self):
        xml = support.to_text(support.signed_manifest()[0]).encode()
        cases = [
            ("not Base64", "!!!" + support.packed(xml), "244"),
            ("Base64 of plain XML", base64.b64encode(xml).decode(), "244"),
            ("zlib instead of gzip", base64.b64encode(__import__("zlib").compress(xml)).decode(), "244"),
            ("gzip cut short", base64.b64encode(support.gzip_member(xml)[:-6]).decode(), "244"),
            ("empty", "", "244"),
            ("XML element instead of text", support.to_text(support.signed_manifest()[0]), "244"),
            ("not well-formed", support.packed(xml[:-10]), "243"),
            ("another root", support.packed(support.signed_event(support.signed_manifest()[1])), "215"),
        ]
        for name, payload, code in cases:
            with self.subTest(name):
                self.check(payload, code)

    def test_content(self):
        p = support.pki()
        future = support.dh(support.local_now() + datetime.timedelta(hours=2))
        bad_rodo = support.RODO.replace("<tpRod>02</tpRod>", "<tpRod>09</tpRod>")
        cases = [
            ("document schema", lambda: support.signed_manifest(tpEmis="9")[0], "215"),
            ("road modal schema", lambda: mutate_signed(rodo=bad_rodo), "580"),
            ("modal version", lambda: mutate_signed(versaoModal="3.01"), "579"),
            ("air modal", lambda: mutate_signed(modal="2"), "581"),
            ("signature of another company", lambda: support.signed_manifest(p.other)[0], "213"),
            ("certificate without CNPJ", lambda: support.signed_manifest(p.no_cnpj)[0], "292"),
            ("expired certificate", lambda: support.signed_manifest(p.expired)[0], "291"),
            ("certificate from another CA", lambda: support.signed_manifest(p.foreign)[0], "293"),
            ("check digit", lambda: self.wrong_digit(), "236"),
            ("key differs from the fields", lambda: self.key_of_other_number(), "227"),
            ("cDV differs from the key", lambda: self.wrong_cdv(), "227"),
            ("issuer CNPJ with wrong digits", lambda: mutate_signed(CNPJ="11222333000100"), "207"),
            ("emission in the future", lambda: mutate_signed(dhEmi=future), "212"),
            ("QR code of another key", lambda: self.other_qr(), "464"),
            ("content changed after signing", lambda: self.tampered(), "297"),
        ]
        for name, build, code in cases:
            with self.subTest(name):
                self.check(support.packed(build()), code)

    def wrong_digit(self):
        _, key = support.manifest()
        bad = key[:43] + str((int(key[43]) + 1) % 10)
        return mutate_signed(key=bad, cDV=bad[43])

    def key_of_other_number(self):
        f = support.manifest_fields()
        from mdfesim import keys
        body = f["key"][:25] + "%09d" % (int(f["nMDF"]) + 1) + f["key"][34:43]
        other = body + str(keys.check_digit(body))
        return mutate_signed(key=other, cDV=other[43], nMDF=f["nMDF"], cMDF=f["cMDF"], dhEmi=f["dhEmi"])

    def wrong_cdv(self):
        f = support.manifest_fields()
        return mutate_signed(nMDF=f["nMDF"], cMDF=f["cMDF"], dhEmi=f["dhEmi"],
                             cDV=str((int(f["key"][43]) + 1) % 10))

    def other_qr(self):
        other = support.manifest()[1]
        return mutate_signed(qrKey=other)

    def tampered(self):
        root = support.signed_manifest()[0]
        root.find(".//" + N + "qCarga").text = "321.0000"
        return root

    def test_rejection_reason_carries_the_schema_message_within_the_layout(self):
        ret = self.check(support.packed(support.signed_manifest(tpEmis="9")[0]), "215")
        reason = field(ret, "xMotivo")
        self.assertTrue(reason.startswith("Rejeição: Falha no schema XML"), reason)
        self.assertIn("tpEmis", reason)
        self.assertLessEqual(len(reason), 255)
        self.assertNotRegex(reason, r"[<>&\n]")


class OnlyProduction(support.SimTestCase):
    server_args = ("--tpamb", "1")

    def test_homologation_manifest_gets_252(self):
        ret = self.answer("reception", support.call(self.server, "reception",
                                                    support.packed(support.signed_manifest()[0])))
        self.assertEqual(field(ret, "cStat"), "252")
        self.assertEqual(field(ret, "tpAmb"), "2")


class StateAcrossRuns(support.SimTestCase):
    def test_a_later_run_sees_what_an_earlier_one_authorised(self):
        root, key = support.signed_manifest()
        first = self.answer("reception", support.call(self.server, "reception", support.packed(root)))
        db = self.server.db
        self.server.stop()
        second = support.Server(db=db)
        try:
            again = self.answer("reception", support.call(second, "reception", support.packed(root)))
            self.assertEqual(field(again, "cStat"), "204")
            self.assertIn("[nProt:%s]" % field(first, "protMDFe/infProt/nProt"), field(again, "xMotivo"))
            sit = self.answer("consultation", support.call(second, "consultation", support.cons_sit(key)))
            self.assertEqual(field(sit, "cStat"), "100")
            # the protocol counter goes on where the first run left it
            nprot = support.authorise(second)[1]
        finally:
            second.cleanup()
        self.assertGreater(int(nprot), int(field(first, "protMDFe/infProt/nProt")))
