"""Reading and writing library records. Every function takes an open connection (from
``store.transaction()`` for writes, ``store.read()`` for reads); values are always bound."""

from __future__ import annotations

import json
import sqlite3
from datetime import datetime, timezone
from typing import Any, Iterable

STATUS_LOADED = "loaded"
STATUS_PARSING = "parsing"
STATUS_DONE = "done"
STATUS_ERROR = "error"
FILE_GONE = "DEMO_FILE_NOT_FOUND"   # the error of a card whose file is gone


def now_iso() -> str:
    return datetime.now(timezone.utc).isoformat(timespec="seconds").replace("+00:00", "Z")


def analysis_cache():
    """The analysis area's stored analyses (``analysis.cache``), when that area is present."""
    try:
        from analysis import cache
    except ImportError:
        return None
    return cache


def demo_row(conn: sqlite3.Connection, demo_id: int) -> sqlite3.Row | None:
    return conn.execute("SELECT * FROM demos WHERE id = ?", (demo_id,)).fetchone()


def demo_id_for_path(conn: sqlite3.Connection, path: str) -> int | None:
    row = conn.execute("SELECT id FROM demos WHERE path = ?", (path,)).fetchone()
    return row[0] if row else None


def players_of(conn: sqlite3.Connection, demo_id: int) -> list[dict]:
    rows = conn.execute(
        "SELECT steamid64, name, team_number, kills, deaths, assists FROM demo_players "
        "WHERE demo_id = ? ORDER BY position", (demo_id,)).fetchall()
    return [player_entry(r) for r in rows]


def player_entry(row: Any) -> dict:
    steamid = str(row["steamid64"])
    return {
        "name": row["name"],
        "team_number": row["team_number"],
        "steamid64": steamid,
        "player_key": f"steamid:{steamid}" if steamid and steamid != "0" else f"name:{row['name']}",
    }


def set_players(conn: sqlite3.Connection, demo_id: int, players: Iterable[dict]) -> None:
    """Replaces the roster: dicts with ``steamid64``, ``name``, ``team_number`` and optionally
    ``kills``, ``deaths``, ``assists`` (the library's filters read those)."""
    conn.execute("DELETE FROM demo_players WHERE demo_id = ?", (demo_id,))
    conn.executemany(
        "INSERT INTO demo_players (demo_id, position, steamid64, name, team_number, kills, deaths, assists) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        [(demo_id, i, str(p.get("steamid64") or ""), str(p.get("name") or ""), p.get("team_number"),
          p.get("kills"), p.get("deaths"), p.get("assists")) for i, p in enumerate(players)])


def set_status(conn: sqlite3.Connection, demo_id: int, status: str, error_msg: str = "",
               error_text: str = "", error_params: dict | None = None) -> None:
    """``error_params`` fill the placeholders of the error code's text (``{"path": …}``)."""
    conn.execute("UPDATE demos SET status = ?, error_msg = ?, error_text = ?, error_params_json = ? WHERE id = ?",
                 (status, error_msg, error_text, json.dumps(error_params or {}, ensure_ascii=False), demo_id))


def is_marked_gone(row: Any) -> bool:
    return row["status"] == STATUS_ERROR and row["error_msg"] == FILE_GONE


def stored_status(row: Any) -> str:
    """What a card shows without an error: "done" with a stored analysis, else "loaded"."""
    return STATUS_DONE if row["has_result"] else STATUS_LOADED


SUMMARY_COLUMNS = ("map_name", "total_rounds", "duration_mins", "match_date", "team_a_name", "team_b_name",
                   "team_a_score", "team_b_score", "clip_count", "four_k_count", "five_k_count",
                   "primary_target", "has_player_keyboard_input", "analysis_index")


def record_analysis(conn: sqlite3.Connection, demo_id: int, summary: dict) -> None:
    """Stores what an analysis found on the demo's card: any of ``SUMMARY_COLUMNS``, plus
    ``analyzed_targets`` (list) and ``players`` (roster with kills/deaths/assists); the card
    becomes "done" with ``parsed_at`` now and ``has_result`` set."""
    columns = [c for c in SUMMARY_COLUMNS if c in summary]
    values = [summary[c] for c in columns]
    if "analyzed_targets" in summary:
        columns.append("analyzed_targets_json")
        values.append(json.dumps(list(summary["analyzed_targets"]), ensure_ascii=False))
    assignments = "".join(f", {c} = ?" for c in columns)
    conn.execute(
        f"UPDATE demos SET status = ?, error_msg = '', error_text = '', error_params_json = '{{}}', parsed_at = ?, "
        f"has_result = 1{assignments} "
        "WHERE id = ?", (STATUS_DONE, now_iso(), *values, demo_id))
    if "players" in summary:
        set_players(conn, demo_id, summary["players"])
