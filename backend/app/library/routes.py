"""The library's paths: lists, records, scan and ingest of watched folders, and its event stream."""

from __future__ import annotations

import json
import logging
import os
import queue
import threading

from library import catalog, inspection, query, records, removal
from library.busy import busy_cards
from library.demo_files import require_folder, walk_folder
from server.http import StreamingResponse
from server.locale import request_language
from server.routing import ApiError, Request

log = logging.getLogger("vantora.library")

MAX_REMARK = 2000
MAX_DISPLAY_NAME = 200
SSE_KEEPALIVE_S = 15.0


def register(app) -> None:
    add = app.add_route
    add("GET", "/api/demos/compact", query.compact)
    add("GET", "/api/demos/ids", query.ids)
    add("GET", "/api/demos/discovered", discovered)
    add("POST", "/api/demos/scan", scan)
    add("POST", "/api/demos/batch-ingest", batch_ingest)
    add("POST", "/api/demos/batch-summary", batch_summary)
    add("POST", "/api/demos/watch-path/inspect", watch_path_inspect)
    add("GET", "/api/demos/stream", stream, streaming=True)
    add("GET", "/api/demos/{id}", get_demo)
    add("PATCH", "/api/demos/{id}", patch_demo)
    add("DELETE", "/api/demos/{id}", delete_demo)
    add("GET", "/api/demos/{id}/remark", get_remark)
    add("PATCH", "/api/demos/{id}/remark", patch_remark)
    add("POST", "/api/demos/{id}/delete-file", delete_file)
    add("GET", "/api/library/notices", notices)
    add("POST", "/api/library/notices/{id}/dismiss", dismiss_notice)
    catalog.retry_timed_out_cards(app.context)
    recovered = catalog.recover_interrupted(app.context)
    if recovered:
        log.info("%d cards left by an interrupted analysis are back to their stored state", recovered)
    threading.Thread(target=_start_up, args=(app.context,), name="library-start", daemon=True).start()


def _start_up(ctx) -> None:
    """Starts the parse workers (so the first scan does not wait for them) and brings in the
    bundled sample on a first start."""
    try:
        for future in [ctx.pool.submit(inspection.warm_up) for _ in range(ctx.pool.workers)]:
            future.result(timeout=60)
    except Exception as error:  # the first real task reports the same problem to the user
        log.warning("parse workers did not start: %s", error)
    catalog.seed_bundled_samples(ctx)


def _row_or_404(conn, demo_id: int):
    row = records.demo_row(conn, demo_id)
    if row is None:
        raise ApiError(404, "Demo not found")
    return row


def discovered(request: Request) -> dict:
    limit, offset = query.paging(request, 10)
    q = (request.query_value("q") or "").strip()
    where, values = "", []
    if q:
        where = " WHERE filename LIKE ? ESCAPE '\\' OR path LIKE ? ESCAPE '\\'"
        values = [query._like(q)] * 2
    with request.context.store.read() as conn:
        total = conn.execute(f"SELECT COUNT(*) FROM discovered{where}", values).fetchone()[0]
        rows = conn.execute(f"SELECT * FROM discovered{where} ORDER BY added_at DESC, id DESC LIMIT ? OFFSET ?",
                            [*values, limit, offset]).fetchall()
    items = [{"id": r["id"], "filename": r["filename"], "path": r["path"], "source": r["source"],
              "file_size": r["file_size"], "added_at": r["added_at"], "map_name": r["map_name"]} for r in rows]
    return {"items": items, "total": total}


def scan(request: Request) -> dict:
    return catalog.scan(request.context)


def _id_list(body: dict, key: str) -> list[int]:
    value = body.get(key)
    if not isinstance(value, list) or not all(isinstance(i, int) and not isinstance(i, bool) for i in value):
        raise ApiError(400, f"'{key}' must be a list of integer ids")
    if len(value) > 10_000:
        raise ApiError(400, f"'{key}' holds too many ids")
    return value


def batch_ingest(request: Request) -> dict:
    return catalog.ingest_discovered(request.context, _id_list(request.json_object(), "demo_ids"))


def batch_summary(request: Request):
    body = request.json_object()
    demo_ids = _id_list(body, "ids")
    summary_only = body.get("summary_only", True) is not False
    items, failed = [], []
    busy = busy_cards(request.context).ids()
    with request.context.store.read() as conn:
        for demo_id in dict.fromkeys(demo_ids):
            row = records.demo_row(conn, demo_id)
            if row is None:
                failed.append({"id": demo_id, "filename": f"#{demo_id}", "code": records.FILE_GONE,
                               "params": {"path": f"#{demo_id}"}})
                continue
            item = query.item_dict(conn, row, with_result=not summary_only,
                                   language=request_language(request.headers), busy=busy)
            if row["status"] == records.STATUS_ERROR and row["error_msg"] == catalog.UNREADABLE:
                # Not a demo (or not one the parser can read): nothing to analyse.
                failed.append({"id": demo_id, "filename": row["filename"], "code": catalog.UNREADABLE,
                               "params": item["error_params"], "message": row["error_text"]})
            elif not os.path.isfile(row["path"]) and item["analysis_index"] is None:
                failed.append({"id": demo_id, "filename": row["filename"], "code": records.FILE_GONE,
                               "params": {"path": row["path"]}})
            else:   # a card whose file is gone still opens its stored analysis
                items.append(item)
    return query.cards_response({"items": items, "failed": failed})


