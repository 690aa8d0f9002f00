"""Cards follow their files by content.

A file renamed or moved inside the watched folders is found by a scan under a path no card has,
with the size and fingerprint (``demo_files.fingerprint``) of a card whose file is gone: that
card, with its stored analysis, takes the new path. A second file of the same content (a copy,
a link) keeps a card of its own, shown as a copy of the first card (``copy_of``).

Only files whose size equals that of a card whose file is gone are read for their fingerprint,
so a scan reads nothing more while no card lost its file.
"""

from __future__ import annotations

import logging
import os
import sqlite3
from collections import defaultdict
from pathlib import Path

from library import records
from library.demo_files import fingerprint

log = logging.getLogger("vantora.library")


def follow_moves(ctx, gone: list[sqlite3.Row], found: dict[str, tuple[Path, os.stat_result, Path]],
                 card_paths: set[str]) -> set[int]:
    """Gives each card of ``gone`` (cards whose file is not there) a found file of its content
    that no card holds; answers the ids of the cards that moved."""
    by_size: dict[int, list[sqlite3.Row]] = defaultdict(list)
    for row in gone:
        if row["file_size"] is not None:
            by_size[row["file_size"]].append(row)
    moves = []
    for key, (path, info, _) in found.items():
        candidates = by_size.get(info.st_size)
        if key in card_paths or not candidates:
            continue
        try:
            size, digest = fingerprint(path)
        except OSError:
            continue
        with ctx.store.read() as conn:
            card = next((row for row in candidates if _fingerprint_of(conn, row) == digest), None)
        if card is not None and size == card["file_size"]:
            candidates.remove(card)
            moves.append((card, path, info, digest))
    if not moves:
        return set()
    cache = records.analysis_cache()
    with ctx.activity.writing("scan"), ctx.store.transaction() as conn:
        for card, path, info, digest in moves:
            conn.execute("DELETE FROM discovered WHERE path = ?", (str(path),))
            conn.execute("UPDATE demos SET path = ?, filename = ?, file_mtime = ?, content_fingerprint = ? WHERE id = ?",
                         (str(path), path.name, info.st_mtime, digest, card["id"]))
            if records.is_marked_gone(card):
                records.set_status(conn, card["id"], records.stored_status(card))
            if cache is not None:
                cache.move(conn, card["path"], str(path), info.st_mtime)
            log.info("the file of card %d moved: %s -> %s", card["id"], card["path"], path)
    return {card["id"] for card, *_ in moves}


def _fingerprint_of(conn: sqlite3.Connection, card: sqlite3.Row) -> str | None:
    """The card's own, else (a card made by an earlier version) that of its stored analysis."""
    if card["content_fingerprint"]:
        return card["content_fingerprint"]
    cache = records.analysis_cache()
    return cache.stored_fingerprint(conn, card["path"]) if cache is not None else None


def copy_of(conn: sqlite3.Connection, row: sqlite3.Row) -> dict | None:
    """The first card whose file has the content of this card's file (and is there), or None."""
    if not row["content_fingerprint"]:
        return None
    first = conn.execute(
        "SELECT id, filename, path FROM demos WHERE file_size = ? AND content_fingerprint = ? AND id < ? "
        "AND NOT (status = ? AND error_msg = ?) ORDER BY id LIMIT 1",
        (row["file_size"], row["content_fingerprint"], row["id"], records.STATUS_ERROR, records.FILE_GONE)).fetchone()
    return {"id": first["id"], "filename": first["filename"], "path": first["path"]} if first else None
