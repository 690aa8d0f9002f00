"""Carrying what still reads of a damaged database into the new one made to take its place.

Every table is read in rowid order; where a damaged page stops the read, the read goes on past
it (the first rowid after the damage is searched for), so one bad page costs only the rows on
it. The clip editor's tables come first (its projects exist nowhere else), the stored analyses'
parts last (the largest, and made again when a demo is opened). A file whose header is damaged
is read from a copy with a header made anew: the pages behind it are usually intact.

What was carried over and what was lost is told in user terms (projects, presets, library
cards, …) for the notice of the library page.
"""

from __future__ import annotations

import logging
import os
import shutil
import sqlite3
import struct
from contextlib import contextmanager
from dataclasses import dataclass, field
from pathlib import Path
from typing import Iterator
from urllib.parse import quote

log = logging.getLogger("vantora.store")

EDITOR_TABLES = ("documents", "recorded_clips", "snipline_assets", "snipline_exports", "snipline_settings")
LIBRARY_TABLES = ("demos", "demo_players", "discovered", "meta")
LAST_TABLES = ("analysis_parts",)
# What the rows are, for the notice: a table's rows, or the documents of a kind.
COUNTED_TABLES = {"recorded_clips": "recorded_clips", "snipline_assets": "assets", "snipline_exports": "exports",
                  "demos": "demos", "analysis_results": "analyses", "cosmetic_plans": "cosmetic_plans"}
COUNTED_DOCUMENTS = {"snipline_project": "projects", "snipline_project_snapshot": "snapshots",
                     "snipline_preset": "presets", "montage_draft": "montage_drafts"}
BATCH = 500
MIN_ROWID, MAX_ROWID = -(1 << 63), (1 << 63) - 1

MAGIC = b"SQLite format 3\x00"
PAGE_SIZES = (4096, 1024, 2048, 8192, 16384, 32768, 65536, 512)


@dataclass
class Salvage:
    """What was carried into the new database."""
    readable: bool = False                            # the damaged file's tables could be listed
    rows: dict[str, int] = field(default_factory=dict)   # table → rows carried over
    damaged: set[str] = field(default_factory=set)       # tables where rows could not be read

    def carried_over(self, conn: sqlite3.Connection) -> dict[str, int]:
        out = {what: self.rows[table] for table, what in COUNTED_TABLES.items() if self.rows.get(table)}
        if self.rows.get("documents"):
            for kind, count in conn.execute("SELECT kind, COUNT(*) FROM documents GROUP BY kind"):
                if kind in COUNTED_DOCUMENTS:
                    out[COUNTED_DOCUMENTS[kind]] = count
        return out

    def lost(self) -> list[str]:
        """The parts of the data of which rows could not be read ("all" when nothing could)."""
        if not self.readable:
            return ["all"]
        parts = {"editor" if t in EDITOR_TABLES else "library" if t in LIBRARY_TABLES
                 else "analyses" if t.startswith("analysis_") else "other" for t in self.damaged}
        return [p for p in ("editor", "library", "analyses", "other") if p in parts]


def carry_over(damaged: Path, target: sqlite3.Connection) -> Salvage:
    """Copies every row that reads from ``damaged`` into ``target`` (an open connection to the
    new database, outside a transaction); a table the new one lacks is made as it was."""
    out = Salvage()
    try:
        with _readable(damaged) as source:
            tables = _tables(source)
            out.readable = True
            target.execute("PRAGMA foreign_keys = OFF")
            target.execute("BEGIN IMMEDIATE")
            try:
                for name, sql in tables:
                    _carry_table(source, target, name, sql, out)
                _drop_orphans(target, out)
            except BaseException:
                target.execute("ROLLBACK")
                raise
            target.execute("COMMIT")
    except (sqlite3.Error, OSError) as error:   # nothing (more) to carry: the new database stays as made
        log.warning("nothing could be carried over from %s: %s", damaged.name, error)
    finally:
        target.execute("PRAGMA foreign_keys = ON")
    return out


