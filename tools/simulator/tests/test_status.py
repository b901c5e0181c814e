import re

import support


class Status(support.SimTestCase):
    def test_in_operation_echoing_environment_and_uf(self):
        for tpamb, cuf in (("2", "43"), ("1", "35")):
            with self.subTest(tpamb=tpamb, cuf=cuf):
                r = support.call(self.server, "status", support.cons_stat(tpamb), cuf=cuf)
                ret = self.answer("status", r)
                self.assertEqual(ret.get("versao"), "3.00")
                self.assertEqual([ret.findtext("{*}" + n) for n in ("tpAmb", "cStat", "xMotivo", "cUF")],
                                 [tpamb, "107", "Serviço em Operação", cuf])
                self.assertRegex(ret.findtext("{*}dhRecbto"),
                                 r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d-03:00$")
                self.assertTrue(ret.findtext("{*}verAplic"))

    def test_rejections(self):
        ns = "http://www.portalfiscal.inf.br/mdfe/wsdl/MDFeStatusServico"
        good = support.envelope("status", support.cons_stat())
        no_header = re.sub(rb"<soap12:Header>.*</soap12:Header>", b"", good)
        cases = [
            ("no mdfeCabecMsg", no_header, "242"),
            ("versaoDados 1.00", good.replace(b"<versaoDados>3.00<", b"<versaoDados>1.00<"), "239"),
            ("xServ other than STATUS", good.replace(b"<xServ>STATUS<", b"<xServ>STATUX<"), "215"),
            ("tpAmb 3", good.replace(b"<tpAmb>2<", b"<tpAmb>3<"), "215"),
            ("no consStatServMDFe", good.replace(support.cons_stat().encode(), b""), "215"),
        ]
        self.assertIn(ns.encode(), good)
        for name, body, code in cases:
            with self.subTest(name):
                ret = self.answer("status", support.post(self.server, "status", body))
                self.assertEqual(ret.findtext("{*}cStat"), code, ret.findtext("{*}xMotivo"))


class OneEnvironment(support.SimTestCase):
    server_args = ("--tpamb", "1", "--utc-offset=-05:00")

    def test_other_environment_gets_252_and_offset_is_the_configured_one(self):
        ret = self.answer("status", support.call(self.server, "status", support.cons_stat("2")))
        self.assertEqual(ret.findtext("{*}cStat"), "252")
        ret = self.answer("status", support.call(self.server, "status", support.cons_stat("1")))
        self.assertEqual(ret.findtext("{*}cStat"), "107")
        self.assertTrue(ret.findtext("{*}dhRecbto").endswith("-05:00"))
