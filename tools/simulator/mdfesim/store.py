"""State kept between runs: manifests and events (each environment has its
own, as production and homologation have separate databases), protocol counter, call log and
the misbehaviour rules that simctl writes.

Every request and every simctl command opens its own connection; writers
take the database lock at once (BEGIN IMMEDIATE) so that two requests for the
same key cannot both see it as new.
"""

import contextlib
import sqlite3
import time

SERVICES = ("status", "reception", "consultation", "event", "nonclosed")
MODES = ("delay", "fault", "html", "ns1", "soap12", "escaped", "noresult", "drop", "stop",
         "empty", "truncate", "doctype", "nested", "edit", "strip", "close")

_SCHEMA = """
CREATE TABLE IF NOT EXISTS manifests (
    chave TEXT NOT NULL,
    tpamb TEXT NOT NULL,
    cuf TEXT NOT NULL,
    emitente TEXT NOT NULL,
    dhemi TEXT NOT NULL,
    nprot TEXT NOT NULL,
    dhrecbto TEXT NOT NULL,
    digval TEXT NOT NULL,
    cstat INTEGER NOT NULL,
    authorised_at REAL NOT NULL,
    xml TEXT NOT NULL,
    PRIMARY KEY (chave, tpamb)
);
CREATE TABLE IF NOT EXISTS events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    chave TEXT NOT NULL,
    tpamb TEXT NOT NULL,
    tpevento TEXT NOT NULL,
    nseq INTEGER NOT NULL,
    nprot TEXT NOT NULL,
    dhregevento TEXT NOT NULL,
    evento_xml TEXT NOT NULL,
    ret_xml TEXT NOT NULL,
    UNIQUE (chave, tpamb, tpevento, nseq)
);
CREATE TABLE IF NOT EXISTS counters (
    name TEXT PRIMARY KEY,
    value INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS misbehaviour (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    service TEXT NOT NULL,
    mode TEXT NOT NULL,
    remaining INTEGER NOT NULL,
    seconds REAL,
    code INTEGER,
    text TEXT,
    process INTEGER
);
CREATE TABLE IF NOT EXISTS calls (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    at TEXT NOT NULL,
    service TEXT,
    path TEXT NOT NULL,
    soap_action TEXT,
    content_type TEXT,
    client_subject TEXT,
    misbehaviour TEXT,
    http_status INTEGER,
    cstat INTEGER,
    request BLOB,
    response BLOB,
    connection INTEGER
);
"""


def connect(path):
    con = sqlite3.connect(path, timeout=30, isolation_level=None,
                          check_same_thread=False)
    con.row_factory = sqlite3.Row
    con.execute("PRAGMA busy_timeout = 30000")
    return con


def init(path):
    con = connect(path)
    try:
        con.execute("PRAGMA journal_mode = WAL")
        con.executescript(_SCHEMA)
        columns = [r["name"] for r in con.execute("PRAGMA table_info(calls)")]
        if "connection" not in columns:  # a database of an older simulator
            con.execute("ALTER TABLE calls ADD COLUMN connection INTEGER")
    finally:
        con.close()


@contextlib.contextmanager
def transaction(path):
    con = connect(path)
    try:
        con.execute("BEGIN IMMEDIATE")
        try:
            yield con
        except BaseException:
            con.execute("ROLLBACK")
            raise
        else:
            con.execute("COMMIT")
    finally:
        con.close()


def next_counter(con, name):
    con.execute("INSERT OR IGNORE INTO counters (name, value) VALUES (?, 0)", (name,))
    con.execute("UPDATE counters SET value = value + 1 WHERE name = ?", (name,))
    return con.execute("SELECT value FROM counters WHERE name = ?", (name,)).fetchone()[0]


# --- misbehaviour rules -------------------------------------------------

def add_rule(path, service, mode, count=1, seconds=None, code=None, text=None,
             process=None):
    """count < 0 keeps the rule until it is cleared."""
    if service not in SERVICES + ("all",):
        raise ValueError("unknown service %r" % service)
    if mode not in MODES:
        raise ValueError("unknown mode %r" % mode)
    if count == 0:
        raise ValueError("count must be positive, or negative for 'forever'")
    with transaction(path) as con:
        cur = con.execute(
            "INSERT INTO misbehaviour (service, mode, remaining, seconds, code, text, process)"
            " VALUES (?, ?, ?, ?, ?, ?, ?)",
            (service, mode, count, seconds, code, text,
             None if process is None else int(bool(process))))
        return cur.lastrowid


def take_rule(path, service):
    """The oldest rule for this service (or 'all'), with one use consumed."""
    with transaction(path) as con:
        row = con.execute(
            "SELECT * FROM misbehaviour WHERE service IN (?, 'all') ORDER BY id LIMIT 1",
            (service,)).fetchone()
        if row is None:
            return None
        if row["remaining"] == 1:
            con.execute("DELETE FROM misbehaviour WHERE id = ?", (row["id"],))
        elif row["remaining"] > 1:
            con.execute("UPDATE misbehaviour SET remaining = remaining - 1 WHERE id = ?",
                        (row["id"],))
        return dict(row)


def clear_rules(path, service=None):
    with transaction(path) as con:
        if service and service != "all":
            cur = con.execute("DELETE FROM misbehaviour WHERE service = ?", (service,))
        else:
            cur = con.execute("DELETE FROM misbehaviour")
        return cur.rowcount


def list_rules(path):
    con = connect(path)
    try:
        return [dict(r) for r in con.execute("SELECT * FROM misbehaviour ORDER BY id")]
    finally:
        con.close()


# --- call log ----------------------------------------------------------------

def log_call(db, **fields):
    fields.setdefault("at", time.strftime("%Y-%m-%dT%H:%M:%S"))
    cols = ", ".join(fields)
    marks = ", ".join("?" for _ in fields)
    with transaction(db) as con:
        return con.execute("INSERT INTO calls (%s) VALUES (%s)" % (cols, marks),
                           tuple(fields.values())).lastrowid
