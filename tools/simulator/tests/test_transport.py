"""TLS, HTTP and the SOAP frame, and the process's start and stop."""

import http.client
import os
import signal
import socket
import ssl
import subprocess
import time
import unittest

from lxml import etree

import support
from mdfesim.soap import SOAP11, SOAP12, WSDL

FAULT = "{%s}Fault" % SOAP12


class Tls(support.SimTestCase):
    def test_client_without_certificate_is_refused(self):
        with self.assertRaises((ssl.SSLError, ConnectionError, http.client.HTTPException, OSError)):
            support.call(self.server, "status", support.cons_stat(), cert_key=False)

    def test_client_certificate_from_another_ca_is_refused(self):
        with self.assertRaises((ssl.SSLError, ConnectionError, http.client.HTTPException, OSError)):
            support.call(self.server, "status", support.cons_stat(), cert_key=support.pki().foreign)

    def test_server_certificate_checks_out_for_127_0_0_1(self):
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=10) as raw:
            with support.client_context().wrap_socket(raw, server_hostname="127.0.0.1") as tls:
                self.assertIn(tls.version(), ("TLSv1.2", "TLSv1.3"))

    def test_transmitter_certificate_without_cnpj_gets_282_from_every_service(self):
        key = support.signed_manifest()[1]
        payloads = {"status": support.cons_stat(), "consultation": support.cons_sit(key),
                    "reception": support.packed(support.signed_manifest()[0]),
                    "event": support.to_text(support.signed_event(key, nprot="943260000000001"))}
        for service, payload in payloads.items():
            with self.subTest(service):
                r = support.call(self.server, service, payload, cert_key=support.pki().no_cnpj)
                ret = self.answer(service, r)
                self.assertEqual(ret.findtext(".//{*}cStat"), "282")


