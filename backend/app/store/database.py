"""Connections and transactions over the library database (WAL, one file in the data folder).

Every connection is short-lived and used by one thread; SQLite's WAL lets readers run beside
one writer, and ``transaction()`` takes the write lock at its start (BEGIN IMMEDIATE) so that
two writers never deadlock half-way. Always bind values with ``?`` placeholders.

A database that cannot be read (its header overwritten, a damaged page) is found when it is
opened: it is kept aside as ``<name>.damaged-<time>``, a new one takes its place, every row that
still reads from the kept copy is carried into it (``store.salvage``), and the new one holds a
notice for the interface (what was carried over, what was lost, where the copy lies) and asks
the next scan to ingest the demos the library lost. The new one is made whole beside the damaged
one before either is moved, so a recovery that is stopped (killed) is done again, or finished,
at the next start.
"""

from __future__ import annotations

import json
import logging
import os
import sqlite3
import threading
import time
from contextlib import contextmanager
from pathlib import Path
from typing import Iterator

from server.owned_files import aside_name, keep_aside, private_file
from store import schema
from store.salvage import Salvage, carry_over

log = logging.getLogger("vantora.store")

SCHEMA_VERSION = schema.SCHEMA_VERSION
DATABASE_NAME = "vantora-library.sqlite3"
JOURNAL_SUFFIXES = ("-wal", "-shm")
# The new database made in place of a damaged one, beside it until it is complete.
RECOVERING_SUFFIX = ".recovering"
# Meta keys written when a damaged database was replaced.
RECOVERED_NOTICE = "notice:store_recovered"
REBUILD_LIBRARY = "rebuild_library"


class DataVersionTooNew(Exception):
    """The database was written by a newer version of the backend."""


class DamagedDatabase(sqlite3.DatabaseError):
    """SQLite's own check found damage the file still opened with."""


_DAMAGE_CODES = (sqlite3.SQLITE_CORRUPT, sqlite3.SQLITE_NOTADB)


def is_damage(error: sqlite3.DatabaseError) -> bool:
    """True for a file that is not a database or is corrupt (not for a busy or full one)."""
    code = getattr(error, "sqlite_errorcode", None)
    return isinstance(error, DamagedDatabase) or (code is not None and code & 0xFF in _DAMAGE_CODES)


_NO_ROOM_CODES = (sqlite3.SQLITE_FULL, sqlite3.SQLITE_IOERR)


def is_no_room(error: sqlite3.Error) -> bool:
    """True for a write that found no room (a full disk, a file-size limit, a failed write)."""
    code = getattr(error, "sqlite_errorcode", None)
    return code is not None and code & 0xFF in _NO_ROOM_CODES


