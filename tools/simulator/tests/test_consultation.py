import json

from lxml import etree

import support
from mdfesim.soap import standalone
from support import field

N = "{http://www.portalfiscal.inf.br/mdfe}"


def first_group(text, name):
    # The client's reader: from the first start tag of that name to the next end tag.
    i = text.find("<" + name)
    if i < 0:
        return ""
    j = text.find("</" + name + ">", i)
    return text[i:j]


def first_field(group, name):
    i = group.find("<%s>" % name)
    if i < 0:
        return ""
    return group[i + len(name) + 2:group.find("</%s>" % name, i)]


class Consultation(support.SimTestCase):
    def consult(self, key, **kw):
        return self.answer("consultation", support.call(self.server, "consultation",
                                                        support.cons_sit(key), **kw))

    def register(self, key, nprot, tp, seq=1):
        ret = self.answer("event", support.call(self.server, "event", support.to_text(
            support.signed_event(key, tp=tp, seq=seq, nprot=nprot))))
        self.assertEqual(field(ret, "infEvento/cStat"), "135", field(ret, "infEvento/xMotivo"))
        return field(ret, "infEvento/nProt")

    def test_authorised_manifest(self):
        key, nprot, root = self.authorise()
        ret = self.consult(key)
        self.assertEqual([field(ret, n) for n in ("tpAmb", "cStat", "xMotivo", "cUF")],
                         ["2", "100", "Autorizado o uso do MDF-e", "43"])
        self.assertEqual(ret.find(N + "protMDFe").get("versao"), "3.00")
        self.assertEqual(field(ret, "protMDFe/infProt/nProt"), nprot)
        self.assertEqual(field(ret, "protMDFe/infProt/chMDFe"), key)
        self.assertEqual(field(ret, "protMDFe/infProt/digVal"),
                         root.findtext(".//{%s}DigestValue" % support.DS))
        self.assertEqual(ret.findall(N + "procEventoMDFe"), [])
        shown = json.loads(self.server.simctl("show", key))
        self.assertEqual((shown["nprot"], shown["cstat"], shown["events"]), (nprot, 100, []))

    def test_cancelled_and_closed_manifests(self):
        for tp, code, reason in (("110111", "101", "Cancelamento de MDF-e homologado"),
                                 ("110112", "132", "Encerramento de MDF-e homologado")):
            with self.subTest(tp):
                key, nprot, _ = self.authorise()
                ev_prot = self.register(key, nprot, tp)
                ret = self.consult(key)
                self.assertEqual((field(ret, "cStat"), field(ret, "xMotivo")), (code, reason))
                self.assertEqual(field(ret, "protMDFe/infProt/nProt"), nprot)
                procs = ret.findall(N + "procEventoMDFe")
                self.assertEqual(len(procs), 1)
                self.assertEqual(procs[0].get("versao"), "3.00")
                inner = procs[0].find(N + "retEventoMDFe")
                self.assertValid("retEvento", inner)
                self.assertEqual(field(inner, "infEvento/nProt"), ev_prot)
                # what the client reads from the answer text
                text = etree.tostring(ret, encoding="unicode")
                proc = first_group(text, "procEventoMDFe")
                self.assertEqual(first_field(first_group(proc, "infEvento"), "tpEvento"), tp)
                ret_ev = first_group(text, "retEventoMDFe")
                self.assertEqual(first_field(ret_ev, "nProt"), ev_prot)
                self.assertEqual(first_field(first_group(text, "infProt"), "nProt"), nprot)

    def test_events_come_in_the_order_they_were_registered(self):
        key, nprot, _ = self.authorise()
        self.answer("event", support.call(self.server, "event", support.to_text(
            support.signed_event(key, nprot="1" * 15))))  # refused: not kept
        p1 = self.register(key, nprot, "110112")
        ret = self.consult(key)
        self.assertEqual([field(p, "retEventoMDFe/infEvento/nProt")
                          for p in ret.findall(N + "procEventoMDFe")], [p1])

    def test_each_environment_has_its_own_base(self):
        key, nprot, _ = self.authorise()
        self.assertEqual(field(self.consult(key), "cStat"), "100")
        other = support.call(self.server, "consultation", support.cons_sit(key, tpamb="1"))
        self.assertEqual(field(self.answer("consultation", other), "cStat"), "217")
        ev = support.signed_event(key, nprot=nprot, tpamb="1")
        ret = self.answer("event", support.call(self.server, "event", support.to_text(ev)))
        self.assertEqual(field(ret, "infEvento/cStat"), "217")

    def test_rejections(self):
        key = support.manifest()[1]
        bad_digit = key[:43] + str((int(key[43]) + 1) % 10)
        cases = [("unknown key", key, "217", "Rejeição: MDF-e não consta na base de dados da SEFAZ"),
                 ("wrong check digit", bad_digit, "236", None),
                 ("empty key", "", "215", None),
                 ("short key", key[:40], "215", None)]
        for name, k, code, reason in cases:
            with self.subTest(name):
                ret = self.consult(k)
                self.assertEqual(field(ret, "cStat"), code, field(ret, "xMotivo"))
                if reason:
                    self.assertEqual(field(ret, "xMotivo"), reason)
                self.assertIsNone(ret.find(N + "protMDFe"))


class FullEventRecords(support.SimTestCase):
    server_args = ("--consult-events", "full")

    def test_each_record_holds_the_signed_event_and_its_answer(self):
        key, nprot, _ = self.authorise()
        ev = support.signed_event(key, nprot=nprot)
        self.answer("event", support.call(self.server, "event", support.to_text(ev)))
        r = support.call(self.server, "consultation", support.cons_sit(key))
        ret = support.ret_element("consultation", r)
        self.assertEqual(field(ret, "cStat"), "101")
        proc = ret.find(N + "procEventoMDFe")
        # The published retConsSitMDFe allows one element in procEventoMDFe;
        # this form follows procEventoMDFe_v3.00.xsd instead.
        self.assertValid("procEvento", proc)
        self.assertIsNotNone(support.schemas().validate("retConsSit", ret))
        sent = proc.find(N + "eventoMDFe")
        self.assertEqual(etree.tostring(standalone(sent), method="c14n"),
                         etree.tostring(ev, method="c14n"))
