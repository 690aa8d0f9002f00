"""Plain storage: clip-editor projects with their snapshots, style presets, montage drafts and
the list of recorded clips (empty until something records)."""

from __future__ import annotations

import os
import sqlite3
from contextlib import contextmanager

from server.routing import ApiError, Request, id_text, storage_failed
from snipline.schema import BodyRefused, check_body
from storage import documents
from store.database import is_no_room

PROJECT = "snipline_project"
SNAPSHOT = "snipline_project_snapshot"
PRESET = "snipline_preset"
DRAFT = "montage_draft"
SNAPSHOTS_KEPT = 30
PRESET_KINDS = ("color_grade", "transition_rhythm", "packaging_bundle")
MAX_NAME = 200


def register(app) -> None:
    add = app.add_route
    add("GET", "/api/snipline/projects", list_projects)
    add("POST", "/api/snipline/projects", create_project)
    add("POST", "/api/snipline/projects/batch-delete", batch_delete_projects)
    add("GET", "/api/snipline/projects/{id}", get_project)
    add("PATCH", "/api/snipline/projects/{id}", update_project)
    add("DELETE", "/api/snipline/projects/{id}", delete_project)
    add("GET", "/api/snipline/projects/{id}/snapshots", list_snapshots)
    add("POST", "/api/snipline/projects/{id}/snapshots/{snapshot}/restore", restore_snapshot)
    add("GET", "/api/snipline/presets", list_presets)
    add("POST", "/api/snipline/presets", create_preset)
    add("DELETE", "/api/snipline/presets/{id}", delete_preset)
    add("GET", "/api/montage/projects", list_drafts)
    add("POST", "/api/montage/projects", save_draft)
    add("GET", "/api/montage/projects/{id}", get_draft)
    add("DELETE", "/api/montage/projects/{id}", delete_draft)
    add("GET", "/api/recorded-clips", list_recorded_clips)
    add("DELETE", "/api/recorded-clips/{id}", delete_recorded_clip)
    add("POST", "/api/recorded-clips/batch-delete", batch_delete_recorded_clips)
    add("POST", "/api/recorded-clips/purge-missing", purge_missing_recorded_clips)
    add("PATCH", "/api/recorded-clips/{id}/duration", set_recorded_clip_duration)


def _name(body: dict, default: str = "") -> str:
    name = body.get("name", default)
    if name is None:
        name = default
    if not isinstance(name, str):
        raise ApiError(400, "'name' must be a text")
    name = name.strip()
    if len(name) > MAX_NAME:
        raise ApiError(400, f"'name' is longer than {MAX_NAME} characters")
    return name


def _body(value, what: str = "body") -> dict:
    if value is None:
        return {}
    if not isinstance(value, dict):
        raise ApiError(400, f"'{what}' must be a JSON object")
    return value


def _project_body(value) -> dict:
    """A project body as sent: the schema and the ranges the backend owns are checked (422 with
    the code and the field otherwise); an empty one is the default body."""
    body = _body(value) or {"schema_version": 3}
    try:
        return check_body(body)
    except BodyRefused as refused:
        raise refused.api_error() from None


@contextmanager
def _saving(store):
    """One write transaction of documents: a document too large is a 413, a disk with no room
    for it a 507 (nothing is stored either way)."""
    try:
        with store.transaction() as conn:
            yield conn
    except documents.DocumentTooLarge as error:
        raise ApiError(413, f"Document too large: {error}") from None
    except sqlite3.OperationalError as error:
        if not is_no_room(error):
            raise
        raise storage_failed("The document", error) from None


def _project_answer(doc: dict) -> dict:
    return {"id": doc["id"], "name": doc["name"], "body": doc["body"], "created_at": doc["created_at"],
            "updated_at": doc["updated_at"]}


def _require(doc, what: str):
    if doc is None:
        raise ApiError(404, f"{what} not found")
    return doc


def list_projects(request: Request) -> dict:
    limit = request.query_int("limit", 50, minimum=0, maximum=1000)
    offset = request.query_int("offset", 0, minimum=0)
    with request.context.store.read() as conn:
        items, total = documents.listing(conn, PROJECT, limit, offset)
    return {"items": [{"id": d["id"], "name": d["name"], "created_at": d["created_at"], "updated_at": d["updated_at"]}
                      for d in items], "total": total}


