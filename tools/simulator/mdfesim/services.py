"""What the four services check and answer."""

import base64
import binascii
import datetime
import re
import sys
import time
import traceback
import urllib.parse
import zlib

from lxml import etree

from . import dsig, keys, store
from .codes import (AUTHORISED, CANCELLED, CLOSED, DRIVER_PRESENT, DUPLICATE,
                    DUPLICATE_NUMBER, EVENT_REGISTERED, IN_OPERATION, NONCLOSED_FOUND,
                    NONCLOSED_NONE, Rejection, reason)
from .soap import MDFE, parser, standalone

N = "{%s}" % MDFE

CANCEL = "110111"
CLOSE = "110112"
ADD_DRIVER = "110114"
ADD_DFE = "110115"
PAYMENT = "110116"
PAYMENT_CHANGE = "110118"
EVENT_NAMES = {CANCEL: "Cancelamento", CLOSE: "Encerramento", ADD_DRIVER: "Inclusao Condutor",
               ADD_DFE: "Inclusao DF-e", PAYMENT: "Pagamento Operacao MDF-e",
               PAYMENT_CHANGE: "Alteracao Pagamento Servico MDFe"}
EVENT_DETAIL = {CANCEL: ("evCancMDFe", "evCanc"), CLOSE: ("evEncMDFe", "evEnc"),
                ADD_DRIVER: ("evIncCondutorMDFe", "evIncCondutor"),
                ADD_DFE: ("evIncDFeMDFe", "evIncDFe"),
                PAYMENT: ("evPagtoOperMDFe", "evPagtoOper"),
                PAYMENT_CHANGE: ("evAlteracaoPagtoServMDFe", "evAlteracaoPagtoServ")}
# The events that end a manifest, and the state they leave it in.
FINAL_STATE = {CANCEL: CANCELLED, CLOSE: CLOSED}

MAX_COMPRESSED = 500 * 1024
MAX_XML = 5 * 1024 * 1024
MAX_EVENT_SEQUENCE = 20
CANCEL_WINDOW = 24 * 3600
CLOCK_TOLERANCE = datetime.timedelta(minutes=5)

VALID_ORGAO = keys.VALID_CUF | {"90", "91", "92", "93", "94"}


def motivo(text):
    """A reason text the layout accepts (TMotivo) and the client reads back
    unchanged: Latin-1 only, no markup characters, one line, 255 at most."""
    text = "".join(c if " " <= c <= "\xff" else " " for c in text)
    text = text.replace("<", "(").replace(">", ")").replace("&", "e")
    text = re.sub(r"\s+", " ", text).strip()
    return text[:255].rstrip() or "Rejeição"


def _t(el, path):
    v = el.findtext(path)
    return v.strip() if v is not None else ""


def _sub(parent, name, text=None, **attrs):
    el = etree.SubElement(parent, N + name, **attrs)
    if text is not None:
        el.text = str(text)
    return el


class Config:
    def __init__(self, schemas, db, ca_certs, utc_offset="-03:00", tpamb=None,
                 cuf="43", ver_aplic="MDFeSim_3.00", date_checks=True,
                 consult_events="response"):
        self.schemas = schemas
        self.db = db
        self.ca_certs = ca_certs
        sign = -1 if utc_offset[0] == "-" else 1
        hh, mm = utc_offset[1:].split(":")
        self.tz = datetime.timezone(sign * datetime.timedelta(hours=int(hh), minutes=int(mm)))
        self.utc_offset = utc_offset
        self.tpamb = tpamb
        self.cuf = cuf
        self.ver_aplic = ver_aplic
        self.date_checks = date_checks
        self.consult_events = consult_events


class Context:
    """What the transport knows about a call."""

    def __init__(self, client_cert=None):
        self.client_cert = client_cert


