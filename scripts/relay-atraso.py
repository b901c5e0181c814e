#!/usr/bin/python3
"""A TCP relay on loopback that puts a far server behind a slow network.

    relay-atraso.py --to PORT [--delay 0.05] --ready-file FILE --count-file FILE

Listens on a free loopback port (written to the ready file), forwards every
connection to 127.0.0.1:PORT and holds the bytes of each direction DELAY
seconds before passing them on, in order. A new connection's first bytes wait
one round trip more, as the TCP handshake to a far server would have cost.

On SIGTERM, or each time it is asked with SIGUSR1, it writes to the count file
one line of JSON: the connections accepted, the TLS handshakes seen (ClientHello
records from the client) and the round trips: one per connection for the TCP
handshake, and one for each flight of client bytes the server answers (a
closing alert nobody answers is no round trip). SIGUSR2 sets the counts back to zero.
"""

import argparse
import asyncio
import json
import os
import signal


class Contagem:
    def __init__(self):
        self.zerar()

    def zerar(self):
        self.conexoes = 0
        self.handshakes = 0
        self.idas_e_voltas = 0

    def gravar(self, caminho):
        temporario = caminho + ".tmp"
        with open(temporario, "w") as f:
            json.dump({"conexoes": self.conexoes, "handshakes": self.handshakes,
                       "idas_e_voltas": self.idas_e_voltas}, f)
            f.write("\n")
        os.replace(temporario, caminho)


def client_hellos(dados):
    """ClientHello records in a chunk that starts on a record boundary (a first flight)."""
    vistos, i = 0, 0
    while i + 6 <= len(dados) and dados[i] == 0x16:
        if dados[i + 5] == 0x01:
            vistos += 1
        i += 5 + int.from_bytes(dados[i + 3:i + 5], "big")
    return vistos


async def bombear(leitor, escritor, atraso, ao_ler):
    """Passes on what `leitor` gives, each chunk `atraso` seconds after it came."""
    laco = asyncio.get_running_loop()
    fila = asyncio.Queue()

    async def entregar():
        while True:
            quando, dados = await fila.get()
            espera = quando - laco.time()
            if espera > 0:
                await asyncio.sleep(espera)
            if not dados:
                if escritor.can_write_eof():
                    escritor.write_eof()
                return
            escritor.write(dados)
            await escritor.drain()

    entrega = asyncio.create_task(entregar())
    try:
        while True:
            dados = await leitor.read(65536)
            extra = ao_ler(dados) if dados else 0
            await fila.put((laco.time() + atraso + extra, dados))
            if not dados:
                break
        await entrega
    except (ConnectionError, OSError):
        entrega.cancel()


async def main():
    argumentos = argparse.ArgumentParser()
    argumentos.add_argument("--to", type=int, required=True)
    argumentos.add_argument("--delay", type=float, default=0.05)
    argumentos.add_argument("--ready-file", required=True)
    argumentos.add_argument("--count-file", required=True)
    a = argumentos.parse_args()
    contagem = Contagem()

    async def atender(leitor_cliente, escritor_cliente):
        contagem.conexoes += 1
        contagem.idas_e_voltas += 1  # the TCP handshake
        lado = {"ultimo": "servidor", "primeiro": True}
        try:
            leitor_servidor, escritor_servidor = await asyncio.open_connection("127.0.0.1", a.to)
        except OSError:
            escritor_cliente.close()
            return

        def do_cliente(dados):
            extra = 0
            if lado["primeiro"]:
                lado["primeiro"] = False
                contagem.handshakes += client_hellos(dados)
                extra = 2 * a.delay
            lado["ultimo"] = "cliente"
            return extra

        def do_servidor(dados):
            if lado["ultimo"] == "cliente":
                contagem.idas_e_voltas += 1
            lado["ultimo"] = "servidor"
            return 0

        lado["ultimo"] = "servidor"
        await asyncio.gather(
            bombear(leitor_cliente, escritor_servidor, a.delay, do_cliente),
            bombear(leitor_servidor, escritor_cliente, a.delay, do_servidor),
            return_exceptions=True)
        for escritor in (escritor_cliente, escritor_servidor):
            escritor.close()

    servidor = await asyncio.start_server(atender, "127.0.0.1", 0)
    porta = servidor.sockets[0].getsockname()[1]
    laco = asyncio.get_running_loop()
    parar = asyncio.Event()
    laco.add_signal_handler(signal.SIGTERM, parar.set)
    laco.add_signal_handler(signal.SIGUSR1, lambda: contagem.gravar(a.count_file))
    laco.add_signal_handler(signal.SIGUSR2, contagem.zerar)
    with open(a.ready_file + ".tmp", "w") as f:
        f.write("%d\n" % porta)
    os.replace(a.ready_file + ".tmp", a.ready_file)
    async with servidor:
        await parar.wait()
    contagem.gravar(a.count_file)


if __name__ == "__main__":
    asyncio.run(main())
