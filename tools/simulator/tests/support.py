"""Shared pieces of the simulator's tests: certificates, signed documents,
the client's envelopes, a running server and a TLS client."""

import atexit
import base64
import datetime
import hashlib
import http.client
import os
import shutil
import signal
import ssl
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from lxml import etree

TESTS = os.path.dirname(os.path.abspath(__file__))
SIMDIR = os.path.dirname(TESTS)
sys.path.insert(0, SIMDIR)

import testpki  # noqa: E402
from mdfesim import keys  # noqa: E402
from mdfesim.schemas import SchemaSet  # noqa: E402
from mdfesim.soap import MDFE, SOAP12, WSDL  # noqa: E402
from simulator import DEFAULT_SCHEMAS  # noqa: E402

PYTHON = "/usr/bin/python3"
SCHEMAS = os.environ.get("MDFE_SCHEMAS", DEFAULT_SCHEMAS)
DS = "http://www.w3.org/2000/09/xmldsig#"

CNPJ = "11222333000181"          # the issuer of most tests (valid check digits)
OTHER_CNPJ = "44555666000181"    # another company (different root)
OTHER_BRANCH = "11222333000262"  # same root, other branch

_schemas = None


def schemas():
    global _schemas
    if _schemas is None:
        _schemas = SchemaSet(SCHEMAS)
    return _schemas


# --- certificates -------------------------------------------------------------

