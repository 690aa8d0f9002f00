"""The library list: filters, sort and paging as SQL with bound values only."""

from __future__ import annotations

import json
from datetime import datetime, timezone
from typing import Any

from library import records
from library.busy import busy_cards
from library.moves import copy_of
from server.routing import JSON_TYPE, ApiError, Request, Response, bytes_response, json_response

SORT_COLUMNS = {
    "library": "d.id",
    "date": "COALESCE(d.match_date, d.added_at)",
    "parsed": "d.parsed_at",
    "size": "d.file_size",
    "duration": "d.duration_mins",
    "rounds": "d.total_rounds",
    "map": "d.map_name",
    "filename": "d.filename",
}

STATUS_GROUPS = {
    "done": ("done", "parsed"),
    "parsing": ("parsing", "running", "processing"),
    "loaded": ("loaded",),
    "pending": ("pending",),
    "error": ("error",),
}

MAX_LIMIT = 1000


def _like(text: str) -> str:
    return "%" + text.replace("\\", "\\\\").replace("%", "\\%").replace("_", "\\_") + "%"


def _iso(request: Request, name: str) -> str | None:
    text = (request.query_value(name) or "").strip()
    if not text:
        return None
    try:
        moment = datetime.fromisoformat(text.replace("Z", "+00:00"))
    except ValueError:
        raise ApiError(400, f"Query parameter '{name}' must be an ISO date and time") from None
    if moment.tzinfo is None:
        moment = moment.replace(tzinfo=timezone.utc)
    return moment.astimezone(timezone.utc).isoformat(timespec="seconds").replace("+00:00", "Z")


def where_clause(request: Request) -> tuple[str, list]:
    clauses, values = [], []
    q = (request.query_value("q") or "").strip()
    if q:
        clauses.append("(d.filename LIKE ? ESCAPE '\\' OR d.display_name LIKE ? ESCAPE '\\' OR d.path LIKE ? ESCAPE '\\' "
                       "OR d.map_name LIKE ? ESCAPE '\\' OR d.remark LIKE ? ESCAPE '\\')")
        values += [_like(q)] * 5
    status = (request.query_value("status") or "").strip().lower()
    if status and status != "all":
        group = STATUS_GROUPS.get(status, (status,))
        busy = sorted(busy_cards(request.context).ids())
        clause = f"d.status IN ({', '.join('?' * len(group))})"
        if busy:   # cards being analysed show as "parsing" whatever they hold
            marks = ", ".join("?" * len(busy))
            clause = f"({clause} OR d.id IN ({marks}))" if status == "parsing" else f"({clause} AND d.id NOT IN ({marks}))"
        clauses.append(clause)
        values += [*group, *busy]
    map_name = (request.query_value("map_name") or "").strip()
    if map_name:
        clauses.append("d.map_name = ?")
        values.append(map_name)
    for name, column, op in (("rounds_min", "d.total_rounds", ">="), ("rounds_max", "d.total_rounds", "<=")):
        value = request.query_int(name, minimum=0)
        if value is not None:
            clauses.append(f"{column} {op} ?")
            values.append(value)
    for name, column, op in (("duration_min", "d.duration_mins", ">="), ("duration_max", "d.duration_mins", "<=")):
        value = request.query_float(name)
        if value is not None:
            clauses.append(f"{column} {op} ?")
            values.append(value)
    for name, op in (("date_from", ">="), ("date_to", "<=")):
        value = _iso(request, name)
        if value is not None:
            clauses.append(f"COALESCE(d.match_date, d.parsed_at, d.added_at) {op} ?")
            values.append(value)
    # Player filters: one player of the demo must match all of them at once.
    player, player_values = [], []
    player_query = (request.query_value("player_query") or "").strip()
    if player_query:
        player.append("p.name LIKE ? ESCAPE '\\'")
        player_values.append(_like(player_query))
    steam_query = (request.query_value("steam_query") or "").strip()
    if steam_query:
        player.append("p.steamid64 LIKE ? ESCAPE '\\'")
        player_values.append(_like(steam_query))
    for name, sql in (("min_kills", "p.kills >= ?"), ("max_deaths", "p.deaths <= ?"), ("min_assists", "p.assists >= ?")):
        value = request.query_int(name, minimum=0)
        if value is not None:
            player.append(sql)
            player_values.append(value)
    min_kd = request.query_float("min_kd")
    if min_kd is not None:
        player.append("p.kills IS NOT NULL AND CAST(p.kills AS REAL) / MAX(COALESCE(p.deaths, 0), 1) >= ?")
        player_values.append(min_kd)
    if player:
        clauses.append("EXISTS (SELECT 1 FROM demo_players p WHERE p.demo_id = d.id AND " + " AND ".join(player) + ")")
        values += player_values
    return (" WHERE " + " AND ".join(clauses)) if clauses else "", values