def create_project(request: Request) -> dict:
    body = request.json_object()
    name = _name(body, "Untitled project") or "Untitled project"
    source = body.get("duplicate_from")
    if source is not None and (isinstance(source, bool) or not (isinstance(source, int) and source >= 0 or id_text(source))):
        raise ApiError(400, "'duplicate_from' must be a project id")
    project_body = _project_body(body.get("body")) if source is None else None
    with _saving(request.context.store) as conn:
        if source is not None:
            project_body = _require(documents.get(conn, PROJECT, int(source)), "Project")["body"] or {"schema_version": 3}
        doc = documents.create(conn, PROJECT, name, project_body)
    return _project_answer(doc)


def get_project(request: Request) -> dict:
    with request.context.store.read() as conn:
        return _project_answer(_require(documents.get(conn, PROJECT, request.int_param("id")), "Project"))


def update_project(request: Request) -> dict:
    project_id = request.int_param("id")
    body = request.json_object()
    sent_body = _project_body(body["body"]) if body.get("body") is not None else None
    with _saving(request.context.store) as conn:
        current = _require(documents.get(conn, PROJECT, project_id), "Project")
        name = _name(body, current["name"]) or current["name"]
        new_body = current["body"] if sent_body is None else sent_body
        if new_body != current["body"]:
            documents.create(conn, SNAPSHOT, current["name"], current["body"], parent_id=project_id)
            documents.trim_children(conn, SNAPSHOT, project_id, SNAPSHOTS_KEPT)
        doc = documents.update(conn, PROJECT, project_id, name, new_body)
    return _project_answer(doc)


def delete_project(request: Request) -> dict:
    with request.context.store.transaction() as conn:
        if not documents.delete(conn, PROJECT, request.int_param("id")):
            raise ApiError(404, "Project not found")
    return {"ok": True}


def _ids(body: dict) -> list[int]:
    ids = body.get("ids")
    if not isinstance(ids, list):
        raise ApiError(400, "'ids' must be a list")
    out = []
    for value in ids:
        if isinstance(value, bool) or not (isinstance(value, int) or id_text(value)):
            raise ApiError(400, "'ids' must hold integer ids")
        out.append(int(value))
    return out


def batch_delete_projects(request: Request) -> dict:
    ids = _ids(request.json_object())
    with request.context.store.transaction() as conn:
        deleted = [i for i in ids if documents.delete(conn, PROJECT, i)]
    return {"deleted": len(deleted), "ids": deleted, "not_found": [i for i in ids if i not in deleted]}


def list_snapshots(request: Request) -> dict:
    project_id = request.int_param("id")
    with request.context.store.read() as conn:
        _require(documents.get(conn, PROJECT, project_id), "Project")
        items, total = documents.listing(conn, SNAPSHOT, SNAPSHOTS_KEPT, 0, parent_id=project_id)
    return {"items": [{"id": d["id"], "project_id": project_id, "name": d["name"], "created_at": d["created_at"]}
                      for d in items], "total": total}


def restore_snapshot(request: Request) -> dict:
    project_id = request.int_param("id")
    snapshot_id = request.int_param("snapshot")
    with _saving(request.context.store) as conn:
        current = _require(documents.get(conn, PROJECT, project_id), "Project")
        snapshot = _require(documents.get(conn, SNAPSHOT, snapshot_id), "Snapshot")
        if snapshot["parent_id"] != project_id:
            raise ApiError(404, "Snapshot not found")
        documents.create(conn, SNAPSHOT, current["name"], current["body"], parent_id=project_id)
        documents.trim_children(conn, SNAPSHOT, project_id, SNAPSHOTS_KEPT)
        doc = documents.update(conn, PROJECT, project_id, current["name"], snapshot["body"])
    return _project_answer(doc)


def _preset_answer(doc: dict) -> dict:
    body = doc["body"]
    return {"id": doc["id"], "name": doc["name"], "kind": body.get("kind"), "body": body.get("body"),
            "source_project_id": body.get("source_project_id"), "created_at": doc["created_at"]}


def list_presets(request: Request) -> dict:
    limit = request.query_int("limit", 200, minimum=0, maximum=1000)
    with request.context.store.read() as conn:
        items, total = documents.listing(conn, PRESET, limit, 0)
    return {"items": [_preset_answer(d) for d in items], "total": total}


def create_preset(request: Request) -> dict:
    body = request.json_object()
    name = _name(body)
    if not name:
        raise ApiError(400, "A preset needs a name")
    kind = body.get("kind", "color_grade")
    if kind not in PRESET_KINDS:
        raise ApiError(400, f"'kind' must be one of {', '.join(PRESET_KINDS)}")
    stored = {"kind": kind, "body": _body(body.get("body")), "source_project_id": body.get("source_project_id")}
    with _saving(request.context.store) as conn:
        doc = documents.create(conn, PRESET, name, stored)
    return _preset_answer(doc)


