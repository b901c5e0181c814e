#!/usr/bin/python3
"""An HTTP proxy on loopback for the tests: CONNECT tunnels only, with Basic authentication.

    proxy-http.py --ready-file FILE --user U --password P [--log FILE]

A CONNECT with the right Proxy-Authorization gets "200 Connection established" and a tunnel
to the asked host (loopback only); a wrong or missing one gets 407. Each request line and
whether it was let through goes to the log. The port goes to the ready file once it listens.
"""
import argparse
import base64
import os
import select
import socket
import socketserver
import sys


class Proxy(socketserver.StreamRequestHandler):
    def handle(self):
        # A refused request leaves the connection open for the next one, as proxies do: a
        # client that probes first answers the 407 on the same connection.
        while True:
            alvo = self.pedido()
            if alvo is None:
                return
            if alvo:
                break
        self.tunel(alvo)

    def pedido(self):
        """The target of an accepted CONNECT, "" after a refusal, None when the peer left."""
        head = b""
        while b"\r\n\r\n" not in head:
            parte = self.request.recv(4096)
            if not parte:
                return None
            head += parte
        linhas = head.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")
        metodo, alvo, _ = (linhas[0].split(" ") + ["", "", ""])[:3]
        cabecalhos = {l.split(":", 1)[0].strip().lower(): l.split(":", 1)[1].strip()
                      for l in linhas[1:] if ":" in l}
        esperado = "Basic " + base64.b64encode(
            ("%s:%s" % (self.server.usuario, self.server.senha)).encode()).decode()
        aceito = metodo == "CONNECT" and cabecalhos.get("proxy-authorization") == esperado
        self.server.registrar("%s %s %s" % (metodo, alvo, "ok" if aceito else "407"))
        if not aceito:
            self.request.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                                 b"Proxy-Authenticate: Basic realm=\"teste\"\r\nContent-Length: 0\r\n\r\n")
            return ""
        return alvo

    def tunel(self, alvo):
        host, porta = alvo.rsplit(":", 1)
        if host not in ("127.0.0.1", "localhost", "::1"):
            self.request.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
            return
        destino = socket.create_connection((host, int(porta)))
        self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        pares = {self.request: destino, destino: self.request}
        try:
            while True:
                prontos, _, _ = select.select(list(pares), [], [], 30)
                if not prontos:
                    return
                for s in prontos:
                    dados = s.recv(65536)
                    if not dados:
                        return
                    pares[s].sendall(dados)
        finally:
            destino.close()


class Servidor(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def registrar(self, linha):
        if self.log:
            with open(self.log, "a") as f:
                f.write(linha + "\n")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--ready-file", required=True)
    p.add_argument("--user", required=True)
    p.add_argument("--password", required=True)
    p.add_argument("--log")
    a = p.parse_args()
    servidor = Servidor(("127.0.0.1", 0), Proxy)
    servidor.usuario, servidor.senha, servidor.log = a.user, a.password, a.log
    temporario = a.ready_file + ".tmp"
    with open(temporario, "w") as f:
        f.write("%d\n" % servidor.server_address[1])
    os.replace(temporario, a.ready_file)
    try:
        servidor.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