def watch_path_inspect(request: Request) -> dict:
    body = request.json_object()
    path_text = body.get("path")
    depth = body.get("max_depth", request.context.config.get("demo_watch_scan_depth", default=2))
    if isinstance(depth, bool) or not isinstance(depth, int):
        raise ApiError(400, "max_depth must be an integer")
    depth = max(0, min(32, depth))
    try:
        folder = require_folder(path_text)
    except ApiError as error:
        return {"valid": False, "path": path_text if isinstance(path_text, str) else "", "demo_count": 0,
                "zip_count": 0, "error": error.detail if isinstance(error.detail, str) else "Invalid folder"}
    demos = zips = 0
    for path, _ in walk_folder(folder, depth):
        suffix = path.suffix.lower()
        demos += suffix == ".dem"
        zips += suffix == ".zip"
    return {"valid": True, "path": str(folder), "demo_count": demos, "zip_count": zips, "error": ""}


def stream(request: Request) -> StreamingResponse:
    events = request.context.events

    def chunks():
        subscription = events.subscribe()   # here, so that an answer never sent holds none
        try:
            yield b"retry: 4000\n: connected\n\n"
            while not events.closed.is_set():
                try:
                    name, data = subscription.get(timeout=SSE_KEEPALIVE_S)
                except queue.Empty:
                    yield b": keep-alive\n\n"
                    continue
                if not name:
                    break
                yield f"event: {name}\ndata: {data}\n\n".encode("utf-8")
        finally:
            events.unsubscribe(subscription)

    return StreamingResponse(chunks(), "text/event-stream; charset=utf-8")


def get_demo(request: Request):
    with request.context.store.read() as conn:
        item = query.item_dict(conn, _row_or_404(conn, request.int_param("id")), with_result=True,
                               language=request_language(request.headers), busy=busy_cards(request.context).ids())
    return query.cards_response(item)


def _text_field(body: dict, key: str, limit: int) -> str:
    value = body.get(key, "")
    if value is None:
        value = ""
    if not isinstance(value, str):
        raise ApiError(400, f"'{key}' must be a text")
    if len(value) > limit:
        raise ApiError(400, f"'{key}' is longer than {limit} characters")
    return value


def patch_demo(request: Request) -> dict:
    demo_id = request.int_param("id")
    body = request.json_object()
    with request.context.store.transaction() as conn:
        _row_or_404(conn, demo_id)
        if "display_name" in body:
            conn.execute("UPDATE demos SET display_name = ? WHERE id = ?",
                         (_text_field(body, "display_name", MAX_DISPLAY_NAME).strip(), demo_id))
        if "remark" in body:
            conn.execute("UPDATE demos SET remark = ? WHERE id = ?", (_text_field(body, "remark", MAX_REMARK), demo_id))
        item = query.item_dict(conn, records.demo_row(conn, demo_id), busy=busy_cards(request.context).ids())
    request.context.library_changed()
    return item


def get_remark(request: Request) -> dict:
    with request.context.store.read() as conn:
        return {"remark": _row_or_404(conn, request.int_param("id"))["remark"]}


def patch_remark(request: Request) -> dict:
    demo_id = request.int_param("id")
    remark = _text_field(request.json_object(), "remark", MAX_REMARK)
    with request.context.store.transaction() as conn:
        _row_or_404(conn, demo_id)
        conn.execute("UPDATE demos SET remark = ? WHERE id = ?", (remark, demo_id))
    request.context.library_changed()
    return {"remark": remark}


def _remove_record(ctx, conn, row) -> None:
    for hook in ctx.services.get("demo_deleted", []):
        hook(conn, row["id"], row["path"])
    conn.execute("DELETE FROM demos WHERE id = ?", (row["id"],))


def delete_demo(request: Request) -> dict:
    """Removes the library record only; the demo file stays on disk."""
    ctx = request.context
    with ctx.store.transaction() as conn:
        row = _row_or_404(conn, request.int_param("id"))
        _remove_record(ctx, conn, row)
    ctx.library_changed()
    return {"ok": True, "id": row["id"]}


def delete_file(request: Request) -> dict:
    """Removes the record and the demo file itself: only a regular ``.dem`` file inside a
    watched folder or the uploads folder, never what a symbolic link points to. A refusal
    changes nothing."""
    ctx = request.context
    with ctx.store.transaction() as conn:
        row = _row_or_404(conn, request.int_param("id"))
        removed = removal.remove_demo_file(row["path"], removal.deletable_roots(ctx))
        _remove_record(ctx, conn, row)
    ctx.library_changed()
    return {"ok": True, "id": row["id"], "file_removed": removed}


def notices(request: Request) -> dict:
    """Things the library page tells the user once (a damaged database replaced)."""
    with request.context.store.read() as conn:
        rows = conn.execute("SELECT key, value FROM meta WHERE key LIKE 'notice:%' ORDER BY key").fetchall()
    return {"notices": [{"id": r["key"].split(":", 1)[1], "params": json.loads(r["value"])} for r in rows]}


def dismiss_notice(request: Request) -> dict:
    key = "notice:" + request.param("id")
    with request.context.store.transaction() as conn:
        removed = conn.execute("DELETE FROM meta WHERE key = ?", (key,)).rowcount
    if not removed:
        raise ApiError(404, "No such notice")
    return {"ok": True}
