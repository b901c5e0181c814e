#!/usr/bin/env python3
"""openssl s_server on a free loopback port, for TLS handshakes that the authoriser simulator
(Python's ssl module) cannot ask for, such as the client's signature algorithms.

usage: servidor-openssl.py [s_server options] --ready-file FILE
The port goes to FILE (written aside and renamed) once the server takes connections; SIGTERM
stops it.
"""
import os
import signal
import socket
import subprocess
import sys
import time

argumentos = sys.argv[1:]
i = argumentos.index("--ready-file")
pronto = argumentos[i + 1]
del argumentos[i:i + 2]

with socket.socket() as s:
    s.bind(("127.0.0.1", 0))
    porta = s.getsockname()[1]
servidor = subprocess.Popen(["openssl", "s_server", "-accept", f"127.0.0.1:{porta}", *argumentos],
                            stdin=subprocess.PIPE, stdout=sys.stderr, stderr=sys.stderr)


def parar(*_):
    # Not wait(): the main thread holds the Popen's lock in its own wait.
    servidor.terminate()
    os._exit(0)


signal.signal(signal.SIGTERM, parar)
for _ in range(400):
    if servidor.poll() is not None:
        sys.exit(1)
    try:
        socket.create_connection(("127.0.0.1", porta), 0.2).close()
        break
    except OSError:
        time.sleep(0.05)
with open(pronto + ".tmp", "w") as f:
    f.write(str(porta))
os.rename(pronto + ".tmp", pronto)
servidor.wait()
