"""Connections and transactions over the library database (WAL, one file in the data folder).

Every connection is short-lived and used by one thread; SQLite's WAL lets readers run beside
one writer, and ``transaction()`` takes the write lock at its start (BEGIN IMMEDIATE) so that
two writers never deadlock half-way. Always bind values with ``?`` placeholders.
"""

from __future__ import annotations

import sqlite3
import threading
from contextlib import contextmanager
from pathlib import Path
from typing import Iterator

from store import schema

SCHEMA_VERSION = schema.SCHEMA_VERSION
DATABASE_NAME = "vantora-library.sqlite3"


class DataVersionTooNew(Exception):
    """The database was written by a newer version of the backend."""


class Database:
    def __init__(self, path: str | Path, *, create: bool = True) -> None:
        self.path = Path(path)
        self._extra_lock = threading.Lock()
        self._extra_schema: list[str] = []
        if create:
            self.path.parent.mkdir(parents=True, exist_ok=True)
        self.migrate()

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
    def transaction(self) -> Iterator[sqlite3.Connection]:
        """One write transaction: committed when the block ends, rolled back when it raises."""
        conn = self.connect()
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
