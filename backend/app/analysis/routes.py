"""Opening, uploading and analysing demos, and their rosters."""

from __future__ import annotations

import logging
import os
from pathlib import Path

from analysis import cache, coach, coverage, recoil, service, uploads
from analysis.record import roster_entry
from library import inspection, records, unreadable
from library.demo_files import require_demo_file
from server.http import max_body
from server.locale import request_language
from server.pool import PoolStopped, PoolTimeout
from server.routing import JSON_TYPE, ApiError, Request, bytes_response, coded_error, id_text

log = logging.getLogger("vantora.analysis")

UPLOAD_LIMIT = 2 << 30          # bytes of one upload request
INSPECTION_TIMEOUT = 120.0
MAX_TARGETS = 64
MAX_GAP_TICKS = 256


def register(app) -> None:
    app.add_schema(cache.SCHEMA)
    app.add_schema(coverage.SCHEMA)
    removed = uploads.clean(app.context)
    if removed:
        log.info("%d uploads no card or analysis uses were removed", removed)
    app.add_route("POST", "/api/demo/open-local", open_local)
    app.add_route("POST", "/api/demo/upload-multiple", upload_multiple)
    app.add_route("POST", "/api/demos/{id}/analyze", analyze_library_demo)
    app.add_route("POST", "/api/demo/parse-multi", parse_multi)
    app.add_route("GET", "/api/demos/{id}/players", demo_players)
    app.add_route("POST", "/api/demo/alias-roster", alias_roster)
    app.add_route("POST", "/api/demo/tactical-coach", tactical_coach)
    app.add_route("POST", "/api/demo/recoil-pattern", recoil_pattern)


# -- rosters -------------------------------------------------------------------------------------

def _inspected(ctx, path: Path) -> dict:
    """Header and roster of a demo file: from its analysis when one is stored, else a parse."""
    with ctx.store.read() as conn:
        record = cache.cached_record(conn, str(path))
    if record is not None:
        return {"players": record["roster"], "match_meta": record["match_meta"]}
    found = ctx.pool.run(inspection.read_header_and_roster, str(path),
                         timeout=INSPECTION_TIMEOUT * getattr(ctx, "parse_timeout_scale", 1.0))
    players = [p for p in found["players"] if p.get("team_number") in (2, 3)] or found["players"]
    return {"players": [roster_entry(p["steamid64"], p["name"], p["team_number"]) for p in players],
            "match_meta": {"map_name": found["header"].get("map_name", "")}}


def _failure(filename: str, code: str, error: str = "", path: str = "", params: dict | None = None) -> dict:
    """A failure record; ``params`` fill the code's text (the path of a file not found)."""
    out = {"id": None, "filename": filename, "code": code, "error": error,
           "params": {"name": filename, **({"path": path} if path else {}), **(params or {})}}
    if path:
        out["path"] = path
    return out


def _inspection_failure(ctx, path: Path, filename: str, error: Exception, shown_path: str = "") -> dict:
    """Why a file could not be read: a time-out says nothing about it, else the reason."""
    if isinstance(error, (PoolTimeout, PoolStopped)):
        return _failure(filename, "DEMO_INSPECTION_TIMEOUT", str(error), shown_path)
    text, params = unreadable.describe(ctx, path, str(error))
    return _failure(filename, "DEMO_INSPECTION_FAILED", text, shown_path, params)


def _upload_record(ctx, path: Path, filename: str) -> dict:
    info = _inspected(ctx, path)
    record = {"filename": filename, "path": str(path), "players": info["players"], "match_meta": info["match_meta"]}
    with ctx.store.read() as conn:
        library_id = records.demo_id_for_path(conn, str(path))
    if library_id is not None:
        record["id"] = library_id
    return record


def open_local(request: Request) -> dict:
    body = request.json_object()
    paths = body.get("paths")
    if not isinstance(paths, list) or not all(isinstance(p, str) for p in paths):
        raise ApiError(400, "'paths' must be a list of texts")
    opened, failed = [], []
    for text in paths:
        name = os.path.basename(text.strip()) or text
        try:
            path = require_demo_file(text)
        except ApiError as error:
            detail = error.detail if isinstance(error.detail, dict) else {}
            failed.append(_failure(name, detail.get("code", "DEMO_FILE_NOT_FOUND"), path=text,
                                   params=detail.get("params")))
            continue
        try:
            opened.append(_upload_record(request.context, path, path.name))
        except Exception as error:
            failed.append(_inspection_failure(request.context, path, path.name, error, str(path)))
    return {"uploads": opened, "failed": failed}


