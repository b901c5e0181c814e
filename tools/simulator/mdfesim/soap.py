"""SOAP 1.2 frame: reading the client's envelope and writing the answers."""

from xml.sax.saxutils import escape

from lxml import etree

SOAP12 = "http://www.w3.org/2003/05/soap-envelope"
SOAP11 = "http://schemas.xmlsoap.org/soap/envelope/"
MDFE = "http://www.portalfiscal.inf.br/mdfe"
WSDL = MDFE + "/wsdl/"


class Service:
    def __init__(self, name, ws, operation, header):
        self.name = name            # short name used by simctl and the log
        self.ws = ws                # service name in the address and namespace
        self.operation = operation
        self.result = operation + "Result"
        self.header = header        # whether mdfeCabecMsg is required
        self.path = "/ws/%s/%s.asmx" % (ws, ws)
        self.namespace = WSDL + ws
        self.action = self.namespace + "/" + operation


SERVICES = [
    Service("status", "MDFeStatusServico", "mdfeStatusServicoMDF", True),
    Service("reception", "MDFeRecepcaoSinc", "mdfeRecepcao", False),
    Service("consultation", "MDFeConsulta", "mdfeConsultaMDF", True),
    Service("event", "MDFeRecepcaoEvento", "mdfeRecepcaoEvento", True),
    Service("nonclosed", "MDFeConsNaoEnc", "mdfeConsNaoEnc", True),
]
BY_PATH = {s.path.lower(): s for s in SERVICES}
BY_NAME = {s.name: s for s in SERVICES}


class SoapFault(Exception):
    """The request could not be taken as a call: HTTP 500 with a fault."""

    def __init__(self, text, code="soap:Sender"):
        super().__init__(text)
        self.text = text
        self.code = code


class Request:
    def __init__(self, service, header, dados):
        self.service = service
        self.header = header    # {'cUF': ..., 'versaoDados': ...} or None
        self.dados = dados      # the mdfeDadosMsg element


def parser():
    # No DTDs, no entities, no network: what arrives is data, not instructions.
    return etree.XMLParser(resolve_entities=False, no_network=True,
                           load_dtd=False, huge_tree=False)


def parse_request(service, body):
    try:
        root = etree.fromstring(body, parser())
    except etree.XMLSyntaxError as e:
        raise SoapFault("XML mal formado: %s" % e)
    if root.getroottree().docinfo.doctype:
        raise SoapFault("DTD não permitida")
    if root.tag == "{%s}Envelope" % SOAP11:
        raise SoapFault("Envelope SOAP 1.1; este serviço usa SOAP 1.2",
                        code="soap:VersionMismatch")
    if root.tag != "{%s}Envelope" % SOAP12:
        raise SoapFault("Elemento raiz não é soap12:Envelope",
                        code="soap:VersionMismatch")
    body_el = root.find("{%s}Body" % SOAP12)
    if body_el is None:
        raise SoapFault("soap12:Body ausente")
    children = [c for c in body_el if isinstance(c.tag, str)]
    if len(children) != 1 or children[0].tag != "{%s}mdfeDadosMsg" % service.namespace:
        raise SoapFault("Elemento mdfeDadosMsg do namespace %s esperado no soap12:Body"
                        % service.namespace)
    header = None
    cabec = root.find("{%s}Header/{%s}mdfeCabecMsg" % (SOAP12, service.namespace))
    if cabec is not None:
        header = {
            "cUF": (cabec.findtext("{%s}cUF" % service.namespace) or "").strip(),
            "versaoDados": (cabec.findtext("{%s}versaoDados" % service.namespace) or "").strip(),
        }
    return Request(service, header, children[0])


def _envelope_start(prefix):
    # The declarations and their order are those of the national authoriser's answers.
    return ('<?xml version="1.0" encoding="utf-8"?>'
            '<%s:Envelope xmlns:%s="%s" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
            'xmlns:xsd="http://www.w3.org/2001/XMLSchema">' % (prefix, prefix, SOAP12))


