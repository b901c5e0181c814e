import support
from support import field

N = "{http://www.portalfiscal.inf.br/mdfe}"


class NonClosed(support.SimTestCase):
    def query(self, document=support.CNPJ, **kw):
        return self.answer("nonclosed", support.call(self.server, "nonclosed",
                                                     support.cons_nao_enc(document, **kw)))

    def listed(self, ret):
        return [(field_of(i, "chMDFe"), field_of(i, "nProt")) for i in ret.findall(N + "infMDFe")]

    def test_open_manifests_are_listed_until_closed(self):
        self.server.simctl("reset")
        ret = self.query()
        self.assertEqual(field(ret, "cStat"), "112")
        self.assertEqual(self.listed(ret), [])
        first = self.authorise()
        second = self.authorise()
        ret = self.query()
        self.assertEqual(field(ret, "cStat"), "111")
        self.assertEqual(self.listed(ret), [first[:2], second[:2]])
        self.assertEqual(field(self.query(support.OTHER_CNPJ), "cStat"), "112")
        close = ('<evEncMDFe><descEvento>Encerramento</descEvento><nProt>%s</nProt>'
                 '<dtEnc>%s</dtEnc><cUF>42</cUF><cMun>4205407</cMun></evEncMDFe>')
        for key, nprot, _ in (first, second):
            ev = support.signed_event(key, tp="110112", nprot=nprot,
                                      detail=close % (nprot, support.dh(support.local_now())[:10]))
            ret = self.answer("event", support.call(self.server, "event", support.to_text(ev)))
            self.assertEqual(field(ret, "infEvento/cStat"), "135")
        self.assertEqual(field(self.query(), "cStat"), "112")

    def test_schema_refusal(self):
        ret = self.query("1122233300018")
        self.assertEqual(field(ret, "cStat"), "215")


def field_of(el, name):
    return el.findtext(N + name)
