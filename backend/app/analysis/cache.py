"""Analyses kept in the library database, keyed by the demo's path. A stored analysis counts
only while the file has the size and modification time it had and the algorithm version is the
interface's current one; a failed analysis keeps its error text instead of a result.

A stored analysis is kept in pieces that each path reads on its own: its record (the match
facts, the library card's summary and the roster: ``result_json``), the answer's parts
(``analysis_parts``, per language: ``analysis.answer_parts``), the player keys and the replay
facts. What is stored is read back with care: a record that is not JSON, or a part that is not
what was written (each language's parts are stored with their lengths and CRC-32 sums), counts
as missing, so the demo is analysed again and stored anew instead of being answered damaged."""

from __future__ import annotations

import json
import logging
import os
import sqlite3
import zlib
from dataclasses import dataclass
from pathlib import Path

from analysis import answer_parts, coverage
from analysis.workspace import ALGORITHM_VERSION, STORED_VERSION
from library.demo_files import fingerprint
from library.records import now_iso

log = logging.getLogger("vantora.analysis")

# The analyses' version with the layout of what is stored of them: an analysis stored in
# another layout is made again.
STORED = f"{STORED_VERSION}/parts-2"
STORED_LANGUAGE = "zh"   # the language of the parts an analysis is stored with
CHECKS = "checks"        # the part of a language that holds each other part's length and CRC-32
RECORD_KEYS = ("match_meta", "summary", "roster")

SCHEMA = """
CREATE TABLE IF NOT EXISTS analysis_parts (
    path TEXT NOT NULL,
    language TEXT NOT NULL,
    part TEXT NOT NULL,
    body BLOB NOT NULL,
    PRIMARY KEY (path, language, part)
);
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
    """The file's identity: size, modification time and fingerprint."""
    text = str(path)
    mtime = os.stat(text).st_mtime
    size, digest = fingerprint(text)
    return DemoFile(text, size, mtime, digest)


def _current(conn: sqlite3.Connection, path: str, columns: str = "") -> sqlite3.Row | None:
    """The row of a current analysis (file unchanged, current algorithm and layout), with ``columns``."""
    extra = f", {columns}" if columns else ""
    row = conn.execute("SELECT algorithm_version, file_size, file_mtime, result_json IS NULL AS failed, analysed_at, "
                       f"error_text, players_json{extra} FROM analysis_results WHERE path = ?", (str(path),)).fetchone()
    if row is None or row["algorithm_version"] != STORED:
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


def stored_version(conn: sqlite3.Connection, path: str) -> str | None:
    """What identifies the current analysis of the demo (when it was made), or None: a memory
    copy of anything made from it holds while this stays the same."""
    row = _current(conn, path)
    return None if row is None or row["failed"] else f"{row['analysed_at']}/{row['file_size']}/{row['file_mtime']}"


def cached_record(conn: sqlite3.Connection, path: str) -> dict | None:
    """The small facts of a current analysis: "match_meta", "summary" (what the library card
    shows) and "roster" (the analysed players as rosters list them); None when missing, stale
    or failed."""
    row = _current(conn, path, "result_json")
    if row is None or row["failed"]:
        return None
    record = answer_parts.read_back(row["result_json"])
    if not isinstance(record, dict) or any(key not in record for key in RECORD_KEYS) \
            or not isinstance(answer_parts.read_back(row["players_json"]), list):
        log.warning("the stored analysis record of %s does not read back; it counts as missing", path)
        return None
    return record


def _check(body: bytes) -> list[int]:
    return [len(body), zlib.crc32(body)]


def _parts(conn: sqlite3.Connection, path: str, language: str,
           names: list[str] | None = None) -> dict[str, bytes] | None:
    """The parts of ``language`` (all, or ``names``) as they were written; None when that
    language is not kept or one of them is missing or not what was written."""
    if names is None:
        rows = conn.execute("SELECT part, body FROM analysis_parts WHERE path = ? AND language = ?",
                            (str(path), language)).fetchall()
    else:
        marks = ",".join("?" * (len(names) + 1))
        rows = conn.execute(f"SELECT part, body FROM analysis_parts WHERE path = ? AND language = ? AND part IN ({marks})",
                            (str(path), language, CHECKS, *names)).fetchall()
    found = {r["part"]: bytes(r["body"]) for r in rows}
    checks = answer_parts.read_back(found.pop(CHECKS, None))
    if not isinstance(checks, dict):
        if found:
            log.warning("the stored %s analysis parts of %s have no sums; they count as missing", language, path)
        return None
    wanted = list(checks) if names is None else names
    if any(name not in found or checks.get(name) != _check(found[name]) for name in wanted) \
            or (names is None and len(found) != len(checks)):
        log.warning("a stored %s analysis part of %s is not what was written; it counts as missing", language, path)
        return None
    return found


def cached_head(conn: sqlite3.Connection, path: str, language: str = STORED_LANGUAGE) -> dict | None:
    """The head part of a current analysis in ``language`` (None when missing, stale, failed or
    not yet made in that language)."""
    if cached_record(conn, path) is None:
        return None
    parts = _parts(conn, path, language, [answer_parts.HEAD])
    return answer_parts.head_of(parts) if parts is not None else None


def cached_parts(conn: sqlite3.Connection, path: str, language: str = STORED_LANGUAGE,
                 players: list[str] | None = None) -> dict[str, bytes] | None:
    """The parts of a current analysis in ``language``: every one, or the head, the rounds and the
    named players' parts. None when missing, stale, failed or not made in that language."""
    if cached_record(conn, path) is None:
        return None
    names = None if players is None else [answer_parts.HEAD, answer_parts.ROUNDS,
                                          *(answer_parts.PLAYER + k for k in players)]
    parts = _parts(conn, path, language, names)
    return parts if parts is not None and answer_parts.HEAD in parts and answer_parts.ROUNDS in parts else None