def delete_preset(request: Request) -> dict:
    with request.context.store.transaction() as conn:
        if not documents.delete(conn, PRESET, request.int_param("id")):
            raise ApiError(404, "Preset not found")
    return {"ok": True}


def _draft_summary(doc: dict) -> dict:
    body = doc["body"]
    return {"id": doc["id"], "name": doc["name"], "output_filename": body.get("output_filename"),
            "clip_count": len(body.get("recorded_clip_ids") or []), "has_bgm": bool(body.get("bgm_path")),
            "created_at": doc["created_at"], "updated_at": doc["updated_at"]}


def list_drafts(request: Request) -> dict:
    limit = request.query_int("limit", 100, minimum=0, maximum=1000)
    offset = request.query_int("offset", 0, minimum=0)
    with request.context.store.read() as conn:
        items, total = documents.listing(conn, DRAFT, limit, offset)
    return {"items": [_draft_summary(d) for d in items], "total": total}


def save_draft(request: Request) -> dict:
    body = request.json_object()
    name = _name(body)
    draft_id = body.get("project_id")
    with _saving(request.context.store) as conn:
        if draft_id is None:
            doc = documents.create(conn, DRAFT, name, body)
        else:
            if isinstance(draft_id, bool) or not isinstance(draft_id, int):
                raise ApiError(400, "'project_id' must be an integer or null")
            doc = _require(documents.update(conn, DRAFT, draft_id, name, body), "Montage draft")
    return {"id": doc["id"], "body": doc["body"]}


def get_draft(request: Request) -> dict:
    with request.context.store.read() as conn:
        doc = _require(documents.get(conn, DRAFT, request.int_param("id")), "Montage draft")
    return {**_draft_summary(doc), "body": doc["body"]}


def delete_draft(request: Request) -> dict:
    with request.context.store.transaction() as conn:
        if not documents.delete(conn, DRAFT, request.int_param("id")):
            raise ApiError(404, "Montage draft not found")
    return {"ok": True}


def _clip_answer(row) -> dict:
    import json
    return {**json.loads(row["body_json"]), "id": row["id"], "output_path": row["path"],
            "duration_sec": row["duration_sec"], "created_at": row["created_at"]}


def list_recorded_clips(request: Request) -> dict:
    limit = request.query_int("limit", 500, minimum=0, maximum=5000)
    offset = request.query_int("offset", 0, minimum=0)
    with request.context.store.read() as conn:
        total = conn.execute("SELECT COUNT(*) FROM recorded_clips").fetchone()[0]
        rows = conn.execute("SELECT * FROM recorded_clips ORDER BY id DESC LIMIT ? OFFSET ?", (limit, offset)).fetchall()
    return {"items": [_clip_answer(r) for r in rows], "total": total}


def delete_recorded_clip(request: Request) -> dict:
    with request.context.store.transaction() as conn:
        if conn.execute("DELETE FROM recorded_clips WHERE id = ?", (request.int_param("id"),)).rowcount == 0:
            raise ApiError(404, "Recorded clip not found")
    return {"ok": True}


def batch_delete_recorded_clips(request: Request) -> dict:
    ids = _ids(request.json_object())
    with request.context.store.transaction() as conn:
        deleted = [i for i in ids if conn.execute("DELETE FROM recorded_clips WHERE id = ?", (i,)).rowcount]
    return {"deleted": [{"id": i} for i in deleted], "not_found": [i for i in ids if i not in deleted]}


def purge_missing_recorded_clips(request: Request) -> dict:
    with request.context.store.transaction() as conn:
        missing = [r["id"] for r in conn.execute("SELECT id, path FROM recorded_clips") if not os.path.isfile(r["path"])]
        conn.executemany("DELETE FROM recorded_clips WHERE id = ?", [(i,) for i in missing])
    return {"purged": len(missing)}


def set_recorded_clip_duration(request: Request) -> dict:
    body = request.json_object()
    value = body.get("duration_sec")
    if isinstance(value, bool) or not isinstance(value, (int, float)) or not 0 <= value < 86400:
        raise ApiError(400, "'duration_sec' must be a number of seconds")
    with request.context.store.transaction() as conn:
        if conn.execute("UPDATE recorded_clips SET duration_sec = ? WHERE id = ?",
                        (float(value), request.int_param("id"))).rowcount == 0:
            raise ApiError(404, "Recorded clip not found")
    return {"ok": True, "duration_sec": float(value)}
