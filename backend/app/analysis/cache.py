"""Analyses kept in the library database, keyed by the demo's path. A stored analysis counts
only while the file has the size and modification time it had and the algorithm version is the
interface's current one; a failed analysis keeps its error text instead of a result."""

from __future__ import annotations

import hashlib
import json
import os
import sqlite3
from dataclasses import dataclass
from pathlib import Path

from analysis import coverage
from analysis.workspace import ALGORITHM_VERSION, STORED_VERSION
from library.records import now_iso

SCHEMA = """
CREATE TABLE IF NOT EXISTS analysis_results (
    path TEXT PRIMARY KEY,
    fingerprint TEXT NOT NULL,
    file_size INTEGER NOT NULL,
    file_mtime REAL NOT NULL,
    algorithm_version TEXT NOT NULL,
    players_json TEXT NOT NULL DEFAULT '[]',
    result_json TEXT,
    replay_json TEXT,
    error_text TEXT NOT NULL DEFAULT '',
    analysed_at TEXT NOT NULL
);
"""
FINGERPRINT_SPAN = 1 << 20


@dataclass(frozen=True)
class DemoFile:
    path: str
    size: int
    mtime: float
    fingerprint: str

    @property
    def filename(self) -> str:
        return os.path.basename(self.path)


def demo_file(path: str | Path) -> DemoFile:
    """The file's identity: size, modification time and a fingerprint of its size, its first and
    its last MiB (a changed demo changes those; reading them costs little even for 500 MB)."""
    text = str(path)
    info = os.stat(text)
    digest = hashlib.sha256(str(info.st_size).encode())
    with open(text, "rb") as f:
        digest.update(f.read(FINGERPRINT_SPAN))
        if info.st_size > 2 * FINGERPRINT_SPAN:
            f.seek(-FINGERPRINT_SPAN, os.SEEK_END)
            digest.update(f.read(FINGERPRINT_SPAN))
    return DemoFile(text, info.st_size, info.st_mtime, digest.hexdigest()[:32])


def _current(conn: sqlite3.Connection, path: str, columns: str = "") -> sqlite3.Row | None:
    """The row of a current analysis (file unchanged, current algorithm), with ``columns``."""
    extra = f", {columns}" if columns else ""
    row = conn.execute("SELECT algorithm_version, file_size, file_mtime, result_json IS NULL AS failed, "
                       f"error_text, players_json{extra} FROM analysis_results WHERE path = ?", (str(path),)).fetchone()
    if row is None or row["algorithm_version"] != STORED_VERSION:
        return None
    try:
        info = os.stat(str(path))
    except FileNotFoundError:
        return row   # the file is gone: what was stored of it stays readable
    except OSError:
        return None
    if info.st_size != row["file_size"] or abs(info.st_mtime - row["file_mtime"]) > 1e-6:
        return None
    return row


def cached_result(conn: sqlite3.Connection, path: str) -> dict | None:
    """The stored analysis answer (every player), or None when missing, stale or failed."""
    row = _current(conn, path, "result_json")
    if row is None or row["failed"]:
        return None
    return json.loads(row["result_json"])


def cached_replay(conn: sqlite3.Connection, path: str) -> tuple[dict, dict] | None:
    """(analysis answer, replay facts) of a current analysis."""
    row = _current(conn, path, "result_json, replay_json")
    if row is None or row["failed"]:
        return None
    return json.loads(row["result_json"]), json.loads(row["replay_json"] or "{}")


def result_error(conn: sqlite3.Connection, path: str) -> str:
    row = _current(conn, path)
    return row["error_text"] if row is not None and row["failed"] else ""


def analysis_index(conn: sqlite3.Connection, path: str) -> dict | None:
    row = _current(conn, path)
    if row is None or row["failed"]:
        return None
    return {"algorithm_version": ALGORITHM_VERSION, "players": json.loads(row["players_json"]),
            "freeze_to_death_round_filter": None, "warnings": coverage.stored(conn, path)}


def store_result(conn: sqlite3.Connection, demo: DemoFile, answer: dict, replay: dict) -> None:
    conn.execute(
        "INSERT OR REPLACE INTO analysis_results (path, fingerprint, file_size, file_mtime, algorithm_version, "
        "players_json, result_json, replay_json, error_text, analysed_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', ?)",
        (demo.path, demo.fingerprint, demo.size, demo.mtime, STORED_VERSION,
         json.dumps(list(answer["players"]), ensure_ascii=False),
         json.dumps(answer, ensure_ascii=False, separators=(",", ":")),
         json.dumps(replay, ensure_ascii=False, separators=(",", ":")), now_iso()))


def store_failure(conn: sqlite3.Connection, demo: DemoFile, text: str) -> None:
    conn.execute(
        "INSERT OR REPLACE INTO analysis_results (path, fingerprint, file_size, file_mtime, algorithm_version, "
        "players_json, result_json, replay_json, error_text, analysed_at) VALUES (?, ?, ?, ?, ?, '[]', NULL, NULL, ?, ?)",
        (demo.path, demo.fingerprint, demo.size, demo.mtime, STORED_VERSION, text, now_iso()))


def forget(conn: sqlite3.Connection, path: str) -> None:
    conn.execute("DELETE FROM analysis_results WHERE path = ?", (str(path),))