VARIANTS = ("normal", "ns1", "noresult", "soap12", "escaped")


def answer(service, inner, cuf=None, variant="normal"):
    """The answer envelope; `inner` is the serialised ret* element.

    variant: "normal" (the authoriser's own shape: prefix soap, header echoing
    mdfeCabecMsg, result element without prefix in the service's namespace),
    "ns1" (result element with the ns1: prefix), "noresult" (a well-formed
    envelope whose body lacks the result element), "soap12" (the envelope's
    prefix is soap12) or "escaped" (the ret* element as escaped text inside
    the result element).
    """
    if variant not in VARIANTS:
        raise ValueError("unknown answer variant %r" % variant)
    env = "soap12" if variant == "soap12" else "soap"
    parts = [_envelope_start(env)]
    if service.header and cuf:
        parts.append('<%s:Header><mdfeCabecMsg xmlns="%s"><cUF>%s</cUF>'
                     '<versaoDados>3.00</versaoDados></mdfeCabecMsg></%s:Header>'
                     % (env, service.namespace, escape(cuf), env))
    parts.append("<%s:Body>" % env)
    if variant == "ns1":
        parts.append('<ns1:%s xmlns:ns1="%s">%s</ns1:%s>'
                     % (service.result, service.namespace, inner, service.result))
    elif variant == "escaped":
        parts.append('<%s xmlns="%s">%s</%s>'
                     % (service.result, service.namespace, escape(inner), service.result))
    elif variant != "noresult":
        parts.append('<%s xmlns="%s">%s</%s>'
                     % (service.result, service.namespace, inner, service.result))
    parts.append("</%s:Body>" % env)
    parts.append("</%s:Envelope>" % env)
    return "".join(parts).encode("utf-8")


def fault(text, code="soap:Receiver"):
    return (_envelope_start("soap") +
            '<soap:Body><soap:Fault><soap:Code><soap:Value>%s</soap:Value></soap:Code>'
            '<soap:Reason><soap:Text xml:lang="pt-BR">%s</soap:Text></soap:Reason>'
            '</soap:Fault></soap:Body></soap:Envelope>' % (escape(code), escape(text))).encode("utf-8")


def version_mismatch_11():
    """What ASP.NET answers a SOAP 1.1 content type when only SOAP 1.2 is on:
    a SOAP 1.1 envelope with a VersionMismatch fault."""
    return ('<?xml version="1.0" encoding="utf-8"?>'
            '<soap:Envelope xmlns:soap="%s" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
            'xmlns:xsd="http://www.w3.org/2001/XMLSchema">'
            '<soap:Body><soap:Fault><faultcode>soap:VersionMismatch</faultcode>'
            '<faultstring>System.Web.Services.Protocols.SoapException: Possible SOAP version '
            'mismatch: Envelope namespace %s was unexpected. Expecting %s.</faultstring>'
            '<detail /></soap:Fault></soap:Body></soap:Envelope>'
            % (SOAP11, SOAP12, SOAP11)).encode("utf-8")


def html_page(title, text):
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head>"
            "<body><h1>%s</h1><p>%s</p></body></html>"
            % (escape(title), escape(title), escape(text))).encode("utf-8")


def standalone(element):
    """The payload as its own document, as its signer saw it.

    Inclusive C14N renders every namespace in scope, so declarations that
    only the envelope made (soap12, xsi, xsd) must not follow the payload;
    those the payload itself declares stay even when unused.
    """
    parent = element.getparent()
    inherited = parent.nsmap if parent is not None else {}
    own = [p for p, uri in element.nsmap.items()
           if p is not None and inherited.get(p) != uri]
    doc = etree.fromstring(etree.tostring(element), parser())
    etree.cleanup_namespaces(doc, keep_ns_prefixes=own)
    return doc
