#!/usr/bin/python3
"""Local MDF-e authoriser for Travio's tests and demonstration.

    /usr/bin/python3 tools/simulator/simulator.py --port 0 --ca ca.pem \
        --cert server.pem --key server.key --db state.sqlite [--ready-file F]

Prints its address (https://HOST:PORT) on stdout once it accepts calls.
"""

import argparse
import ipaddress
import os
import re
import signal
import socket
import ssl
import sys
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from cryptography import x509  # noqa: E402

from mdfesim import store  # noqa: E402
from mdfesim.schemas import SchemaSet  # noqa: E402
from mdfesim.server import TLSServer  # noqa: E402
from mdfesim.services import Config, Simulator  # noqa: E402

REPO = os.path.dirname(os.path.dirname(HERE))
DEFAULT_SCHEMAS = os.path.join(REPO, "schemas", "PL_MDFe_300a")


def misbehaviour_spec(text):
    """SERVICE:MODE[:COUNT[:ARG]]; COUNT may be 'forever'; ARG is the delay in
    seconds for 'delay', the cStat for 'stop', the HTTP status for 'html'."""
    parts = text.split(":")
    if not 2 <= len(parts) <= 4:
        raise argparse.ArgumentTypeError("expected SERVICE:MODE[:COUNT[:ARG]]")
    service, mode = parts[0], parts[1]
    if service not in store.SERVICES + ("all",) or mode not in store.MODES:
        raise argparse.ArgumentTypeError("unknown service or mode in %r" % text)
    count = 1
    if len(parts) > 2 and parts[2]:
        count = -1 if parts[2] == "forever" else int(parts[2])
    rule = {"service": service, "mode": mode, "count": count}
    if len(parts) > 3:
        if mode == "delay":
            rule["seconds"] = float(parts[3])
        else:
            rule["code"] = int(parts[3])
    return rule


def utc_offset(text):
    # The layout accepts whole-hour offsets from -11:00 to +12:00 only.
    if not re.fullmatch(r"[-+](0[0-9]|1[01]):00|\+12:00", text):
        raise argparse.ArgumentTypeError("offset like -03:00 expected")
    return text


def loopback(host):
    try:
        infos = socket.getaddrinfo(host, None, proto=socket.IPPROTO_TCP)
    except socket.gaierror as e:
        raise SystemExit("cannot resolve %s: %s" % (host, e))
    family, _, _, _, sockaddr = infos[0]
    if not ipaddress.ip_address(sockaddr[0]).is_loopback:
        raise SystemExit("refusing to listen on %s: loopback addresses only" % host)
    return family, sockaddr[0]


def load_cas(path):
    with open(path, "rb") as f:
        data = f.read()
    blocks = re.findall(rb"-----BEGIN CERTIFICATE-----.+?-----END CERTIFICATE-----", data, re.S)
    certs = [x509.load_pem_x509_certificate(b) for b in blocks]
    if not certs:
        raise SystemExit("no certificate in %s" % path)
    return certs


def parse_args(argv):
    p = argparse.ArgumentParser(description="Local MDF-e authoriser (layout 3.00, road modal).")
    p.add_argument("--host", default="127.0.0.1", help="loopback address to listen on")
    p.add_argument("--port", type=int, default=0, help="0 picks a free port")
    p.add_argument("--ca", required=True, help="PEM: CA(s) of client and signing certificates")
    p.add_argument("--cert", required=True, help="PEM: server certificate")
    p.add_argument("--key", required=True, help="PEM: server private key")
    p.add_argument("--db", required=True, help="SQLite file with the state (created if missing)")
    p.add_argument("--schemas", default=DEFAULT_SCHEMAS, help="folder of the PL_MDFe_300a schemas")
    p.add_argument("--ready-file", help="written with the port number once listening")
    p.add_argument("--tpamb", choices=("1", "2"),
                   help="serve only this environment (others get 252); default: both")
    p.add_argument("--cuf", default="43", help="UF code of the authoriser, for answers that have no other")
    p.add_argument("--utc-offset", type=utc_offset, default="-03:00",
                   help="offset written in dhRecbto and dhRegEvento")
    p.add_argument("--no-date-checks", action="store_true",
                   help="accept dhEmi/dhEvento in the future or out of order (for runs under faketime)")
    p.add_argument("--consult-events", choices=("response", "full"), default="response",
                   help="what each procEventoMDFe of a consultation holds (see README)")
    p.add_argument("--misbehave", action="append", type=misbehaviour_spec, default=[],
                   metavar="SERVICE:MODE[:COUNT[:ARG]]", help="misbehaviour rule added at start")
    p.add_argument("--quiet", action="store_true", help="no log lines on stderr")
    p.add_argument("--tls-max", choices=("1.2", "1.3"), default="1.3",
                   help="the newest TLS version offered (1.2: an older authoriser's server)")
    return p.parse_args(argv)


def main(argv=None):
    args = parse_args(argv)
    family, host = loopback(args.host)

    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    if args.tls_max == "1.2":
        ctx.maximum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(args.cert, args.key)
    ctx.load_verify_locations(cafile=args.ca)
    ctx.verify_mode = ssl.CERT_REQUIRED

    store.init(args.db)
    for rule in args.misbehave:
        store.add_rule(args.db, rule["service"], rule["mode"], rule["count"],
                       seconds=rule.get("seconds"), code=rule.get("code"))

    config = Config(SchemaSet(args.schemas), args.db, load_cas(args.ca),
                    utc_offset=args.utc_offset, tpamb=args.tpamb, cuf=args.cuf,
                    date_checks=not args.no_date_checks,
                    consult_events=args.consult_events)
    server = TLSServer((host, args.port), ctx, Simulator(config), args.db,
                       quiet=args.quiet, family=family)
    port = server.server_address[1]

    done = threading.Event()

    def stop(signum, frame):
        done.set()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)

    worker = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2},
                              name="serve", daemon=True)
    worker.start()

    shown = "[%s]" % host if family == socket.AF_INET6 else host
    print("https://%s:%d" % (shown, port), flush=True)
    if args.ready_file:
        tmp = args.ready_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % port)
        os.replace(tmp, args.ready_file)

    while not done.wait(0.5):
        pass
    server.stopping.set()
    server.shutdown()
    server.server_close()
    if args.ready_file:
        try:
            os.remove(args.ready_file)
        except OSError:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
