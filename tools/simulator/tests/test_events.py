import datetime

import support
from support import field

N = "{http://www.portalfiscal.inf.br/mdfe}"


class Events(support.SimTestCase):
    def send(self, ev_root, **kw):
        ret = self.answer("event", support.call(self.server, "event", support.to_text(ev_root), **kw))
        return ret

    def event(self, key, cert_key=None, **kw):
        return self.send(support.signed_event(key, cert_key, **kw))

    def assertCode(self, ret, code):
        self.assertEqual(field(ret, "infEvento/cStat"), code, field(ret, "infEvento/xMotivo"))

    def test_cancel_and_close_are_registered(self):
        for tp, name in (("110111", "Cancelamento"), ("110112", "Encerramento")):
            with self.subTest(name):
                key, nprot, _ = self.authorise()
                ret = self.event(key, tp=tp, nprot=nprot)
                self.assertEqual(ret.get("versao"), "3.00")
                self.assertCode(ret, "135")
                inf = ret.find(N + "infEvento")
                values = {c.tag[len(N):]: c.text for c in inf}
                self.assertEqual(values["xMotivo"], "Evento registrado e vinculado a MDF-e")
                self.assertEqual((values["chMDFe"], values["tpEvento"], values["xEvento"], values["nSeqEvento"]),
                                 (key, tp, name, "1"))
                self.assertEqual((values["tpAmb"], values["cOrgao"]), ("2", "43"))
                self.assertRegex(values["nProt"], r"^\d{15}$")
                self.assertEqual(inf.get("Id"), "ID" + values["nProt"])
                self.assertRegex(values["dhRegEvento"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d-03:00$")

    def test_sequence_already_used_gets_631_and_the_next_finds_the_state(self):
        key, nprot, _ = self.authorise()
        self.assertCode(self.event(key, nprot=nprot), "135")
        # the client's cancel retries with the next sequence number after 631
        self.assertCode(self.event(key, nprot=nprot, seq=1), "631")
        self.assertCode(self.event(key, nprot=nprot, seq=2), "218")
        self.assertCode(self.event(key, tp="110112", nprot=nprot), "218")

    def test_cancel_after_close_and_close_twice(self):
        key, nprot, _ = self.authorise()
        self.assertCode(self.event(key, tp="110112", nprot=nprot), "135")
        self.assertCode(self.event(key, tp="110111", nprot=nprot), "609")
        self.assertCode(self.event(key, tp="110112", nprot=nprot), "631")
        self.assertCode(self.event(key, tp="110112", nprot=nprot, seq=2), "609")

    def test_inclusions_are_registered_and_leave_the_manifest_open(self):
        key, nprot, _ = self.authorise()
        driver = ('<evIncCondutorMDFe><descEvento>Inclusao Condutor</descEvento><condutor>'
                  '<xNome>Carlos Alberto Nunes</xNome><CPF>11144477735</CPF></condutor>'
                  '</evIncCondutorMDFe>')
        dfe = ('<evIncDFeMDFe><descEvento>Inclusao DF-e</descEvento><nProt>%s</nProt>'
               '<cMunCarrega>4305108</cMunCarrega><xMunCarrega>Caxias do Sul</xMunCarrega>'
               '<infDoc><cMunDescarga>3550308</cMunDescarga><xMunDescarga>Sao Paulo</xMunDescarga>'
               '<chNFe>43240387654321000198550010000881231102938470</chNFe></infDoc>'
               '</evIncDFeMDFe>' % nprot)
        for tp, detail, name in (("110114", driver, "Inclusao Condutor"),
                                 ("110115", dfe, "Inclusao DF-e")):
            with self.subTest(name):
                ret = self.event(key, tp=tp, detail=detail)
                self.assertCode(ret, "135")
                self.assertEqual(field(ret, "infEvento/xEvento"), name)
                self.assertCode(self.event(key, tp=tp, detail=detail), "631")
        # Still open: it can be closed, and the same driver again is refused.
        self.assertCode(self.event(key, tp="110114", seq=2, detail=driver), "627")
        self.assertCode(self.event(key, tp="110115", seq=2, detail=dfe.replace(nprot, "9" * 15)),
                        "222")
        bad = driver.replace("<CPF>11144477735</CPF>", "<CPF>1114447773</CPF>")
        self.assertCode(self.event(key, tp="110114", seq=3, detail=bad), "215")
        self.assertCode(self.event(key, tp="110112", nprot=nprot), "135")
        self.assertCode(self.event(key, tp="110114", seq=4, detail=driver), "609")

    def test_payments_are_registered_checked_against_their_schemas_and_leave_it_open(self):
        key, nprot, _ = self.authorise()
        pag = ('<infPag><xNome>Transportes Rota Sul</xNome><CNPJ>11222333000181</CNPJ>'
               '<Comp><tpComp>04</tpComp><vComp>1500.00</vComp></Comp>'
               '<vContrato>1500.00</vContrato><indPag>0</indPag>'
               '<infBanc><PIX>pagamentos@rotasul.com.br</PIX></infBanc></infPag>')
        payment = ('<evPagtoOperMDFe><descEvento>Pagamento Operacao MDF-e</descEvento>'
                   '<nProt>%s</nProt><infViagens><qtdViagens>00001</qtdViagens>'
                   '<nroViagem>00001</nroViagem></infViagens>%s</evPagtoOperMDFe>' % (nprot, pag))
        change = ('<evAlteracaoPagtoServMDFe><descEvento>Alteracao Pagamento Servico MDFe'
                  '</descEvento><nProt>%s</nProt>%s</evAlteracaoPagtoServMDFe>' % (nprot, pag))
        for tp, detail, name in (("110116", payment, "Pagamento Operacao MDF-e"),
                                 ("110118", change, "Alteracao Pagamento Servico MDFe")):
            with self.subTest(name):
                ret = self.event(key, tp=tp, detail=detail)
                self.assertCode(ret, "135")
                self.assertEqual(field(ret, "infEvento/xEvento"), name)
                self.assertCode(self.event(key, tp=tp, detail=detail), "631")
                # the event's group has no high-performance indicator
                extra = detail.replace("<indPag>", "<indAltoDesemp>1</indAltoDesemp><indPag>")
                self.assertCode(self.event(key, tp=tp, seq=2, detail=extra), "215")
                self.assertCode(self.event(key, tp=tp, seq=3,
                                           detail=detail.replace(nprot, "9" * 15)), "222")
        self.assertCode(self.event(key, tp="110112", nprot=nprot), "135")
        self.assertCode(self.event(key, tp="110116", seq=4, detail=payment), "609")

    def test_rejections(self):
        p = support.pki()
        key, nprot, _ = self.authorise()
        unknown = support.manifest()[1]
        bad_digit = key[:43] + str((int(key[43]) + 1) % 10)
        future = support.dh(support.local_now() + datetime.timedelta(hours=1))
        past = support.dh(support.local_now() - datetime.timedelta(days=2))
        wrong_place = ('<evEncMDFe><descEvento>Encerramento</descEvento><nProt>%s</nProt>'
                       '<dtEnc>2026-01-01</dtEnc><cUF>42</cUF><cMun>4314902</cMun></evEncMDFe>' % nprot)
        bad_detail = ('<evCancMDFe><descEvento>Cancelamento</descEvento><nProt>%s</nProt>'
                      '<xJust>curta</xJust></evCancMDFe>' % nprot)
        cases = [
            ("unknown manifest", dict(key=unknown, nprot=nprot), "217"),
            ("wrong check digit", dict(key=bad_digit, nprot=nprot), "236"),
            ("other protocol", dict(key=key, nprot="943260999999999"), "222"),
            ("author other than the issuer", dict(key=key, nprot=nprot, cnpj=support.OTHER_CNPJ,
                                                  cert_key=p.other), "632"),
            ("signed by another company", dict(key=key, nprot=nprot, cert_key=p.other), "213"),
            ("certificate from another CA", dict(key=key, nprot=nprot, cert_key=p.foreign), "293"),
            ("cOrgao of another UF", dict(key=key, nprot=nprot, corgao="35"), "250"),
            ("Id not matching", dict(key=key, nprot=nprot, id_="ID110111%s02" % key), "628"),
            ("unsupported type", dict(key=key, nprot=nprot, tp="110117",
                                      detail="<evConfirmaServMDFe/>"), "629"),
            ("detail schema", dict(key=key, nprot=nprot, detail=bad_detail), "215"),
            ("detail of the other type", dict(key=key, tp="110112", nprot=nprot,
                                              detail=bad_detail.replace("curta", "justificativa longa")), "215"),
            ("sequence above 20", dict(key=key, nprot=nprot, seq=21), "636"),
            ("event in the future", dict(key=key, nprot=nprot, dhevento=future), "635"),
            ("event before emission", dict(key=key, nprot=nprot, dhevento=past), "634"),
            ("close in a town of another UF", dict(key=key, tp="110112", nprot=nprot, detail=wrong_place), "614"),
            ("environment 3", dict(key=key, nprot=nprot, tpamb="3"), "215"),
        ]
        for name, kw, code in cases:
            with self.subTest(name):
                k = kw.pop("key")
                self.assertCode(self.event(k, **kw), code)
        # none of them changed the manifest
        sit = self.answer("consultation", support.call(self.server, "consultation", support.cons_sit(key)))
        self.assertEqual(field(sit, "cStat"), "100")

    def test_signature_broken_after_signing(self):
        key, nprot, _ = self.authorise()
        ev = support.signed_event(key, nprot=nprot)
        ev.find(".//" + N + "xJust").text = "Outra justificativa qualquer"
        self.assertCode(self.send(ev), "297")

    def test_cancel_more_than_a_day_after_authorisation_gets_220(self):
        key, nprot, _ = self.authorise()
        self.server.simctl("backdate", key, "--hours", "25")
        self.assertCode(self.event(key, nprot=nprot), "220")
        # closing has no such limit
        self.assertCode(self.event(key, tp="110112", nprot=nprot), "135")

    def test_event_with_declaration_and_envelope_namespaces_in_scope(self):
        key, nprot, _ = self.authorise()
        text = '<?xml version="1.0" encoding="UTF-8"?>' + support.to_text(support.signed_event(key, nprot=nprot))
        ret = self.answer("event", support.call(self.server, "event", text))
        self.assertCode(ret, "135")

    def test_missing_or_wrong_header(self):
        key, nprot, _ = self.authorise()
        good = support.envelope("event", support.to_text(support.signed_event(key, nprot=nprot)))
        start, end = good.index(b"  <soap12:Header>"), good.index(b"</soap12:Header>") + 16
        for name, body, code in [("no header", good[:start] + good[end:], "242"),
                                 ("versaoDados", good.replace(b">3.00</versaoDados>", b">4.00</versaoDados>"), "239")]:
            with self.subTest(name):
                self.assertCode(support.ret_element("event", support.post(self.server, "event", body)), code)


class WithoutDateChecks(support.SimTestCase):
    server_args = ("--no-date-checks",)

    def test_future_dates_pass(self):
        later = support.local_now() + datetime.timedelta(days=3)
        key, nprot, _ = self.authorise(dhEmi=support.dh(later))
        ret = self.answer("event", support.call(self.server, "event", support.to_text(
            support.signed_event(key, nprot=nprot, dhevento=support.dh(later)))))
        self.assertEqual(field(ret, "infEvento/cStat"), "135")