@max_body(UPLOAD_LIMIT)
def upload_multiple(request: Request) -> dict:
    ctx = request.context
    stored_files, failed = [], []
    for part in request.parts():
        if part.name != "files":
            continue
        name = os.path.basename((part.filename or "").replace("\\", "/")) or "demo.dem"
        if not name.lower().endswith(".dem"):
            failed.append(_failure(name, "DEMO_INVALID_EXTENSION"))
            continue
        # Stored under a name of our own (a digest of the content): nothing of the sender's
        # name reaches the file system.
        try:
            stored = uploads.store(ctx, part)
        except OSError as error:
            failed.append(_failure(name, "DEMO_PREPARE_FAILED", f"the upload could not be stored: {error.strerror or error}"))
            continue
        try:
            stored_files.append(_upload_record(ctx, stored, name))
        except Exception as error:
            failed.append(_inspection_failure(ctx, stored, name, error))
    if not stored_files and not failed:
        raise ApiError(400, "No 'files' part in the upload")
    return {"uploads": stored_files, "failed": failed}


# -- analysis ------------------------------------------------------------------------------------

def _targets(body: dict) -> list[str]:
    targets = body.get("target_players", [])
    if targets is None:
        return []
    if not isinstance(targets, list) or not all(isinstance(t, str) for t in targets) or len(targets) > MAX_TARGETS:
        raise ApiError(400, f"'target_players' must be a list of at most {MAX_TARGETS} texts")
    rounds = body.get("freeze_to_death_rounds")
    if rounds is not None and (not isinstance(rounds, list) or not all(isinstance(r, int) for r in rounds)):
        raise ApiError(400, "'freeze_to_death_rounds' must be a list of round numbers or null")
    return targets


def analyze_library_demo(request: Request):
    demo_id = request.int_param("id")
    body = request.json_object()
    targets = _targets(body)
    with request.context.store.read() as conn:
        row = records.demo_row(conn, demo_id)
    if row is None:
        raise ApiError(404, "Demo not found")
    path = require_demo_file(row["path"])
    answer = service.analyse(request.context, path, targets, library_id=demo_id,
                             language=request_language(request.headers, body.get("locale")))
    return bytes_response(answer, JSON_TYPE)


def parse_multi(request: Request):
    body = request.json_object()
    targets = _targets(body)
    path = require_demo_file(request.query_value("path") or request.query_value("filename") or "")
    answer = service.analyse(request.context, path, targets,
                             language=request_language(request.headers, body.get("locale")))
    return bytes_response(answer, JSON_TYPE)


def _library_players(ctx, demo_id: int) -> tuple[list[dict], dict]:
    """A library demo's roster (read from the demo when the record has none) and match facts."""
    with ctx.store.read() as conn:
        row = records.demo_row(conn, demo_id)
        if row is None:
            raise ApiError(404, "Demo not found")
        players = records.players_of(conn, demo_id)
        record = cache.cached_record(conn, row["path"])
    meta = record["match_meta"] if record else {"map_name": row["map_name"], "total_rounds": row["total_rounds"]}
    if not players:
        players = _inspected(ctx, require_demo_file(row["path"]))["players"]
        with ctx.store.transaction() as conn:
            records.set_players(conn, demo_id, players)
    return players, meta


def demo_players(request: Request) -> dict:
    players, meta = _library_players(request.context, request.int_param("id"))
    return {"players": players, "match_meta": meta}


def alias_roster(request: Request) -> dict:
    body = request.json_object()
    demo_id = body.get("id")
    if demo_id not in (None, ""):
        if id_text(demo_id.strip() if isinstance(demo_id, str) else demo_id):
            demo_id = int(demo_id)
        if not isinstance(demo_id, int) or isinstance(demo_id, bool):
            raise ApiError(400, "'id' must be a library id")
        players, _ = _library_players(request.context, demo_id)
    else:
        players = _inspected(request.context, require_demo_file(body.get("path")))["players"]
    if not players:
        raise coded_error(422, "DEMO_INSPECTION_FAILED", message="the demo names no players")
    return {"players": [{"name": p["name"], "steamid64": p["steamid64"], "team_number": p["team_number"]}
                        for p in players]}


# -- reports ------------------------------------------------------------------------------------

def tactical_coach(request: Request) -> dict:
    """The grenade report of a demo (analysed first when no analysis is stored)."""
    body = request.json_object()
    workspace = service.cached_workspace(request.context, require_demo_file(body.get("demo_path")))
    return coach.coach_report({"analysis_workspace": workspace}, request_language(request.headers, body.get("locale")))


def recoil_pattern(request: Request) -> dict:
    body = request.json_object()
    gap = body.get("gap_ticks", 12)
    if isinstance(gap, bool) or not isinstance(gap, int) or not 1 <= gap <= MAX_GAP_TICKS:
        raise ApiError(400, f"'gap_ticks' must be a whole number from 1 to {MAX_GAP_TICKS}")
    _, replay = service.cached_analysis(request.context, require_demo_file(body.get("demo_path")))
    return recoil.recoil_report(replay, gap, request_language(request.headers, body.get("locale")))