class Outcome:
    def __init__(self, cstat, element, header_cuf=None):
        self.cstat = cstat
        self.element = element
        self.header_cuf = header_cuf

    def xml(self):
        return etree.tostring(self.element, encoding="unicode")


class Simulator:
    def __init__(self, config):
        self.c = config

    # -- helpers -------------------------------------------------------

    def now(self):
        return datetime.datetime.now(self.c.tz).replace(microsecond=0)

    def dh(self, moment):
        return moment.astimezone(self.c.tz).strftime("%Y-%m-%dT%H:%M:%S") + self.c.utc_offset

    def protocol(self, con, cuf):
        seq = store.next_counter(con, "protocol")
        return "9%s%02d%010d" % (cuf if cuf in keys.VALID_CUF else self.c.cuf,
                                 self.now().year % 100, seq)

    def check_environment(self, tpamb):
        if self.c.tpamb and tpamb != self.c.tpamb:
            raise Rejection(252)

    def tpamb_or_default(self, value):
        if value in ("1", "2"):
            return value
        return self.c.tpamb or "2"

    def header_checks(self, request):
        if request.header is None:
            raise Rejection(242)
        if request.header["versaoDados"] != "3.00":
            raise Rejection(239, "versaoDados %s" % request.header["versaoDados"][:10])

    def header_cuf(self, request):
        if request.header and request.header["cUF"] in keys.VALID_CUF:
            return request.header["cUF"]
        return self.c.cuf

    def transmitter_checks(self, ctx):
        if ctx.client_cert is not None and keys.cnpj_in_subject(ctx.client_cert) is None:
            raise Rejection(282)

    def single_child(self, dados, name):
        children = [c for c in dados if isinstance(c.tag, str)]
        if len(children) != 1:
            raise Rejection(215, "um elemento %s esperado em mdfeDadosMsg" % name)
        return children[0]

    def validate(self, schema, element, code=215):
        msg = self.c.schemas.validate(schema, element)
        if msg:
            raise Rejection(code, msg)

    def signature_checks(self, root, signed, author_cnpj, author_cpf):
        cert, cert_cnpj, digest = dsig.verify(root, signed, self.c.ca_certs,
                                              datetime.datetime.now(datetime.timezone.utc))
        if author_cnpj:
            if cert_cnpj is None:
                raise Rejection(292)
            if cert_cnpj[:8] != author_cnpj[:8]:
                raise Rejection(213)
        elif not keys.cpf_in_subject(cert, author_cpf):
            raise Rejection(213, "CPF do autor ausente no certificado")
        return digest

    def parse_dh(self, text):
        try:
            return datetime.datetime.fromisoformat(text)
        except ValueError:
            return None

    # -- dispatch ------------------------------------------------------

    def handle(self, request, ctx):
        handler = {"status": self.status, "reception": self.reception,
                   "consultation": self.consultation, "event": self.event,
                   "nonclosed": self.nonclosed}[request.service.name]
        return handler(request, ctx)

    def stop(self, request, code, text=None):
        """Any service answering a stop code as if it were paralysed."""
        xmotivo = motivo(text or (reason(code) if code in (108, 109) else "Serviço Paralisado"))
        name = request.service.name
        cuf = self.header_cuf(request)
        tpamb = self.tpamb_or_default(
            request.dados.findtext(".//" + N + "tpAmb", "").strip())
        if name == "status":
            return Outcome(code, self.ret_status(tpamb, code, xmotivo, cuf), cuf)
        if name == "reception":
            return Outcome(code, self.ret_mdfe(tpamb, cuf, code, xmotivo))
        if name == "consultation":
            return Outcome(code, self.ret_cons_sit(tpamb, code, xmotivo, cuf), cuf)
        if name == "nonclosed":
            return Outcome(code, self.ret_nonclosed(tpamb, code, xmotivo, cuf), cuf)
        return Outcome(code, self.ret_evento(tpamb, cuf, code, xmotivo), cuf)

    # -- answers ---------------------------------------------------------

    def ret_status(self, tpamb, cstat, xmotivo, cuf):
        el = etree.Element(N + "retConsStatServMDFe", nsmap={None: MDFE}, versao="3.00")
        _sub(el, "tpAmb", tpamb)
        _sub(el, "verAplic", self.c.ver_aplic)
        _sub(el, "cStat", cstat)
        _sub(el, "xMotivo", motivo(xmotivo))
        _sub(el, "cUF", cuf)
        _sub(el, "dhRecbto", self.dh(self.now()))
        _sub(el, "tMed", 1)
        return el

    def prot_mdfe(self, row):
        prot = etree.Element(N + "protMDFe", nsmap={None: MDFE}, versao="3.00")
        inf = _sub(prot, "infProt", Id="MDFe" + row["nprot"])
        _sub(inf, "tpAmb", row["tpamb"])
        _sub(inf, "verAplic", self.c.ver_aplic)
        _sub(inf, "chMDFe", row["chave"])
        _sub(inf, "dhRecbto", row["dhrecbto"])
        _sub(inf, "nProt", row["nprot"])
        _sub(inf, "digVal", row["digval"])
        _sub(inf, "cStat", AUTHORISED)
        _sub(inf, "xMotivo", reason(AUTHORISED))
        return prot

    def ret_mdfe(self, tpamb, cuf, cstat, xmotivo, prot=None):
        el = etree.Element(N + "retMDFe", nsmap={None: MDFE}, versao="3.00")
        _sub(el, "tpAmb", tpamb)
        _sub(el, "cUF", cuf)
        _sub(el, "verAplic", self.c.ver_aplic)
        _sub(el, "cStat", cstat)
        _sub(el, "xMotivo", motivo(xmotivo))
        if prot is not None:
            el.append(prot)
        return el

    def ret_cons_sit(self, tpamb, cstat, xmotivo, cuf, row=None, events=()):
        el = etree.Element(N + "retConsSitMDFe", nsmap={None: MDFE}, versao="3.00")
        _sub(el, "tpAmb", tpamb)
        _sub(el, "verAplic", self.c.ver_aplic)
        _sub(el, "cStat", cstat)
        _sub(el, "xMotivo", motivo(xmotivo))
        _sub(el, "cUF", cuf)
        if row is not None:
            el.append(self.prot_mdfe(row))
        for ev in events:
            proc = _sub(el, "procEventoMDFe", versao="3.00")
            if self.c.consult_events == "full":
                proc.append(etree.fromstring(ev["evento_xml"].encode("utf-8"), parser()))
            proc.append(etree.fromstring(ev["ret_xml"].encode("utf-8"), parser()))
        return el

    def ret_evento(self, tpamb, corgao, cstat, xmotivo, reg=None):
        el = etree.Element(N + "retEventoMDFe", nsmap={None: MDFE}, versao="3.00")
        inf = _sub(el, "infEvento")
        if reg:
            inf.set("Id", "ID" + reg["nProt"])
        _sub(inf, "tpAmb", tpamb)
        _sub(inf, "verAplic", self.c.ver_aplic)
        _sub(inf, "cOrgao", corgao)
        _sub(inf, "cStat", cstat)
        _sub(inf, "xMotivo", motivo(xmotivo))
        if reg:
            for name in ("chMDFe", "tpEvento", "xEvento", "nSeqEvento", "dhRegEvento", "nProt"):
                _sub(inf, name, reg[name])
        return el

    # -- status ------------------------------------------------------------

    def status(self, request, ctx):
        cuf = self.header_cuf(request)
        tpamb = self.tpamb_or_default(None)
        try:
            self.transmitter_checks(ctx)
            self.header_checks(request)
            cons = self.single_child(request.dados, "consStatServMDFe")
            tpamb = self.tpamb_or_default(_t(cons, N + "tpAmb"))
            self.validate("consStatServ", cons)
            self.check_environment(tpamb)
            cstat, xmotivo = IN_OPERATION, reason(IN_OPERATION)
        except Rejection as r:
            cstat, xmotivo = r.code, r.text
        return Outcome(cstat, self.ret_status(tpamb, cstat, xmotivo, cuf), cuf)

    # -- reception -------------------------------------------------------------

    def _unpack(self, dados):
        if len(dados):
            raise Rejection(244, "mdfeDadosMsg deve conter texto Base64")
        text = "".join((dados.text or "").split())
        try:
            packed = base64.b64decode(text, validate=True)
        except (binascii.Error, ValueError):
            raise Rejection(244, "Base64 inválido")
        if not packed:
            raise Rejection(244, "área de dados vazia")
        if len(packed) > MAX_COMPRESSED:
            raise Rejection(214)
        d = zlib.decompressobj(wbits=16 + zlib.MAX_WBITS)  # gzip member only
        try:
            xml = d.decompress(packed, MAX_XML + 1)
        except zlib.error as e:
            raise Rejection(244, "gzip: %s" % e)
        if len(xml) > MAX_XML or d.unconsumed_tail:
            raise Rejection(214)
        if not d.eof:
            raise Rejection(244, "gzip incompleto")
        if d.unused_data:
            raise Rejection(244, "dados após o membro gzip")
        return xml

    def reception(self, request, ctx):
        tpamb = self.tpamb_or_default(None)
        cuf = self.c.cuf
        try:
            self.transmitter_checks(ctx)
            xml = self._unpack(request.dados)
            try:
                root = etree.fromstring(xml, parser())
            except etree.XMLSyntaxError as e:
                raise Rejection(243, str(e))
            if root.getroottree().docinfo.doctype:
                raise Rejection(243, "DTD não permitida")
            ide = root.find(N + "infMDFe/" + N + "ide")
            if ide is not None:
                tpamb = self.tpamb_or_default(_t(ide, N + "tpAmb"))
                if _t(ide, N + "cUF") in keys.VALID_CUF:
                    cuf = _t(ide, N + "cUF")
            if root.tag != N + "MDFe":
                raise Rejection(215, "elemento raiz %s" % root.tag)
            self.validate("mdfe", root)
            inf = root.find(N + "infMDFe")
            return self._authorise(root, inf, ide, tpamb, cuf)
        except Rejection as r:
            return Outcome(r.code, self.ret_mdfe(tpamb, cuf, r.code, r.text))

    def _authorise(self, root, inf, ide, tpamb, cuf):
        if _t(ide, N + "modal") != "1":
            raise Rejection(581)
        modal = inf.find(N + "infModal")
        if modal.get("versaoModal") != "3.00":
            raise Rejection(579)
        rodo = [c for c in modal if isinstance(c.tag, str)][0]
        if rodo.tag != N + "rodo":
            raise Rejection(580, "rodo esperado em infModal")
        self.validate("rodo", rodo, code=580)

        emit = inf.find(N + "emit")
        cnpj = _t(emit, N + "CNPJ")
        cpf = _t(emit, N + "CPF")
        digest = self.signature_checks(root, inf, cnpj, cpf)
        self.check_environment(tpamb)
        if cnpj and not keys.cnpj_is_valid(cnpj):
            raise Rejection(207)

        key = inf.get("Id")[4:]
        if not keys.key_has_valid_digit(key):
            raise Rejection(236)
        dhemi_text = _t(ide, N + "dhEmi")
        composed = keys.compose_key(
            _t(ide, N + "cUF"), dhemi_text[2:4] + dhemi_text[5:7],
            cnpj or cpf.zfill(14), _t(ide, N + "mod"), _t(ide, N + "serie"),
            _t(ide, N + "nMDF"), _t(ide, N + "tpEmis"), _t(ide, N + "cMDF"))
        if key[:43] != composed or key[43] != _t(ide, N + "cDV"):
            raise Rejection(227)

        qr = root.findtext(N + "infMDFeSupl/" + N + "qrCodMDFe")
        if qr is not None:
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(qr.strip()).query)
            if query.get("chMDFe") != [key] or query.get("tpAmb") != [tpamb]:
                raise Rejection(464)

        now = self.now()
        dhemi = self.parse_dh(dhemi_text)
        if self.c.date_checks and dhemi is not None and dhemi > now + CLOCK_TOLERANCE:
            raise Rejection(212)

        with store.transaction(self.c.db) as con:
            old = con.execute("SELECT nprot, dhrecbto FROM manifests WHERE chave = ? AND tpamb = ?",
                              (key, tpamb)).fetchone()
            if old is not None:
                text = "%s [nProt:%s][dhAut:%s]" % (reason(DUPLICATE), old["nprot"], old["dhrecbto"])
                return Outcome(DUPLICATE, self.ret_mdfe(tpamb, cuf, DUPLICATE, text))
            # The number belongs to the issuer, model and series: another key cannot take it.
            other = con.execute(
                "SELECT chave, nprot FROM manifests WHERE tpamb = ? AND chave <> ?"
                " AND substr(chave, 7, 19) = ? AND substr(chave, 26, 9) = ?",
                (tpamb, key, key[6:25], key[25:34])).fetchone()
            if other is not None:
                text = "%s [chMDFe:%s][nProt:%s]" % (
                    reason(DUPLICATE_NUMBER), other["chave"], other["nprot"])
                return Outcome(DUPLICATE_NUMBER,
                               self.ret_mdfe(tpamb, cuf, DUPLICATE_NUMBER, text))
            row = {
                "chave": key, "tpamb": tpamb, "cuf": cuf,
                "emitente": cnpj or cpf.zfill(14), "dhemi": dhemi_text,
                "nprot": self.protocol(con, cuf), "dhrecbto": self.dh(now),
                "digval": digest, "cstat": AUTHORISED, "authorised_at": time.time(),
                "xml": etree.tostring(root, encoding="unicode"),
            }
            con.execute("INSERT INTO manifests (%s) VALUES (%s)"
                        % (", ".join(row), ", ".join("?" * len(row))), tuple(row.values()))
        prot = self.prot_mdfe(row)
        return Outcome(AUTHORISED, self.ret_mdfe(tpamb, cuf, AUTHORISED, reason(AUTHORISED), prot))

    # -- consultation ------------------------------------------------------------

    def consultation(self, request, ctx):
        cuf = self.header_cuf(request)
        tpamb = self.tpamb_or_default(None)
        try:
            self.transmitter_checks(ctx)
            self.header_checks(request)
            cons = self.single_child(request.dados, "consSitMDFe")
            tpamb = self.tpamb_or_default(_t(cons, N + "tpAmb"))
            self.validate("consSit", cons)
            self.check_environment(tpamb)
            key = _t(cons, N + "chMDFe")
            if key[:2] in keys.VALID_CUF:
                cuf = key[:2]
            if not keys.key_has_valid_digit(key):
                raise Rejection(236)
            con = store.connect(self.c.db)
            try:
                row = con.execute("SELECT * FROM manifests WHERE chave = ? AND tpamb = ?",
                                  (key, tpamb)).fetchone()
                events = con.execute("SELECT * FROM events WHERE chave = ? AND tpamb = ? ORDER BY id",
                                     (key, tpamb)).fetchall()
            finally:
                con.close()
            if row is None:
                raise Rejection(217)
            cstat = row["cstat"]
            el = self.ret_cons_sit(tpamb, cstat, reason(cstat), cuf, row, events)
            return Outcome(cstat, el, self.header_cuf(request))
        except Rejection as r:
            return Outcome(r.code, self.ret_cons_sit(tpamb, r.code, r.text, cuf),
                           self.header_cuf(request))

    # -- events -------------------------------------------------------------------

    def event(self, request, ctx):
        header_cuf = self.header_cuf(request)
        tpamb = self.tpamb_or_default(None)
        corgao = header_cuf
        try:
            self.transmitter_checks(ctx)
            self.header_checks(request)
            ev = standalone(self.single_child(request.dados, "eventoMDFe"))
            inf = ev.find(N + "infEvento")
            if inf is not None:
                tpamb = self.tpamb_or_default(_t(inf, N + "tpAmb"))
                if _t(inf, N + "cOrgao") in VALID_ORGAO:
                    corgao = _t(inf, N + "cOrgao")
            if ev.tag != N + "eventoMDFe":
                raise Rejection(215, "eventoMDFe esperado")
            self.validate("evento", ev)
            out = self._register(ev, inf, tpamb, corgao)
            out.header_cuf = header_cuf
            return out
        except Rejection as r:
            return Outcome(r.code, self.ret_evento(tpamb, corgao, r.code, r.text), header_cuf)

    def _register(self, ev, inf, tpamb, corgao):
        tp = _t(inf, N + "tpEvento")
        if tp not in EVENT_DETAIL:
            raise Rejection(629)
        det_name, det_schema = EVENT_DETAIL[tp]
        det = [c for c in inf.find(N + "detEvento") if isinstance(c.tag, str)][0]
        if det.tag != N + det_name:
            raise Rejection(215, "%s esperado em detEvento" % det_name)
        self.validate(det_schema, det)

        key = _t(inf, N + "chMDFe")
        seq = int(_t(inf, N + "nSeqEvento"))
        if inf.get("Id") != "ID%s%s%02d" % (tp, key, seq):
            raise Rejection(628)
        cnpj = _t(inf, N + "CNPJ")
        cpf = _t(inf, N + "CPF")
        self.signature_checks(ev, inf, cnpj, cpf)
        self.check_environment(tpamb)
        if _t(inf, N + "cOrgao") != key[:2]:
            raise Rejection(250)
        if not keys.key_has_valid_digit(key):
            raise Rejection(236)
        if seq > MAX_EVENT_SEQUENCE:
            raise Rejection(636)
        now = self.now()
        dhevento = self.parse_dh(_t(inf, N + "dhEvento"))
        if self.c.date_checks and dhevento is not None and dhevento > now + CLOCK_TOLERANCE:
            raise Rejection(635)
        nprot = _t(det, N + "nProt")

        with store.transaction(self.c.db) as con:
            row = con.execute("SELECT * FROM manifests WHERE chave = ? AND tpamb = ?",
                              (key, tpamb)).fetchone()
            if row is None:
                raise Rejection(217)
            if (cnpj or cpf.zfill(14)) != row["emitente"]:
                raise Rejection(632)
            if con.execute("SELECT 1 FROM events WHERE chave = ? AND tpamb = ? AND tpevento = ?"
                           " AND nseq = ?", (key, tpamb, tp, seq)).fetchone():
                raise Rejection(631)
            if row["cstat"] == CANCELLED:
                raise Rejection(218)
            if row["cstat"] == CLOSED:
                raise Rejection(609)
            if det.find(N + "nProt") is not None and nprot != row["nprot"]:
                raise Rejection(222)
            dhemi = self.parse_dh(row["dhemi"])
            if self.c.date_checks and dhevento and dhemi and dhevento < dhemi:
                raise Rejection(634)
            if tp == CANCEL and time.time() - row["authorised_at"] > CANCEL_WINDOW:
                raise Rejection(220)
            if tp == ADD_DRIVER:
                self._check_new_driver(con, row, det, key, tpamb)
            if tp == CLOSE:
                cmun = _t(det, N + "cMun")
                if cmun != "9999999" and cmun[:2] != _t(det, N + "cUF"):
                    raise Rejection(614)
            reg = {
                "chMDFe": key, "tpEvento": tp, "xEvento": EVENT_NAMES[tp],
                "nSeqEvento": str(seq), "dhRegEvento": self.dh(now),
                "nProt": self.protocol(con, key[:2]),
            }
            ret = self.ret_evento(tpamb, corgao, EVENT_REGISTERED,
                                  reason(EVENT_REGISTERED), reg)
            con.execute(
                "INSERT INTO events (chave, tpamb, tpevento, nseq, nprot, dhregevento, evento_xml, ret_xml)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                (key, tpamb, tp, seq, reg["nProt"], reg["dhRegEvento"],
                 etree.tostring(ev, encoding="unicode"),
                 etree.tostring(ret, encoding="unicode")))
            if tp in FINAL_STATE:
                con.execute("UPDATE manifests SET cstat = ? WHERE chave = ? AND tpamb = ?",
                            (FINAL_STATE[tp], key, tpamb))
        return Outcome(EVENT_REGISTERED, ret)


    def _check_new_driver(self, con, row, det, key, tpamb):
        """A driver already on the manifest, by its own list or an earlier inclusion, is
        refused."""
        cpf = _t(det, N + "condutor/" + N + "CPF")
        manifest = etree.fromstring(row["xml"].encode("utf-8"), parser())
        known = {(c.text or "").strip() for c in manifest.iter(N + "CPF")
                 if c.getparent().tag == N + "condutor"}
        for ev in con.execute("SELECT evento_xml FROM events WHERE chave = ? AND tpamb = ?"
                              " AND tpevento = ?", (key, tpamb, ADD_DRIVER)):
            included = etree.fromstring(ev["evento_xml"].encode("utf-8"), parser())
            known |= {(c.text or "").strip() for c in included.iter(N + "CPF")
                      if c.getparent().tag == N + "condutor"}
        if cpf in known:
            raise Rejection(DRIVER_PRESENT, "CPF %s" % cpf)

    # -- manifests not closed ----------------------------------------------------

    def ret_nonclosed(self, tpamb, cstat, xmotivo, cuf, rows=()):
        el = etree.Element(N + "retConsMDFeNaoEnc", nsmap={None: MDFE}, versao="3.00")
        _sub(el, "tpAmb", tpamb)
        _sub(el, "verAplic", self.c.ver_aplic)
        _sub(el, "cStat", cstat)
        _sub(el, "xMotivo", motivo(xmotivo))
        _sub(el, "cUF", cuf)
        for row in rows:
            inf = _sub(el, "infMDFe")
            _sub(inf, "chMDFe", row["chave"])
            _sub(inf, "nProt", row["nprot"])
        return el

    def nonclosed(self, request, ctx):
        cuf = self.header_cuf(request)
        tpamb = self.tpamb_or_default(None)
        try:
            self.transmitter_checks(ctx)
            self.header_checks(request)
            cons = self.single_child(request.dados, "consMDFeNaoEnc")
            tpamb = self.tpamb_or_default(_t(cons, N + "tpAmb"))
            self.validate("consNaoEnc", cons)
            self.check_environment(tpamb)
            issuer = _t(cons, N + "CNPJ") or _t(cons, N + "CPF").zfill(14)
            con = store.connect(self.c.db)
            try:
                rows = con.execute("SELECT chave, nprot FROM manifests WHERE emitente = ?"
                                   " AND tpamb = ? AND cstat = ? ORDER BY rowid",
                                   (issuer, tpamb, AUTHORISED)).fetchall()
            finally:
                con.close()
            cstat = NONCLOSED_FOUND if rows else NONCLOSED_NONE
            return Outcome(cstat, self.ret_nonclosed(tpamb, cstat, reason(cstat), cuf, rows), cuf)
        except Rejection as r:
            return Outcome(r.code, self.ret_nonclosed(tpamb, r.code, r.text, cuf), cuf)


def log_exception():
    traceback.print_exc(file=sys.stderr)