class Database:
    def __init__(self, path: str | Path, *, create: bool = True) -> None:
        self.path = Path(path)
        self._extra_lock = threading.Lock()
        self._checkpoint_lock = threading.Lock()
        self._checkpoint_wanted = False
        self._checkpointing = False
        self._extra_schema: list[str] = []
        self.recovered_from: Path | None = None   # the damaged file kept aside at this start
        self.salvage: Salvage | None = None       # what was carried over from it
        if create:
            self.path.parent.mkdir(parents=True, exist_ok=True)
            self._finish_stopped_recovery()
            private_file(self.path)
        try:
            self._check()
            self.migrate()
        except sqlite3.DatabaseError as error:
            if not is_damage(error):
                raise   # locked, read-only, out of space: the file itself is fine
            self._replace_damaged(error)

    @classmethod
    def in_data_dir(cls, data_dir: str | Path) -> "Database":
        return cls(Path(data_dir) / DATABASE_NAME)

    def connect(self) -> sqlite3.Connection:
        """A new connection in autocommit mode (``isolation_level=None``); rows as ``sqlite3.Row``."""
        conn = sqlite3.connect(self.path, timeout=30.0, isolation_level=None, check_same_thread=False)
        conn.row_factory = sqlite3.Row
        conn.execute("PRAGMA foreign_keys = ON")
        conn.execute("PRAGMA synchronous = NORMAL")
        return conn

    @contextmanager
    def transaction(self, *, checkpoint_later: bool = False) -> Iterator[sqlite3.Connection]:
        """One write transaction: committed when the block ends, rolled back when it raises.

        ``checkpoint_later`` for a transaction that writes much (a whole match's analysis is
        a hundred megabytes): copying its pages from the log into the database file (and
        syncing it) is left to a background thread instead of the commit."""
        conn = self.connect()
        if checkpoint_later:
            conn.execute("PRAGMA wal_autocheckpoint = 0")
            conn.setconfig(sqlite3.SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, True)
        try:
            conn.execute("BEGIN IMMEDIATE")
            try:
                yield conn
            except BaseException:
                conn.execute("ROLLBACK")
                raise
            conn.execute("COMMIT")
        finally:
            conn.close()
        if checkpoint_later:
            self._checkpoint_soon()

    def _checkpoint_soon(self) -> None:
        """One background checkpoint at a time; one asked for while another runs runs after it
        (it did not see the newest pages). A checkpoint that fails is left to the next commit."""
        with self._checkpoint_lock:
            self._checkpoint_wanted = True
            if self._checkpointing:
                return
            self._checkpointing = True

        def run() -> None:
            while True:
                with self._checkpoint_lock:
                    if not self._checkpoint_wanted:
                        self._checkpointing = False
                        return
                    self._checkpoint_wanted = False
                try:
                    with self.read() as conn:
                        conn.execute("PRAGMA wal_checkpoint(PASSIVE)")
                except sqlite3.Error as error:
                    log.warning("the library database's log could not be checkpointed: %s", error)

        threading.Thread(target=run, name="store-checkpoint", daemon=True).start()

    @contextmanager
    def read(self) -> Iterator[sqlite3.Connection]:
        """A connection for reads (each statement sees a consistent snapshot)."""
        conn = self.connect()
        try:
            yield conn
        finally:
            conn.close()

    def ensure_schema(self, ddl: str) -> None:
        """Runs an area's own ``CREATE TABLE IF NOT EXISTS …`` script (idempotent)."""
        with self._extra_lock:
            with self.transaction() as conn:
                for statement in _statements(ddl):
                    conn.execute(statement)
            self._extra_schema.append(ddl)

    def _check(self) -> None:
        """Reads every page once (a fraction of a second for hundreds of MB); raises
        ``sqlite3.DatabaseError`` when the file is not a readable database."""
        conn = self.connect()
        try:
            problems = [row[0] for row in conn.execute("PRAGMA quick_check")]
        finally:
            conn.close()
        if problems != ["ok"]:
            raise DamagedDatabase("; ".join(problems[:3]))

    def _replace_damaged(self, error: sqlite3.DatabaseError) -> None:
        """Makes the new database whole (rows carried over, notice written) under
        ``<name>.recovering`` while the damaged one stays in place, then keeps the damaged one
        aside and moves the new one into its place."""
        aside = aside_name(self.path)
        log.warning("the library database could not be read (%s); it is kept as %s and a new one made",
                    error, aside.name)
        made = Database(self._recovering())
        conn = made.connect()
        try:
            salvage = carry_over(self.path, conn)
            carried = salvage.carried_over(conn)
        finally:
            conn.close()
        log.warning("carried over from %s: %s; rows lost in: %s", aside.name,
                    ", ".join(f"{what} {n}" for what, n in carried.items()) or "nothing",
                    ", ".join(salvage.lost()) or "nothing")
        notice = {"damaged_copy": str(aside), "reason": str(error),
                  "at": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()),
                  "carried_over": carried, "lost": salvage.lost()}
        with made.transaction() as conn:
            conn.executemany("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)",
                             [(RECOVERED_NOTICE, json.dumps(notice, ensure_ascii=False)), (REBUILD_LIBRARY, "1")])
        self.recovered_from = keep_aside(self.path, JOURNAL_SUFFIXES, aside)
        os.replace(made.path, self.path)   # every connection to it is closed: it has no log left
        self.salvage = salvage

    def _recovering(self) -> Path:
        return self.path.with_name(self.path.name + RECOVERING_SUFFIX)

    def _finish_stopped_recovery(self) -> None:
        """After a recovery that was stopped: while the damaged database is still in place, the
        new one was not complete and goes (the recovery runs again); once the damaged one was
        kept aside, the new one is complete and takes its place (the damaged one's log files
        left behind go: what they held is in it)."""
        made = self._recovering()
        if not made.exists():
            return
        if self.path.exists():
            for leftover in (made, *(made.with_name(made.name + s) for s in JOURNAL_SUFFIXES)):
                leftover.unlink(missing_ok=True)
            return
        for suffix in JOURNAL_SUFFIXES:
            self.path.with_name(self.path.name + suffix).unlink(missing_ok=True)
        os.replace(made, self.path)
        log.warning("the library database made from a damaged one was moved into place")

    def migrate(self) -> int:
        """Brings the file to the current schema; raises ``DataVersionTooNew`` for a newer one."""
        conn = self.connect()
        try:
            conn.execute("PRAGMA journal_mode = WAL")
            conn.execute("BEGIN IMMEDIATE")
            try:
                version = conn.execute("PRAGMA user_version").fetchone()[0]
                if version > SCHEMA_VERSION:
                    raise DataVersionTooNew(
                        f"the library database has schema version {version}; this backend knows up to {SCHEMA_VERSION}")
                schema.upgrade(conn, version)
                conn.execute(f"PRAGMA user_version = {int(SCHEMA_VERSION)}")
            except BaseException:
                conn.execute("ROLLBACK")
                raise
            conn.execute("COMMIT")
            return version
        finally:
            conn.close()


def _statements(script: str) -> list[str]:
    out, current = [], []
    for line in script.splitlines():
        current.append(line)
        candidate = "\n".join(current)
        if sqlite3.complete_statement(candidate):
            if candidate.strip().strip(";").strip():
                out.append(candidate)
            current = []
    if "\n".join(current).strip():
        raise ValueError("incomplete SQL statement in schema script")
    return out