def order_clause(request: Request) -> str:
    key = (request.query_value("sort_key") or "library").strip()
    if key not in SORT_COLUMNS:
        raise ApiError(400, f"Unknown sort_key '{key}'")
    direction = (request.query_value("sort_dir") or ("asc" if key in ("map", "filename") else "desc")).strip().lower()
    if direction not in ("asc", "desc"):
        raise ApiError(400, "sort_dir must be 'asc' or 'desc'")
    column = SORT_COLUMNS[key]
    return f" ORDER BY ({column}) IS NULL, {column} {direction.upper()}, d.id {direction.upper()}"


def paging(request: Request, default_limit: int) -> tuple[int, int]:
    limit = request.query_int("limit", default_limit, minimum=0, maximum=MAX_LIMIT)
    offset = request.query_int("offset", 0, minimum=0)
    return limit, offset


def cards_response(value: Any) -> Response:
    """The JSON answer of cards that may carry their stored analyses (JSON texts of their own,
    put in as they are, ``analysis.answer_parts``)."""
    try:
        from analysis.answer_parts import dumps
    except ImportError:
        return json_response(value)
    return bytes_response(dumps(value), JSON_TYPE)


def item_dict(conn, row, *, with_result: bool = False, language: str = "zh",
              busy: frozenset[int] = frozenset()) -> dict:
    """The card as the interface reads it; ``busy``: the ids being analysed now."""
    players = records.players_of(conn, row["id"])
    item = {
        "id": row["id"],
        "filename": row["filename"],
        "display_name": row["display_name"],
        "path": row["path"],
        "status": records.STATUS_PARSING if row["id"] in busy else row["status"],
        "error_msg": row["error_msg"],
        "error_text": row["error_text"],
        "error_params": json.loads(row["error_params_json"] or "{}"),
        "map_name": row["map_name"],
        "total_rounds": row["total_rounds"],
        "duration_mins": row["duration_mins"],
        "match_date": row["match_date"],
        "parsed_at": row["parsed_at"],
        "added_at": row["added_at"],
        "source": row["source"],
        "team_a_name": row["team_a_name"],
        "team_b_name": row["team_b_name"],
        "team_a_score": row["team_a_score"],
        "team_b_score": row["team_b_score"],
        "players": players,
        "primary_target": row["primary_target"],
        "analyzed_targets": json.loads(row["analyzed_targets_json"] or "[]"),
        "analysis_index": None,
        "has_player_keyboard_input": None if row["has_player_keyboard_input"] is None else bool(row["has_player_keyboard_input"]),
        "remark": row["remark"],
        "clip_count": row["clip_count"],
        "has_result": bool(row["has_result"]),
        "file_size": row["file_size"],
        "four_k_count": row["four_k_count"],
        "five_k_count": row["five_k_count"],
        "copy_of": copy_of(conn, row),
    }
    cache = records.analysis_cache()
    if cache is not None:
        item["analysis_index"] = cache.analysis_index(conn, row["path"])
        if with_result:
            from analysis.answer_parts import RawJson
            result = cache.answer_json(conn, row["path"], language)
            if result is not None:
                item["result"] = RawJson(result)
            item["result_error"] = cache.result_error(conn, row["path"])
    return item


def compact(request: Request) -> dict:
    where, values = where_clause(request)
    order = order_clause(request)
    limit, offset = paging(request, 12)
    with request.context.store.read() as conn:
        total = conn.execute(f"SELECT COUNT(*) FROM demos d{where}", values).fetchone()[0]
        rows = conn.execute(f"SELECT d.* FROM demos d{where}{order} LIMIT ? OFFSET ?", [*values, limit, offset]).fetchall()
        busy = busy_cards(request.context).ids()
        items = [item_dict(conn, row, busy=busy) for row in rows]
    return {"items": items, "total": total}


def ids(request: Request) -> dict:
    where, values = where_clause(request)
    order = order_clause(request)
    limit, offset = paging(request, MAX_LIMIT)
    with request.context.store.read() as conn:
        rows = conn.execute(f"SELECT d.id FROM demos d{where}{order} LIMIT ? OFFSET ?", [*values, limit, offset]).fetchall()
    return {"ids": [r[0] for r in rows]}
