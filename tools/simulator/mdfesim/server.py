"""HTTPS with client authentication, routing, misbehaviour and the call log."""

import http.server
import itertools
import re
import socket
import socketserver
import ssl
import struct
import sys
import threading
import urllib.parse

from cryptography import x509

from . import soap, store
from .services import Context, log_exception

HANDSHAKE_TIMEOUT = 10
IO_TIMEOUT = 120
MAX_BODY = 10 * 1024 * 1024
DEFAULT_DELAY = 90.0

# Modes that replace the answer outright; by default the request is not
# carried out, but a half-broken authoriser often does the work and loses only
# the answer, hence the rule's `process` flag. The other modes always do the
# work (stop never does).
REPLACING = ("drop", "fault", "html")

# SOAP 1.2 only, as the authoriser's services are configured; SOAP 1.1's
# text/xml gets ASP.NET's version-mismatch answer.
SOAP12_CONTENT_TYPE = "application/soap+xml"
SOAP11_CONTENT_TYPE = "text/xml"


DEFAULT_NESTING = 80000


def hostile(mode, payload, rule):
    """The service's answer made hostile, the request carried out: a DOCTYPE
    before the envelope; `code` (default 80,000) elements nested at the start
    of the body; or an edit of the answer, `text` being PATTERN=>REPLACEMENT
    (a Python regular expression over the answer, every match replaced) and
    `code`, when given, how many times the replacement is repeated."""
    if mode == "doctype":
        end = payload.find(b"?>") + 2
        return payload[:end] + b'<!DOCTYPE soap:Envelope [<!ENTITY x "x">]>' + payload[end:]
    if mode == "nested":
        levels = rule["code"] or DEFAULT_NESTING
        start = payload.find(b"<soap:Body>") + len(b"<soap:Body>")
        return payload[:start] + b"<a>" * levels + b"</a>" * levels + payload[start:]
    pattern, _, replacement = (rule["text"] or "").partition("=>")
    replacement = replacement * (rule["code"] or 1)
    text = re.sub(pattern, lambda m: replacement, payload.decode("utf-8"))
    return text.encode("utf-8")


class TLSServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    # A client that keeps its connection open would otherwise hold server_close()
    # for up to IO_TIMEOUT while it joins that connection's thread.
    block_on_close = False
    allow_reuse_address = True

    def __init__(self, address, ssl_context, simulator, db, quiet=False, family=socket.AF_INET):
        self.address_family = family
        self.ssl_context = ssl_context
        self.simulator = simulator
        self.db = db
        self.quiet = quiet
        self.stopping = threading.Event()
        self.connections = itertools.count(1)
        super().__init__(address, Handler)

    def finish_request(self, request, client_address):
        # The handshake runs in the request's own thread so that a client
        # that stalls there cannot hold up the others.
        request.settimeout(HANDSHAKE_TIMEOUT)
        try:
            tls = self.ssl_context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as e:
            self.note("TLS handshake with %s:%s failed: %s" % (client_address[0], client_address[1], e))
            request.close()
            return
        try:
            tls.settimeout(IO_TIMEOUT)
            tls.connection_number = next(self.connections)
            self.RequestHandlerClass(tls, client_address, self)
        except (OSError, ssl.SSLError) as e:
            self.note("connection from %s:%s ended: %s" % (client_address[0], client_address[1], e))
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def note(self, text):
        if not self.quiet:
            sys.stderr.write(text + "\n")
            sys.stderr.flush()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "MDFeSimulator/1.0"
    sys_version = ""

    def log_message(self, fmt, *args):
        self.server.note("%s %s" % (self.address_string(), fmt % args))

    # -- plumbing ------------------------------------------------------

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            chunks, total = [], 0
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                total += size
                if total > MAX_BODY:
                    return None
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        if length > MAX_BODY:
            return None
        return self.rfile.read(length)

    def send(self, status, body, content_type):
        self.answer = (status, body)
        # Logged before the answer leaves, so that a test reading the log
        # right after its answer finds the call there.
        self.log_call()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def send_fault(self, text, code="soap:Receiver"):
        self.send(500, soap.fault(text, code), "application/soap+xml; charset=utf-8")

    def send_html(self, status, title, text):
        self.send(status, soap.html_page(title, text), "text/html; charset=utf-8")

    def drop(self):
        # RST instead of a TLS close_notify: the client sees the connection
        # vanish, as when a proxy or the far end gives up.
        self.close_connection = True
        try:
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass

    def client_cert(self):
        der = self.connection.getpeercert(binary_form=True)
        return x509.load_der_x509_certificate(der) if der else None

    # -- HTTP methods ------------------------------------------------------

    def do_GET(self):
        self.logged = True  # only POSTs are calls
        service = soap.BY_PATH.get(urllib.parse.urlsplit(self.path).path.lower())
        if service is None:
            self.send_html(404, "404 - Não encontrado", "Recurso não encontrado.")
        else:
            self.send_html(200, service.ws, "Serviço %s, operação %s (SOAP 1.2, POST)."
                           % (service.ws, service.operation))

    def do_POST(self):
        self.answer = None
        self.mode = None
        self.cstat = None
        self.logged = False
        self.body = b""
        self.service = service = soap.BY_PATH.get(urllib.parse.urlsplit(self.path).path.lower())
        try:
            self.body = body = self.read_body()
            if body is None:
                self.close_connection = True
                self.send_html(413, "413 - Requisição muito grande", "Requisição muito grande.")
            elif service is None:
                self.send_html(404, "404 - Não encontrado", "Recurso não encontrado.")
            else:
                self.call(service, body)
        except (OSError, ssl.SSLError) as e:
            self.server.note("%s: %s" % (self.path, e))
            self.close_connection = True
        except Exception:
            log_exception()
            self.close_connection = True
        finally:
            self.log_call()

    def log_call(self):
        if self.logged:
            return
        self.logged = True
        service, body = self.service, self.body
        status, response = self.answer or (None, None)
        try:
            store.log_call(
                self.server.db, service=service.name if service else None, path=self.path,
                soap_action=self.headers.get("SOAPAction"),
                content_type=self.headers.get("Content-Type"),
                client_subject=self.subject, misbehaviour=self.mode,
                http_status=status, cstat=self.cstat, request=body, response=response,
                connection=getattr(self.connection, "connection_number", None))
        except Exception:
            log_exception()

    # -- one call ----------------------------------------------------------------

    def call(self, service, body):
        sim = self.server.simulator
        cert = self.client_cert()
        self.subject = cert.subject.rfc4514_string() if cert else None
        rule = store.take_rule(self.server.db, service.name)
        mode = rule["mode"] if rule else None
        self.mode = mode
        process = bool(rule["process"]) if mode in REPLACING and rule["process"] is not None else False

        if mode in REPLACING and not process:
            self.replace_answer(rule)
            return

        ctype = self.headers.get("Content-Type", "")
        media = ctype.split(";")[0].strip().lower()
        if media == SOAP11_CONTENT_TYPE:
            self.send(415, soap.version_mismatch_11(), "text/xml; charset=utf-8")
            return
        if media != SOAP12_CONTENT_TYPE:
            self.send(415, ("Tipo de conteúdo não suportado: %s" % ctype).encode("utf-8"),
                      "text/plain; charset=utf-8")
            return
        action = self.requested_action(ctype)
        if action is not None and action != service.action:
            self.send_fault("Server did not recognize the value of HTTP Header SOAPAction: %s." % action,
                            "soap:Sender")
            return
        try:
            request = soap.parse_request(service, body)
        except soap.SoapFault as f:
            self.send_fault(f.text, f.code)
            return

        if mode == "stop":
            outcome = sim.stop(request, rule["code"] or 108, rule["text"])
        else:
            outcome = sim.handle(request, Context(cert))
        self.cstat = outcome.cstat

        if mode in REPLACING:
            self.replace_answer(rule)
            return
        if mode == "delay":
            if self.server.stopping.wait(rule["seconds"] if rule["seconds"] is not None else DEFAULT_DELAY):
                self.drop()
                return
        variant = mode if mode in soap.VARIANTS else "normal"
        payload = soap.answer(service, outcome.xml(), outcome.header_cuf, variant)
        if mode == "empty":
            payload = b""
        elif mode in ("doctype", "nested", "edit"):
            payload = hostile(mode, payload, rule)
        elif mode == "strip":
            # A reason without some of its bracketed values, as an older release wrote it.
            for name in (rule["text"] or "dhAut").split(","):
                payload = re.sub(rb"\[" + re.escape(name.strip().encode()) + rb":[^\]]*\]", b"", payload)
            payload = re.sub(rb" +(</xMotivo>|&lt;/xMotivo&gt;)", rb"\1", payload)
        elif mode == "truncate":
            # Cut right after the protocol number, as a connection lost mid-answer leaves it.
            end = payload.find(b"</nProt>")
            payload = payload[:end + len(b"</nProt>")] if end >= 0 else payload[:len(payload) // 2]
        self.send(200, payload, "application/soap+xml; charset=utf-8")
        if mode == "close":
            # Kept-alive by the answer's headers, then closed all the same, as a server does
            # when its idle time-out ends a kept connection.
            self.close_connection = True

    def requested_action(self, ctype):
        # SOAP 1.2 carries the action in the content type; a SOAPAction header
        # is taken only when that parameter is missing.
        for param in ctype.split(";")[1:]:
            name, _, value = param.partition("=")
            if name.strip().lower() == "action":
                return value.strip().strip('"')
        header = self.headers.get("SOAPAction")
        if header is not None:
            return header.strip().strip('"')
        return None

    def replace_answer(self, rule):
        """The answer of a mode that replaces the service's own."""
        mode = rule["mode"]
        if mode == "drop":
            self.drop()
        elif mode == "fault":
            self.send_fault(rule["text"] or "Server was unable to process request. ---> Erro interno simulado.")
        else:
            self.send_html(rule["code"] or 200, "Serviço indisponível",
                           rule["text"] or "O serviço está temporariamente indisponível.")

    subject = None
    answer = None
    mode = None
    cstat = None
    body = b""
    service = None
    logged = False