class HttpAndSoap(support.SimTestCase):
    def test_the_four_paths_and_their_result_elements(self):
        key = self.authorise()[0]
        payloads = {"status": support.cons_stat(), "consultation": support.cons_sit(key),
                    "reception": support.packed(support.signed_manifest()[0]),
                    "event": support.to_text(support.signed_event(key, nprot="0" * 15))}
        for service, payload in payloads.items():
            with self.subTest(service):
                r = support.call(self.server, service, payload)
                self.answer(service, r)  # checks frame, result element and schema
                self.assertTrue(r.body.startswith(b'<?xml version="1.0" encoding="utf-8"?>'))

    def test_default_answer_has_the_authorisers_shape(self):
        r = support.call(self.server, "status", support.cons_stat(), cuf="43")
        ns = WSDL + "MDFeStatusServico"
        self.assertTrue(r.text.startswith(
            '<?xml version="1.0" encoding="utf-8"?>'
            '<soap:Envelope xmlns:soap="http://www.w3.org/2003/05/soap-envelope" '
            'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
            'xmlns:xsd="http://www.w3.org/2001/XMLSchema">'
            '<soap:Header><mdfeCabecMsg xmlns="%s"><cUF>43</cUF>'
            '<versaoDados>3.00</versaoDados></mdfeCabecMsg></soap:Header>'
            '<soap:Body><mdfeStatusServicoMDFResult xmlns="%s">'
            '<retConsStatServMDFe xmlns="http://www.portalfiscal.inf.br/mdfe" versao="3.00">'
            % (ns, ns)), r.text[:600])
        self.assertTrue(r.text.endswith(
            "</retConsStatServMDFe></mdfeStatusServicoMDFResult></soap:Body></soap:Envelope>"))

    def test_soap12_content_type_with_the_action_in_either_place(self):
        ws, op, _ = support.ACTIONS["status"]
        action = "%s%s/%s" % (WSDL, ws, op)
        cases = [
            ("action parameter only", 'application/soap+xml; charset=utf-8; action="%s"' % action, False),
            ("SOAPAction header only", "application/soap+xml; charset=utf-8", None),
            ("neither", "application/soap+xml", False),
            ("parameter wins over the header", 'application/soap+xml; action="%s"' % action,
             WSDL + "MDFeConsulta/mdfeConsultaMDF"),
        ]
        for name, ctype, header in cases:
            with self.subTest(name):
                r = support.call(self.server, "status", support.cons_stat(), content_type=ctype,
                                 action=header)
                self.assertEqual(self.answer("status", r).findtext("{*}cStat"), "107")

    def test_wrong_action_in_the_content_type_gets_a_fault(self):
        ctype = 'application/soap+xml; charset=utf-8; action="%sMDFeConsulta/mdfeConsultaMDF"' % WSDL
        r = support.call(self.server, "status", support.cons_stat(), content_type=ctype)
        self.assertEqual(r.status, 500)
        self.assertIsNotNone(etree.fromstring(r.body).find(".//" + FAULT))

    def test_soap11_content_type_gets_415_with_a_version_mismatch_fault(self):
        for ctype in ('text/xml; charset="utf-8"', "text/xml"):
            with self.subTest(ctype):
                r = support.call(self.server, "status", support.cons_stat(), content_type=ctype)
                self.assertEqual((r.status, r.content_type), (415, "text/xml; charset=utf-8"))
                root = etree.fromstring(r.body)
                self.assertEqual(root.tag, "{%s}Envelope" % SOAP11)
                self.assertEqual(root.findtext(".//faultcode"), "soap:VersionMismatch")
                self.assertIn("Possible SOAP version mismatch", root.findtext(".//faultstring"))
                last = self.server.simctl("calls", "--limit", "1").split("\t")
                self.assertEqual((last[3], last[4]), ("415", "-"))  # not carried out

    def test_what_the_client_cuts_out_of_each_answer(self):
        key, nprot, _ = self.authorise()
        ev = support.signed_event(key, nprot=nprot)
        self.answer("event", support.call(self.server, "event", support.to_text(ev)))
        cases = [
            ("status", support.cons_stat(), "mdfeStatusServicoMDF", "<mdfeStatusServicoMDFResult"),
            ("reception", support.packed(support.signed_manifest()[0]), "mdfeRecepcaoResult",
             "<mdfeRecepcaoResult"),
            ("consultation", support.cons_sit(key), "retConsSitMDFe", "<retConsSitMDFe"),
            ("event", support.to_text(support.signed_event(key, nprot=nprot, seq=2)),
             "mdfeRecepcaoEventoResult", "<mdfeRecepcaoEventoResult"),
        ]
        for service, payload, k, start in cases:
            with self.subTest(service):
                text = support.call(self.server, service, payload).text
                cut = support.client_extract(text, k)
                self.assertTrue(cut.startswith(start), cut[:80])
                self.assertIn("<cStat>", cut)
                if service == "consultation":
                    # the whole element, parseable on its own
                    self.assertEqual(etree.fromstring(cut.encode()).findtext("{*}cStat"), "101")

    def test_frame_errors_answer_a_soap_fault(self):
        body = support.envelope("status", support.cons_stat())
        soap11 = body.replace(SOAP12.encode(), b"http://schemas.xmlsoap.org/soap/envelope/")
        wrong_ns = body.replace(b"wsdl/MDFeStatusServico", b"wsdl/MDFeConsulta")
        cases = [
            ("malformed", body[:-40], None),
            ("SOAP 1.1 envelope", soap11, None),
            ("mdfeDadosMsg of another service", wrong_ns, None),
            ("another service's action", body, "%sMDFeConsulta/mdfeConsultaMDF" % WSDL),
            ("DTD", b'<?xml version="1.0"?><!DOCTYPE x [<!ENTITY e "1">]>' + body[38:], None),
        ]
        for name, data, action in cases:
            with self.subTest(name):
                r = support.post(self.server, "status", data, action=action)
                self.assertEqual(r.status, 500)
                self.assertEqual(r.content_type, "application/soap+xml; charset=utf-8")
                self.assertIsNotNone(etree.fromstring(r.body).find(".//" + FAULT))
                self.assertNotIn("mdfeStatusServicoMDF", r.text)

    def test_unknown_path_unsupported_type_and_get(self):
        r = support.post(self.server, "status", support.envelope("status", support.cons_stat()),
                         path="/ws/MDFeInexistente/MDFeInexistente.asmx")
        self.assertEqual((r.status, r.content_type.split(";")[0]), (404, "text/html"))
        r = support.post(self.server, "status", support.envelope("status", support.cons_stat()),
                         content_type="application/json")
        self.assertEqual(r.status, 415)
        conn = http.client.HTTPSConnection("127.0.0.1", self.server.port, timeout=10,
                                           context=support.client_context())
        conn.request("GET", "/ws/MDFeConsulta/MDFeConsulta.asmx")
        r = conn.getresponse()
        self.assertEqual(r.status, 200)
        self.assertIn("mdfeConsultaMDF", r.read().decode())
        conn.close()

    def test_two_calls_on_one_connection(self):
        conn = http.client.HTTPSConnection("127.0.0.1", self.server.port, timeout=10,
                                           context=support.client_context())
        try:
            for _ in range(2):
                conn.request("POST", support.ACTIONS["status"][2],
                             body=support.envelope("status", support.cons_stat()),
                             headers={"Content-Type": "application/soap+xml; charset=utf-8"})
                r = conn.getresponse()
                self.assertEqual(r.status, 200)
                r.read()
        finally:
            conn.close()

    def test_calls_name_their_connection_and_close_ends_a_kept_one(self):
        # Two calls kept alive share a connection number; after a "close" answer the
        # server has ended the connection and the next call gets a new number.
        self.server.simctl("misbehave", "--service", "status", "--mode", "close")
        conn = http.client.HTTPSConnection("127.0.0.1", self.server.port, timeout=10,
                                           context=support.client_context())
        try:
            conn.request("POST", support.ACTIONS["status"][2],
                         body=support.envelope("status", support.cons_stat()),
                         headers={"Content-Type": "application/soap+xml; charset=utf-8"})
            r = conn.getresponse()
            self.assertIsNone(r.getheader("Connection"))
            self.assertIn(b"<cStat>107</cStat>", r.read())
            self.assertEqual(conn.sock.recv(1), b"")  # closed by the server
        finally:
            conn.close()
        for _ in range(2):
            support.call(self.server, "status", support.cons_stat())
        conn = http.client.HTTPSConnection("127.0.0.1", self.server.port, timeout=10,
                                           context=support.client_context())
        try:
            for _ in range(2):
                conn.request("POST", support.ACTIONS["status"][2],
                             body=support.envelope("status", support.cons_stat()),
                             headers={"Content-Type": "application/soap+xml; charset=utf-8"})
                conn.getresponse().read()
        finally:
            conn.close()
        lines = self.server.simctl("calls", "--service", "status", "--limit", "5").splitlines()
        numbers = [line.split("\t")[-1] for line in lines]
        self.assertEqual(lines[0].split("\t")[5], "close")
        self.assertEqual(len(set(numbers[:3])), 3, lines)
        self.assertEqual(numbers[3], numbers[4], lines)
        self.assertNotIn(numbers[3], numbers[:3], lines)

    def test_chunked_request_body(self):
        body = support.envelope("status", support.cons_stat())
        conn = http.client.HTTPSConnection("127.0.0.1", self.server.port, timeout=10,
                                           context=support.client_context())
        try:
            conn.request("POST", support.ACTIONS["status"][2], body=iter([body[:100], body[100:]]),
                         headers={"Content-Type": "application/soap+xml; charset=utf-8"},
                         encode_chunked=True)
            r = support.Response(*(lambda x: (x.status, dict(x.getheaders()), x.read()))(conn.getresponse()))
        finally:
            conn.close()
        self.assertEqual(self.answer("status", r).findtext("{*}cStat"), "107")

    def test_calls_are_logged_for_simctl(self):
        support.call(self.server, "status", support.cons_stat())
        lines = self.server.simctl("calls", "--service", "status", "--limit", "1").splitlines()
        self.assertEqual(lines[-1].split("\t")[2:5], ["status", "200", "107"])
        raw = subprocess.run([support.PYTHON, os.path.join(support.SIMDIR, "simctl.py"), "--db",
                              self.server.db, "request", "last"], stdout=subprocess.PIPE, timeout=30).stdout
        self.assertTrue(raw.endswith(b"</soap12:Envelope>\r\n"))