def _tables(source: sqlite3.Connection) -> list[tuple[str, str]]:
    rows = source.execute("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                          "AND sql IS NOT NULL").fetchall()
    rank = {name: i for i, name in enumerate(EDITOR_TABLES)}
    return sorted(rows, key=lambda r: (0 if r[0] in rank else 2 if r[0] in LAST_TABLES else 1, rank.get(r[0], 0)))


def _columns(conn: sqlite3.Connection, schema: str, table: str) -> list[str]:
    return [r[1] for r in conn.execute(f"PRAGMA {schema}.table_info({_quoted(table)})")]


def _quoted(name: str) -> str:
    return '"' + name.replace('"', '""') + '"'


def _carry_table(source, target, table: str, sql: str, out: Salvage) -> None:
    """One table, on its own: a table that cannot be carried (its rows break the new schema's
    rules) leaves the others carried."""
    target.execute("SAVEPOINT carry_table")
    try:
        out.rows[table] = _copy_table(source, target, table, sql, out.damaged)
    except sqlite3.Error as error:
        target.execute("ROLLBACK TO carry_table")
        out.damaged.add(table)
        log.warning("the rows of %s could not be carried over: %s", table, error)
    target.execute("RELEASE carry_table")


def _copy_table(source, target, table: str, sql: str, damaged: set[str]) -> int:
    if not _columns(target, "main", table):
        target.execute(sql)   # an area's table: made as it was (its own schema script is a no-op then)
    theirs = set(_columns(source, "main", table))
    columns = [c for c in _columns(target, "main", table) if c in theirs]
    if not columns:
        return 0
    names = ", ".join(_quoted(c) for c in columns)
    insert = f"INSERT OR IGNORE INTO {_quoted(table)} ({names}) VALUES ({', '.join('?' * len(columns))})"
    rows = _readable_rows(source, table, names, damaged)
    count = 0
    while True:
        batch = [row for _, row in zip(range(BATCH), rows)]
        if not batch:
            return count
        count += target.executemany(insert, batch).rowcount


def _readable_rows(source, table: str, names: str, damaged: set[str]) -> Iterator[tuple]:
    """The table's rows in rowid order, past every stretch that does not read."""
    query = f"SELECT rowid, {names} FROM {_quoted(table)} WHERE rowid > ? ORDER BY rowid"
    after = MIN_ROWID
    while after is not None:
        try:
            for row in source.execute(query, (after,)):
                after = row[0]
                yield tuple(row[1:])
            return
        except sqlite3.DatabaseError as error:
            if not _is_damage(error):
                raise
            damaged.add(table)
            after = _next_readable(source, table, after)


def _next_readable(source, table: str, after: int) -> int | None:
    """The least rowid bound past ``after`` from which the table reads again (None: nothing past
    the damage reads). A read from a bound inside the damaged stretch fails; from one past it,
    it works."""
    probe = f"SELECT rowid FROM {_quoted(table)} WHERE rowid > ? ORDER BY rowid LIMIT 1"

    def reads(bound: int) -> bool:
        try:
            source.execute(probe, (bound,)).fetchall()
            return True
        except sqlite3.DatabaseError as error:
            if not _is_damage(error):
                raise
            return False

    low, step = after, 1
    while not reads(min(MAX_ROWID, after + step)):
        low = after + step
        if low >= MAX_ROWID:
            return None
        step *= 2
    high = min(MAX_ROWID, after + step)
    while high - low > 1:   # low does not read, high does
        middle = (low + high) // 2
        low, high = (low, middle) if reads(middle) else (middle, high)
    return high


def _drop_orphans(target, out: Salvage) -> None:
    """Rows whose parent row was lost (a roster without its card) go too."""
    for table, rowid, _, _ in target.execute("PRAGMA foreign_key_check").fetchall():
        target.execute(f"DELETE FROM {_quoted(table)} WHERE rowid = ?", (rowid,))
        out.rows[table] = out.rows.get(table, 0) - 1
        out.damaged.add(table)


def _is_damage(error: sqlite3.DatabaseError) -> bool:
    from store.database import is_damage
    return is_damage(error)


# -- opening the damaged file --------------------------------------------------------------------

@contextmanager
def _readable(damaged: Path) -> Iterator[sqlite3.Connection]:
    """A connection that lists the damaged file's tables: the file itself, read only, or a copy
    of it (beside it) whose header was made anew. Without a log beside the file it is read as
    a file that never changes, so no log or index file is made beside it."""
    wal = damaged.with_name(damaged.name + "-wal")
    try:
        conn = _open_listing(f"file:{quote(str(damaged))}?mode=ro" + ("" if wal.is_file() else "&immutable=1"))
    except sqlite3.DatabaseError as error:
        log.info("reading %s from a copy with a header made anew (%s)", damaged.name, error)
    else:
        try:
            yield conn
        finally:
            conn.close()
        return
    copy = damaged.with_name(damaged.name + ".reading")
    try:
        with open(damaged, "rb") as f:
            head = f.read(100)
        shutil.copyfile(damaged, copy)
        if wal.is_file():
            shutil.copyfile(wal, copy.with_name(copy.name + "-wal"))
        conn = None
        for page_size in _page_sizes(head):
            _write_header(copy, _header(head, page_size, wal.is_file()))
            try:
                conn = _open_listing(str(copy))
                break
            except sqlite3.DatabaseError:
                continue
        if conn is None:
            raise sqlite3.DatabaseError(f"no page size reads {damaged.name}")
        try:
            yield conn
        finally:
            conn.close()
    finally:
        for leftover in (copy, *(copy.with_name(copy.name + s) for s in ("-wal", "-shm", "-journal"))):
            try:
                os.unlink(leftover)
            except FileNotFoundError:
                pass


def _open_listing(address: str) -> sqlite3.Connection:
    conn = sqlite3.connect(address, uri=address.startswith("file:"), isolation_level=None)
    try:
        conn.execute("SELECT name, sql FROM sqlite_master").fetchall()
    except BaseException:
        conn.close()
        raise
    return conn


def _page_sizes(head: bytes) -> list[int]:
    """The page size the header names when it names a valid one, then the others, likeliest first."""
    named = struct.unpack(">H", head[16:18])[0] if len(head) >= 18 else 0
    named = 65536 if named == 1 else named
    return [named, *(s for s in PAGE_SIZES if s != named)] if named in PAGE_SIZES else list(PAGE_SIZES)


def _header(head: bytes, page_size: int, wal: bool) -> bytes:
    """A 100-byte database header: the fields of ``head`` that hold a valid value, defaults for
    the others. The page count is marked stale, so the file's size counts."""
    head = head.ljust(100, b"\x00")
    out = bytearray(head)
    out[0:16] = MAGIC
    out[16:18] = struct.pack(">H", 1 if page_size == 65536 else page_size)
    if out[18] not in (1, 2) or out[19] not in (1, 2):
        out[18] = out[19] = 2 if wal else 1
    out[20] = 0                     # no reserved bytes per page: this backend never asks for them
    out[21:24] = b"\x40\x20\x20"   # the payload fractions SQLite requires
    out[32:40] = bytes(8)           # no free list: only writes read it
    out[52:56] = out[64:68] = bytes(4)   # no auto-vacuum, which this backend never turns on
    counter = struct.unpack(">I", head[24:28])[0]
    out[92:96] = struct.pack(">I", (counter + 1) & 0xFFFFFFFF)   # "valid for" another change: the page count is ignored
    if struct.unpack(">I", head[44:48])[0] not in (1, 2, 3, 4):
        out[44:48] = struct.pack(">I", 4)
    if struct.unpack(">I", head[56:60])[0] not in (1, 2, 3):
        out[56:60] = struct.pack(">I", 1)   # UTF-8, what this backend writes
    if struct.unpack(">I", head[40:44])[0] == 0:
        out[40:44] = struct.pack(">I", 1)
    return bytes(out)


def _write_header(path: Path, header: bytes) -> None:
    with open(path, "r+b") as f:
        f.write(header)
