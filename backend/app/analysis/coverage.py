"""What an analysis could not cover, said once: a demo whose data ends before the file says it
should, and (from the events, ``analysis.killers``) players the demo does not identify.

The warnings travel in the workspace (``analysis_workspace.warnings``: code and parameters, the
interface writes the text) and, so that the library's cards can show them without reading the
whole stored analysis, in a small table beside it that the analysis index reads.
"""

from __future__ import annotations

import json
import os
import sqlite3
import struct

from analysis.answer_parts import read_back

DEMO_ENDS_EARLY = "DEMO_ENDS_EARLY"
UNTRACKED_PLAYERS = "UNTRACKED_PLAYERS"

SCHEMA = """
CREATE TABLE IF NOT EXISTS analysis_warnings (
    path TEXT PRIMARY KEY,
    warnings_json TEXT NOT NULL DEFAULT '[]'
);
"""
# The file header: the magic, then the offsets of the file-info and spawn-groups frames, which
# the game writes when it ends a recording (after its stop command).
FILE_HEADER = struct.Struct("<8sII")
MAGIC = b"PBDEMS2\x00"


def ends_early(path: str, end_tick: int, tick_rate: int) -> dict | None:
    """The warning of a demo whose data stops early, or None: a file shorter than the offset of
    the closing file-info frame its header gives (a cut copy), or a recording never finished
    (no offsets: the game never wrote its stop command and file info)."""
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        head = f.read(FILE_HEADER.size)
    if len(head) < FILE_HEADER.size:
        return None
    magic, file_info, _ = FILE_HEADER.unpack(head)
    if magic != MAGIC:
        return None
    params = {"bytes": size, "end_tick": end_tick, "seconds": round(end_tick / max(1, tick_rate), 1)}
    if file_info == 0:
        return {"code": DEMO_ENDS_EARLY, "params": {"kind": "unfinished", **params}}
    if size <= file_info:
        return {"code": DEMO_ENDS_EARLY, "params": {"kind": "cut", "expected_bytes": file_info, **params}}
    return None


def store(conn: sqlite3.Connection, path: str, warnings: list[dict]) -> None:
    conn.execute("INSERT OR REPLACE INTO analysis_warnings (path, warnings_json) VALUES (?, ?)",
                 (str(path), json.dumps(warnings, ensure_ascii=False)))


def stored(conn: sqlite3.Connection, path: str) -> list[dict]:
    row = conn.execute("SELECT warnings_json FROM analysis_warnings WHERE path = ?", (str(path),)).fetchone()
    warnings = read_back(row[0]) if row is not None else None
    return warnings if isinstance(warnings, list) else []


def move(conn: sqlite3.Connection, old: str, new: str) -> None:
    conn.execute("DELETE FROM analysis_warnings WHERE path = ?", (new,))
    conn.execute("UPDATE analysis_warnings SET path = ? WHERE path = ?", (new, old))