class Process(unittest.TestCase):
    def test_start_prints_address_writes_port_and_stops_on_sigterm_and_sigint(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(sig=sig):
                s = support.Server()
                try:
                    self.assertEqual(s.url, "https://127.0.0.1:%d" % s.port)
                    ready = os.path.join(s.dir, "ready")
                    s.proc.send_signal(sig)
                    self.assertEqual(s.proc.wait(10), 0)
                    self.assertFalse(os.path.exists(ready))
                finally:
                    s.cleanup()

    def test_stops_promptly_while_a_call_is_held_by_a_delay(self):
        s = support.Server(extra=["--misbehave", "status:delay:1:60"])
        try:
            with self.assertRaises((socket.timeout, TimeoutError, OSError)):
                support.call(s, "status", support.cons_stat(), timeout=1)
            t0 = time.time()
            s.proc.send_signal(signal.SIGTERM)
            self.assertEqual(s.proc.wait(10), 0)
            self.assertLess(time.time() - t0, 5)
        finally:
            s.cleanup()

    def test_refuses_a_non_loopback_address(self):
        p = support.pki()
        r = subprocess.run([support.PYTHON, os.path.join(support.SIMDIR, "simulator.py"),
                            "--host", "0.0.0.0", "--ca", p.ca, "--cert", p.server[0],
                            "--key", p.server[1], "--db", ":memory:"],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("loopback", r.stderr)


if __name__ == "__main__":
    unittest.main()
