#!/usr/bin/python3
"""Control of a running (or stopped) simulator through its SQLite file.

    simctl.py --db state.sqlite misbehave --service status --mode html --count 2
    simctl.py --db state.sqlite clear
    simctl.py --db state.sqlite show KEY
"""

import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from mdfesim import store  # noqa: E402


def cmd_misbehave(a):
    count = -1 if a.forever else a.count
    process = None if a.process is None else a.process == "yes"
    rid = store.add_rule(a.db, a.service, a.mode, count, seconds=a.seconds,
                         code=a.code, text=a.text, process=process)
    print(rid)


def cmd_clear(a):
    print(store.clear_rules(a.db, a.service))


def cmd_rules(a):
    for r in store.list_rules(a.db):
        print("\t".join(str(r[k]) if r[k] is not None else "-"
                        for k in ("id", "service", "mode", "remaining", "seconds", "code", "process", "text")))


def cmd_show(a):
    con = store.connect(a.db)
    try:
        out = []
        for row in con.execute("SELECT chave, tpamb, cuf, emitente, dhemi, nprot, dhrecbto, digval, cstat,"
                               " authorised_at FROM manifests WHERE chave = ? ORDER BY tpamb", (a.key,)):
            item = dict(row)
            item["events"] = [dict(e) for e in con.execute(
                "SELECT tpevento, nseq, nprot, dhregevento FROM events WHERE chave = ? AND tpamb = ?"
                " ORDER BY id", (a.key, row["tpamb"]))]
            out.append(item)
    finally:
        con.close()
    if not out:
        print("unknown key", file=sys.stderr)
        return 1
    # One object per environment that holds the key (usually one).
    print(json.dumps(out[0] if len(out) == 1 else out, indent=2, ensure_ascii=False))
    return 0


def cmd_xml(a):
    con = store.connect(a.db)
    try:
        row = con.execute("SELECT xml FROM manifests WHERE chave = ? ORDER BY tpamb", (a.key,)).fetchone()
    finally:
        con.close()
    if row is None:
        print("unknown key", file=sys.stderr)
        return 1
    sys.stdout.write(row["xml"] + "\n")
    return 0


def cmd_backdate(a):
    with store.transaction(a.db) as con:
        n = con.execute("UPDATE manifests SET authorised_at = authorised_at - ? WHERE chave = ?",
                        (a.hours * 3600.0, a.key)).rowcount
    if not n:
        print("unknown key", file=sys.stderr)
        return 1
    return 0


def cmd_calls(a):
    con = store.connect(a.db)
    try:
        sql = "SELECT id, at, service, http_status, cstat, misbehaviour, soap_action, connection"
        if a.subject:
            sql += ", client_subject"
        sql += " FROM calls"
        params = []
        if a.service:
            sql += " WHERE service = ?"
            params.append(a.service)
        sql += " ORDER BY id DESC LIMIT ?"
        params.append(a.limit)
        rows = list(con.execute(sql, params))[::-1]
    finally:
        con.close()
    for r in rows:
        print("\t".join("-" if v is None else str(v) for v in tuple(r)))


def cmd_request(a):
    con = store.connect(a.db)
    try:
        if a.id == "last":
            row = con.execute("SELECT request, response FROM calls ORDER BY id DESC LIMIT 1").fetchone()
        else:
            row = con.execute("SELECT request, response FROM calls WHERE id = ?", (int(a.id),)).fetchone()
    finally:
        con.close()
    if row is None:
        print("no such call", file=sys.stderr)
        return 1
    data = row["response" if a.response else "request"] or b""
    sys.stdout.buffer.write(data)
    return 0


def cmd_reset(a):
    with store.transaction(a.db) as con:
        for table in ("manifests", "events", "misbehaviour", "calls", "counters"):
            con.execute("DELETE FROM %s" % table)
    return 0


def parse_args(argv):
    p = argparse.ArgumentParser(description="Control the MDF-e simulator through its database.")
    p.add_argument("--db", required=True, help="the simulator's SQLite file")
    sub = p.add_subparsers(dest="command", required=True)

    m = sub.add_parser("misbehave", help="make the next calls of a service misbehave")
    m.add_argument("--service", required=True, choices=store.SERVICES + ("all",))
    m.add_argument("--mode", required=True, choices=store.MODES)
    g = m.add_mutually_exclusive_group()
    g.add_argument("--count", type=int, default=1, help="number of calls (default 1)")
    g.add_argument("--forever", action="store_true", help="until cleared")
    m.add_argument("--seconds", type=float, help="delay: seconds before the answer (default 90)")
    m.add_argument("--code", type=int, help="stop: cStat (default 108); html: HTTP status (default 200);"
                   " nested: levels (default 80000); edit: times the replacement is repeated")
    m.add_argument("--text", help="stop: xMotivo; fault: fault reason; html: page text;"
                   " edit: PATTERN=>REPLACEMENT (a regular expression over the answer);"
                   " strip: the bracketed names to remove, comma-separated (default dhAut)")
    m.add_argument("--process", choices=("yes", "no"),
                   help="drop, fault, html: carry the request out before misbehaving (default no)")
    m.set_defaults(func=cmd_misbehave)

    c = sub.add_parser("clear", help="remove misbehaviour rules")
    c.add_argument("--service", choices=store.SERVICES + ("all",))
    c.set_defaults(func=cmd_clear)

    sub.add_parser("rules", help="list misbehaviour rules").set_defaults(func=cmd_rules)

    s = sub.add_parser("show", help="state of a manifest as JSON")
    s.add_argument("key")
    s.set_defaults(func=cmd_show)

    x = sub.add_parser("xml", help="the authorised manifest as received")
    x.add_argument("key")
    x.set_defaults(func=cmd_xml)

    b = sub.add_parser("backdate", help="move a manifest's authorisation back in time")
    b.add_argument("key")
    b.add_argument("--hours", type=float, required=True)
    b.set_defaults(func=cmd_backdate)

    l = sub.add_parser("calls", help="list the last calls")
    l.add_argument("--service", choices=store.SERVICES)
    l.add_argument("--limit", type=int, default=20)
    l.add_argument("--subject", action="store_true", help="add the client certificate's subject")
    l.set_defaults(func=cmd_calls)

    r = sub.add_parser("request", help="raw body of a call (request, or --response)")
    r.add_argument("id", help="call id, or 'last'")
    r.add_argument("--response", action="store_true")
    r.set_defaults(func=cmd_request)

    sub.add_parser("reset", help="forget every manifest, event, rule and call").set_defaults(func=cmd_reset)
    return p.parse_args(argv)


def main(argv=None):
    a = parse_args(argv)
    store.init(a.db)
    try:
        return a.func(a) or 0
    except ValueError as e:
        print(e, file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