def answer_json(conn: sqlite3.Connection, path: str, language: str, targets: list | None = None,
                extra: dict | None = None, transform: dict | None = None) -> bytes | None:
    """The stored answer's JSON text for ``targets`` (every player when none) in ``language``,
    with the map frame ``transform`` when given and the members of ``extra``; None when no
    current analysis is stored. Parts not kept in ``language`` are made from the stored ones
    for this answer only (``analysis.service`` keeps them)."""
    head = cached_head(conn, path, language)
    if head is None:
        if language == STORED_LANGUAGE:
            return None
        stored = cached_parts(conn, path)
        if stored is None:
            return None
        made = answer_parts.localized(stored, language)
        head = answer_parts.head_of(made)
        parts = made
        keys = answer_parts.chosen_keys(head, targets)
    else:
        keys = answer_parts.chosen_keys(head, targets)
        parts = cached_parts(conn, path, language, keys)
        if parts is None:
            return None
    if transform is not None:
        head["analysis_workspace"]["map_transform"] = transform
    return answer_parts.assemble(head, parts[answer_parts.ROUNDS],
                                 [(k, parts[answer_parts.PLAYER + k]) for k in keys], extra)


def cached_replay(conn: sqlite3.Connection, path: str) -> tuple[dict, dict] | None:
    """(the workspace's head, replay facts) of a current analysis: what the 2D replay reads."""
    row = _current(conn, path, "replay_json")
    if row is None or row["failed"]:
        return None
    head = cached_head(conn, path)
    replay = answer_parts.read_back(row["replay_json"] or "{}")
    if head is None or not isinstance(replay, dict):
        return None
    return head["analysis_workspace"], replay


def result_error(conn: sqlite3.Connection, path: str) -> str:
    row = _current(conn, path)
    return row["error_text"] if row is not None and row["failed"] else ""


def analysis_index(conn: sqlite3.Connection, path: str) -> dict | None:
    row = _current(conn, path)
    players = None if row is None or row["failed"] else answer_parts.read_back(row["players_json"])
    if not isinstance(players, list):
        return None
    return {"algorithm_version": ALGORITHM_VERSION, "players": players,
            "freeze_to_death_round_filter": None, "warnings": coverage.stored(conn, path)}


def store_result(conn: sqlite3.Connection, demo: DemoFile, record: dict, parts: dict[str, bytes],
                 player_keys: list[str], replay: bytes) -> None:
    """A new analysis of the demo: its record, its parts in the stored language (any in another
    language are dropped) and its replay facts (JSON text)."""
    conn.execute(
        "INSERT OR REPLACE INTO analysis_results (path, fingerprint, file_size, file_mtime, algorithm_version, "
        "players_json, result_json, replay_json, error_text, analysed_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', ?)",
        (demo.path, demo.fingerprint, demo.size, demo.mtime, STORED,
         json.dumps(player_keys, ensure_ascii=False),
         json.dumps(record, ensure_ascii=False, separators=(",", ":")),
         replay.decode("utf-8"), now_iso()))
    conn.execute("DELETE FROM analysis_parts WHERE path = ?", (demo.path,))
    store_parts(conn, demo.path, STORED_LANGUAGE, parts)


def store_parts(conn: sqlite3.Connection, path: str, language: str, parts: dict[str, bytes]) -> None:
    """Every part of one language, with the sums they are read back by."""
    checks = answer_parts.json_text({name: _check(body) for name, body in parts.items()})
    conn.execute("DELETE FROM analysis_parts WHERE path = ? AND language = ?", (str(path), language))
    conn.executemany("INSERT INTO analysis_parts (path, language, part, body) VALUES (?, ?, ?, ?)",
                     [(str(path), language, name, body) for name, body in [*parts.items(), (CHECKS, checks)]])


def store_failure(conn: sqlite3.Connection, demo: DemoFile, text: str) -> None:
    conn.execute(
        "INSERT OR REPLACE INTO analysis_results (path, fingerprint, file_size, file_mtime, algorithm_version, "
        "players_json, result_json, replay_json, error_text, analysed_at) VALUES (?, ?, ?, ?, ?, '[]', NULL, NULL, ?, ?)",
        (demo.path, demo.fingerprint, demo.size, demo.mtime, STORED, text, now_iso()))
    conn.execute("DELETE FROM analysis_parts WHERE path = ?", (demo.path,))


def stored_fingerprint(conn: sqlite3.Connection, path: str) -> str | None:
    """The fingerprint of the file an analysis stored under ``path`` was made of."""
    row = conn.execute("SELECT fingerprint FROM analysis_results WHERE path = ?", (str(path),)).fetchone()
    return row[0] if row else None


def move(conn: sqlite3.Connection, old: str, new: str, mtime: float) -> None:
    """The stored analysis of a file that was renamed or moved (its content the same) goes with
    it; whatever was stored under the new path gives way."""
    for table in ("analysis_results", "analysis_parts"):
        conn.execute(f"DELETE FROM {table} WHERE path = ?", (new,))
        conn.execute(f"UPDATE {table} SET path = ? WHERE path = ?", (new, old))
    conn.execute("UPDATE analysis_results SET file_mtime = ? WHERE path = ?", (mtime, new))
    coverage.move(conn, old, new)


def forget(conn: sqlite3.Connection, path: str) -> None:
    conn.execute("DELETE FROM analysis_results WHERE path = ?", (str(path),))
    conn.execute("DELETE FROM analysis_parts WHERE path = ?", (str(path),))