class PKI:
    """Made once per test run: openssl takes a moment per key."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="mdfesim-pki-")
        atexit.register(shutil.rmtree, self.dir, True)
        ca = testpki.CA(os.path.join(self.dir, "ca"))
        self.ca = ca.cert
        self.server = ca.issue("server", "/C=BR/O=Travio Testes/CN=localhost", kind="server")
        self.client = ca.issue("client", "/C=BR/O=ICP-Brasil/OU=Teste/CN=TRANSPORTADORA TESTE LTDA:%s" % CNPJ)
        self.serial_number = ca.issue("serialnumber",
                                      "/C=BR/O=ICP-Brasil/serialNumber=%s/CN=TRANSPORTADORA TESTE LTDA" % OTHER_BRANCH)
        self.other = ca.issue("other", "/C=BR/O=ICP-Brasil/CN=OUTRA EMPRESA SA:%s" % OTHER_CNPJ)
        self.no_cnpj = ca.issue("nocnpj", "/C=BR/O=ICP-Brasil/CN=SEM DOCUMENTO")
        self.expired = ca.issue("expired", "/C=BR/O=ICP-Brasil/CN=TRANSPORTADORA TESTE LTDA:%s" % CNPJ,
                                start="20200101000000Z", end="20210101000000Z")
        stranger = testpki.CA(os.path.join(self.dir, "stranger"), name="Unknown CA")
        self.foreign = stranger.issue("foreign", "/C=BR/O=ICP-Brasil/CN=TRANSPORTADORA TESTE LTDA:%s" % CNPJ)


_pki = None


def pki():
    global _pki
    if _pki is None:
        _pki = PKI()
    return _pki


# --- documents ----------------------------------------------------------------

def local_now(offset_hours=-3):
    tz = datetime.timezone(datetime.timedelta(hours=offset_hours))
    return datetime.datetime.now(tz).replace(microsecond=0)


def dh(moment):
    text = moment.strftime("%Y-%m-%dT%H:%M:%S%z")
    return text[:-2] + ":" + text[-2:]


_MANIFEST = (
    '<MDFe xmlns="http://www.portalfiscal.inf.br/mdfe">'
    '<infMDFe versao="3.00" Id="MDFe{key}">'
    '<ide><cUF>{cUF}</cUF><tpAmb>{tpAmb}</tpAmb><tpEmit>1</tpEmit><mod>58</mod>'
    '<serie>{serie}</serie><nMDF>{nMDF}</nMDF><cMDF>{cMDF}</cMDF><cDV>{cDV}</cDV>'
    '<modal>{modal}</modal><dhEmi>{dhEmi}</dhEmi><tpEmis>{tpEmis}</tpEmis><procEmi>0</procEmi>'
    '<verProc>Travio 1.0</verProc><UFIni>RS</UFIni><UFFim>SC</UFFim>'
    '<infMunCarrega><cMunCarrega>4314902</cMunCarrega><xMunCarrega>PORTO ALEGRE</xMunCarrega></infMunCarrega>'
    '</ide>'
    '<emit><CNPJ>{CNPJ}</CNPJ><IE>0960123456</IE><xNome>TRANSPORTADORA TESTE LTDA</xNome>'
    '<enderEmit><xLgr>RUA DOS ANDRADAS</xLgr><nro>100</nro><xBairro>CENTRO</xBairro>'
    '<cMun>4314902</cMun><xMun>PORTO ALEGRE</xMun><UF>RS</UF></enderEmit></emit>'
    '<infModal versaoModal="{versaoModal}">{rodo}</infModal>'
    '<infDoc><infMunDescarga><cMunDescarga>4205407</cMunDescarga><xMunDescarga>FLORIANOPOLIS</xMunDescarga>'
    '<infNFe><chNFe>43261211222333000181550010000001231000001236</chNFe></infNFe>'
    '</infMunDescarga></infDoc>'
    '<tot><qNFe>1</qNFe><vCarga>1500.00</vCarga><cUnid>01</cUnid><qCarga>320.0000</qCarga></tot>'
    '</infMDFe>'
    '<infMDFeSupl><qrCodMDFe>https://dfe-portal.example/mdfe/qrCode?chMDFe={qrKey}&amp;tpAmb={tpAmb}</qrCodMDFe></infMDFeSupl>'
    '</MDFe>')

RODO = ('<rodo><infANTT><RNTRC>12345678</RNTRC></infANTT>'
        '<veicTracao><placa>ABC1D23</placa><tara>6500</tara>'
        '<condutor><xNome>JOAO DA SILVA</xNome><CPF>12345678909</CPF></condutor>'
        '<tpRod>02</tpRod><tpCar>02</tpCar><UF>RS</UF></veicTracao></rodo>')

_counter = [int(time.time()) % 100000 * 1000]


def next_number():
    _counter[0] += 1
    return _counter[0] % 999999999 or 1


def manifest_fields(**over):
    now = local_now()
    f = {"cUF": "43", "tpAmb": "2", "serie": "1", "nMDF": str(next_number()),
         "cMDF": "%08d" % (next_number() % 100000000), "modal": "1",
         "dhEmi": dh(now - datetime.timedelta(minutes=1)), "tpEmis": "1",
         "CNPJ": CNPJ, "versaoModal": "3.00", "rodo": RODO}
    f.update({k: v for k, v in over.items() if k in f})
    yymm = f["dhEmi"][2:4] + f["dhEmi"][5:7]
    key = keys.full_key(f["cUF"], yymm, f["CNPJ"], 58, f["serie"], f["nMDF"], f["tpEmis"], f["cMDF"])
    f["key"] = over.get("key", key)
    f["cDV"] = over.get("cDV", f["key"][43])
    f["qrKey"] = over.get("qrKey", f["key"])
    return f


def manifest(**over):
    """An unsigned MDF-e (lxml root) and its access key."""
    f = manifest_fields(**over)
    return etree.fromstring(_MANIFEST.format(**f).encode()), f["key"]


def c14n(element):
    # A document of its own first: libxml2 mangles default namespaces when it
    # canonicalises a subtree in place.
    return etree.tostring(etree.fromstring(etree.tostring(element)), method="c14n")


def sign(root, signed, cert_key=None):
    """Enveloped signature as the layout asks: C14N 1.0, RSA-SHA1, SHA-1,
    reference to the signed element's Id, one X509Certificate; appended as
    the root's last child."""
    cert_path, key_path = cert_key or pki().client
    with open(key_path, "rb") as f:
        key = serialization.load_pem_private_key(f.read(), None)
    with open(cert_path, "rb") as f:
        cert = x509.load_pem_x509_certificate(f.read())
    q = lambda n: "{%s}%s" % (DS, n)  # noqa: E731
    sig = etree.Element(q("Signature"), nsmap={None: DS})
    si = etree.SubElement(sig, q("SignedInfo"))
    etree.SubElement(si, q("CanonicalizationMethod"), Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315")
    etree.SubElement(si, q("SignatureMethod"), Algorithm="http://www.w3.org/2000/09/xmldsig#rsa-sha1")
    ref = etree.SubElement(si, q("Reference"), URI="#" + signed.get("Id"))
    tr = etree.SubElement(ref, q("Transforms"))
    etree.SubElement(tr, q("Transform"), Algorithm="http://www.w3.org/2000/09/xmldsig#enveloped-signature")
    etree.SubElement(tr, q("Transform"), Algorithm="http://www.w3.org/TR/2001/REC-xml-c14n-20010315")
    etree.SubElement(ref, q("DigestMethod"), Algorithm="http://www.w3.org/2000/09/xmldsig#sha1")
    dv = etree.SubElement(ref, q("DigestValue"))
    sv = etree.SubElement(sig, q("SignatureValue"))
    xc = etree.SubElement(etree.SubElement(etree.SubElement(sig, q("KeyInfo")), q("X509Data")), q("X509Certificate"))
    # Enveloped: the digest is taken before the signature joins the tree,
    # and SignedInfo is canonicalised in place, with what is in scope there.
    dv.text = base64.b64encode(hashlib.sha1(c14n(signed)).digest()).decode()
    root.append(sig)
    sv.text = base64.b64encode(key.sign(c14n(si),
                                        padding.PKCS1v15(), hashes.SHA1())).decode()
    xc.text = base64.b64encode(cert.public_bytes(serialization.Encoding.DER)).decode()
    return root


def signed_manifest(cert_key=None, **over):
    root, key = manifest(**over)
    sign(root, root.find("{%s}infMDFe" % MDFE), cert_key)
    return root, key


def event(key, tp="110111", seq=1, nprot="", cnpj=CNPJ, corgao=None, tpamb="2",
          dhevento=None, detail=None, id_=None):
    corgao = corgao or key[:2]
    dhevento = dhevento or dh(local_now())
    if detail is None:
        if tp == "110111":
            detail = ('<evCancMDFe><descEvento>Cancelamento</descEvento><nProt>%s</nProt>'
                      '<xJust>Viagem cancelada pelo contratante &amp; embarcador</xJust></evCancMDFe>' % nprot)
        else:
            detail = ('<evEncMDFe><descEvento>Encerramento</descEvento><nProt>%s</nProt>'
                      '<dtEnc>%s</dtEnc><cUF>42</cUF><cMun>4205407</cMun></evEncMDFe>'
                      % (nprot, dhevento[:10]))
    author = "<CNPJ>%s</CNPJ>" % cnpj if len(cnpj) == 14 else "<CPF>%s</CPF>" % cnpj
    id_ = id_ or "ID%s%s%02d" % (tp, key, seq)
    text = ('<eventoMDFe xmlns="http://www.portalfiscal.inf.br/mdfe" versao="3.00">'
            '<infEvento Id="%s"><cOrgao>%s</cOrgao><tpAmb>%s</tpAmb>%s<chMDFe>%s</chMDFe>'
            '<dhEvento>%s</dhEvento><tpEvento>%s</tpEvento><nSeqEvento>%d</nSeqEvento>'
            '<detEvento versaoEvento="3.00">%s</detEvento></infEvento></eventoMDFe>'
            % (id_, corgao, tpamb, author, key, dhevento, tp, seq, detail))
    return etree.fromstring(text.encode())


def signed_event(key, cert_key=None, **kw):
    root = event(key, **kw)
    return sign(root, root.find("{%s}infEvento" % MDFE), cert_key)


def to_text(root):
    return etree.tostring(root, encoding="unicode")


def gzip_member(data):
    """One gzip member as the client writes it: no name, mtime 0, OS 0."""
    comp = zlib.compressobj(zlib.Z_DEFAULT_COMPRESSION, zlib.DEFLATED, -15, 9)
    body = comp.compress(data) + comp.flush()
    return (b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x00" + body +
            struct.pack("<II", zlib.crc32(data) & 0xFFFFFFFF, len(data) & 0xFFFFFFFF))


def packed(root_or_bytes):
    data = root_or_bytes if isinstance(root_or_bytes, bytes) else to_text(root_or_bytes).encode()
    return base64.b64encode(gzip_member(data)).decode()


# --- the client's envelopes -------------------------------------------------

ACTIONS = {
    "status": ("MDFeStatusServico", "mdfeStatusServicoMDF", "/ws/MDFeStatusServico/MDFeStatusServico.asmx"),
    "reception": ("MDFeRecepcaoSinc", "mdfeRecepcao", "/ws/MDFeRecepcaoSinc/MDFeRecepcaoSinc.asmx"),
    "consultation": ("MDFeConsulta", "mdfeConsultaMDF", "/ws/MDFeConsulta/MDFeConsulta.asmx"),
    "event": ("MDFeRecepcaoEvento", "mdfeRecepcaoEvento", "/ws/MDFeRecepcaoEvento/MDFeRecepcaoEvento.asmx"),
    "nonclosed": ("MDFeConsNaoEnc", "mdfeConsNaoEnc", "/ws/MDFeConsNaoEnc/MDFeConsNaoEnc.asmx"),
}
_START = ('<soap12:Envelope xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
          'xmlns:xsd="http://www.w3.org/2001/XMLSchema" '
          'xmlns:soap12="http://www.w3.org/2003/05/soap-envelope">')


def envelope(service, body, cuf="43"):
    """The envelope text exactly as Travio writes it (forms A, B and C)."""
    ns = WSDL + ACTIONS[service][0]
    decl = '<?xml version="1.0" encoding="utf-8"?>'
    if service in ("status", "consultation", "nonclosed"):
        parts = [decl, _START, "<soap12:Header>", '<mdfeCabecMsg xmlns="%s">' % ns,
                 "<cUF>%s</cUF>" % cuf, "<versaoDados>3.00</versaoDados>", "</mdfeCabecMsg>",
                 "</soap12:Header>", "<soap12:Body>", '<mdfeDadosMsg xmlns="%s">' % ns, body,
                 "</mdfeDadosMsg>", "</soap12:Body>", "</soap12:Envelope>"]
    elif service == "event":
        parts = [decl, _START, "  <soap12:Header>", '    <mdfeCabecMsg xmlns="%s">' % ns,
                 "      <cUF>%s</cUF>" % cuf, "      <versaoDados>3.00</versaoDados>",
                 "    </mdfeCabecMsg>", "  </soap12:Header>", "  <soap12:Body>",
                 '  <mdfeDadosMsg xmlns="%s">' % ns,
                 body.replace('<?xml version="1.0" encoding="UTF-8"?>', ""),
                 "</mdfeDadosMsg >", "  </soap12:Body>", "</soap12:Envelope>"]
    else:
        parts = [decl, _START, "<soap12:Body>", '<mdfeDadosMsg xmlns="%s">' % ns, body,
                 "</mdfeDadosMsg>", "</soap12:Body>", "</soap12:Envelope>"]
    text = "".join(parts)
    # The client passes the text through a line list: CR LF everywhere and at the end.
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    return ("\r\n".join(lines) + "\r\n").encode("utf-8")


def cons_stat(tpamb="2"):
    return ('<consStatServMDFe xmlns="http://www.portalfiscal.inf.br/mdfe" versao="3.00">'
            '<tpAmb>%s</tpAmb><xServ>STATUS</xServ></consStatServMDFe>' % tpamb)


def cons_nao_enc(document=CNPJ, tpamb="2"):
    tag = "CNPJ" if len(document) == 14 else "CPF"
    return ('<consMDFeNaoEnc xmlns="http://www.portalfiscal.inf.br/mdfe" versao="3.00">'
            '<tpAmb>%s</tpAmb><xServ>CONSULTAR NÃO ENCERRADOS</xServ><%s>%s</%s></consMDFeNaoEnc>'
            % (tpamb, tag, document, tag))


def cons_sit(key, tpamb="2"):
    return ('<consSitMDFe xmlns="http://www.portalfiscal.inf.br/mdfe" versao="3.00">'
            '<tpAmb>%s</tpAmb><xServ>CONSULTAR</xServ><chMDFe>%s</chMDFe></consSitMDFe>' % (tpamb, key))


# --- the server ---------------------------------------------------------------

class Server:
    """The simulator in a child process on a free loopback port."""

    def __init__(self, db=None, extra=(), cert_key=None):
        p = pki()
        self.dir = tempfile.mkdtemp(prefix="mdfesim-run-")
        self.db = db or os.path.join(self.dir, "state.sqlite")
        ready = os.path.join(self.dir, "ready")
        cert, key = cert_key or p.server
        self.stderr = open(os.path.join(self.dir, "stderr.log"), "w+")
        self.proc = subprocess.Popen(
            [PYTHON, os.path.join(SIMDIR, "simulator.py"), "--port", "0", "--ca", p.ca,
             "--cert", cert, "--key", key, "--db", self.db, "--schemas", SCHEMAS,
             "--ready-file", ready] + list(extra),
            stdout=subprocess.PIPE, stderr=self.stderr, text=True)
        deadline = time.time() + 20
        while not os.path.exists(ready):
            if self.proc.poll() is not None or time.time() > deadline:
                self.stop()
                raise RuntimeError("simulator did not start: %s" % self.log())
            time.sleep(0.05)
        with open(ready) as f:
            self.port = int(f.read())
        self.url = self.proc.stdout.readline().strip()

    def log(self):
        with open(self.stderr.name) as f:
            return f.read()

    def stop(self, timeout=10):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.stderr.close()
        return self.proc.returncode

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.dir, True)

    def simctl(self, *args):
        r = subprocess.run([PYTHON, os.path.join(SIMDIR, "simctl.py"), "--db", self.db] + list(args),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
        if r.returncode != 0:
            raise RuntimeError("simctl %s: %s" % (args, r.stderr))
        return r.stdout


def client_context(cert_key=None):
    p = pki()
    ctx = ssl.create_default_context(cafile=p.ca)
    if cert_key is not False:
        cert, key = cert_key or p.client
        ctx.load_cert_chain(cert, key)
    return ctx


class Response:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.body = body
        self.text = body.decode("utf-8")

    @property
    def content_type(self):
        return self.headers.get("Content-Type", "")


def post(server, service, body, cert_key=None, content_type=None, action=None, timeout=15,
         path=None):
    """POST as Travio does: SOAP 1.2 content type with the action parameter and
    the SOAPAction header. `action=False` sends no SOAPAction header; a given
    `content_type` is sent as it is."""
    ws, op, default_path = ACTIONS[service]
    soap_action = action or "%s%s/%s" % (WSDL, ws, op)
    if content_type is None:
        content_type = 'application/soap+xml; charset=utf-8; action="%s"' % soap_action
    conn = http.client.HTTPSConnection("127.0.0.1", server.port, timeout=timeout,
                                       context=client_context(cert_key))
    try:
        headers = {"Content-Type": content_type}
        if action is not False:
            headers["SOAPAction"] = '"%s"' % soap_action
        conn.request("POST", path or default_path, body=body, headers=headers)
        r = conn.getresponse()
        return Response(r.status, dict(r.getheaders()), r.read())
    finally:
        conn.close()


def call(server, service, payload, **kw):
    """Post a payload in the client's envelope."""
    return post(server, service, envelope(service, payload, kw.pop("cuf", "43")), **kw)


# --- answers --------------------------------------------------------------------

RESULTS = {"status": "mdfeStatusServicoMDFResult", "reception": "mdfeRecepcaoResult",
           "consultation": "mdfeConsultaMDFResult", "event": "mdfeRecepcaoEventoResult",
           "nonclosed": "mdfeConsNaoEncResult"}
RET = {"status": ("retConsStatServMDFe", "retConsStatServ"), "reception": ("retMDFe", "retMDFe"),
       "consultation": ("retConsSitMDFe", "retConsSit"), "event": ("retEventoMDFe", "retEvento"),
       "nonclosed": ("retConsMDFeNaoEnc", "retConsNaoEnc")}


def ret_element(service, response):
    """The ret* element of an answer, after checking the frame around it."""
    assert response.status == 200, (response.status, response.text)
    assert response.content_type == "application/soap+xml; charset=utf-8", response.content_type
    root = etree.fromstring(response.body)
    assert root.tag == "{%s}Envelope" % SOAP12, root.tag
    body = root.find("{%s}Body" % SOAP12)
    ns = WSDL + ACTIONS[service][0]
    result = body.find("{%s}%s" % (ns, RESULTS[service]))
    assert result is not None, response.text
    children = list(result)
    assert len(children) == 1, response.text
    ret = children[0]
    assert ret.tag == "{%s}%s" % (MDFE, RET[service][0]), ret.tag
    return ret


def field(el, path):
    return el.findtext("/".join("{%s}%s" % (MDFE, p) for p in path.split("/")))


def client_extract(text, key):
    """What Travio cuts out of an answer with its extraction key."""
    p = key if key in text else "ns1:" + key
    start = text.find(p) - 1
    close = text.find("/" + p)
    if text.find(p) < 0 or close < 0:
        return ""
    return text[start:close + len(p) + 2]


class SimTestCase(unittest.TestCase):
    """One simulator per test class, with its own database."""

    server_args = ()

    @classmethod
    def setUpClass(cls):
        cls.server = Server(extra=cls.server_args)

    @classmethod
    def tearDownClass(cls):
        cls.server.cleanup()

    def assertValid(self, schema, element):
        msg = schemas().validate(schema, element)
        self.assertIsNone(msg, "%s: %s\n%s" % (schema, msg, etree.tostring(element, encoding="unicode")))

    def answer(self, service, response):
        ret = ret_element(service, response)
        self.assertValid(RET[service][1], ret)
        return ret

    def authorise(self, cert_key=None, **over):
        return authorise(self.server, cert_key, **over)


def authorise(server, cert_key=None, **over):
    """Send a fresh signed manifest; (key, nProt, manifest) once authorised."""
    root, key = signed_manifest(cert_key, **over)
    ret = ret_element("reception", call(server, "reception", packed(root)))
    msg = schemas().validate("retMDFe", ret)
    assert msg is None, msg
    assert field(ret, "cStat") == "100", field(ret, "xMotivo")
    return key, field(ret, "protMDFe/infProt/nProt"), root
