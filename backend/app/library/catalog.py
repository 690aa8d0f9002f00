"""Scanning watched folders, the pending (discovered) demos, and ingesting them into the library.

Headers are read in the parse pool (a damaged file cannot take the server down with it). Every
demo is written in its own transaction, so a stop in the middle of an ingest leaves each demo
either pending or in the library, never half of each.
"""

from __future__ import annotations

import json
import logging
from concurrent.futures import Future, TimeoutError as FutureTimeout
from pathlib import Path
from typing import Any

from library import inspection, records
from library.demo_files import demo_files, iso_time, match_source
from server.pool import PoolStopped, WorkerError

log = logging.getLogger("vantora.library")

HEADER_TIMEOUT_S = 30.0
HEADER_CHUNK = 8
# The pool stopped under a task (the server is stopping): the demo stays as it was.
STOPPED = "STOPPED"
ROSTER_TIMEOUT_S = 240.0


def _error_text(error: BaseException) -> str:
    text = str(error).strip()
    if isinstance(error, WorkerError):
        return f"{error.kind}: {text}" if error.kind else text
    return f"{type(error).__name__}: {text}" if text else type(error).__name__


def _wait(future: Future, timeout: float) -> tuple[Any, str | None, str]:
    """(result, error code, error text)."""
    try:
        return future.result(timeout=timeout), None, ""
    except FutureTimeout:
        future.cancel()
        return None, "DEMO_INSPECTION_TIMEOUT", f"reading the demo took longer than {timeout:g} s"
    except PoolStopped as error:
        return None, STOPPED, _error_text(error)
    except Exception as error:  # the parser's own exception for a damaged file
        return None, "DEMO_INSPECTION_FAILED", _error_text(error)


def watched_folders(ctx) -> tuple[list[Path], int]:
    paths = [Path(p) for p in ctx.config.get("demo_watch_paths", default=[]) if isinstance(p, str) and p.strip()]
    depth = ctx.config.get("demo_watch_scan_depth", default=2)
    depth = depth if isinstance(depth, int) and not isinstance(depth, bool) else 2
    return paths, max(0, min(32, depth))


def scan(ctx) -> dict:
    """Finds every ``.dem`` below the watched folders; new ones become pending with their
    header's map, a file whose header cannot be read becomes a failed card."""
    folders, depth = watched_folders(ctx)
    found: dict[str, Any] = {}
    for folder in folders:
        if folder.is_dir():
            for path, info in demo_files(folder, depth):
                found.setdefault(str(path.resolve()), (path.resolve(), info, folder))
    with ctx.store.read() as conn:
        in_library = {r[0] for r in conn.execute("SELECT path FROM demos")}
        pending = {r["path"]: r for r in conn.execute("SELECT path, file_size, file_mtime FROM discovered")}
    todo = []
    for key, (path, info, folder) in found.items():
        if key in in_library:
            continue
        known = pending.get(key)
        if known is not None and known["file_size"] == info.st_size and known["file_mtime"] == info.st_mtime:
            continue
        todo.append((path, info, folder))
    chunks = [todo[i:i + HEADER_CHUNK] for i in range(0, len(todo), HEADER_CHUNK)]
    futures = [(chunk, ctx.pool.submit(inspection.read_headers, [str(item[0]) for item in chunk])) for chunk in chunks]
    new_pending = 0
    with ctx.activity.running("scan"):
        results = []
        for chunk, future in futures:
            headers, code, text = _wait(future, HEADER_TIMEOUT_S * len(chunk))
            if code == STOPPED or ctx.activity.stopping:
                break
            if headers is None:
                headers = [(None, text)] * len(chunk)
            results += [(item, header, error) for item, (header, error) in zip(chunk, headers)]
        # Pending demos may be rewritten by any later scan: one transaction holds them all.
        with ctx.activity.writing("scan"), ctx.store.transaction() as conn:
            for (path, info, folder), header, error in results:
                if header is None:
                    conn.execute("DELETE FROM discovered WHERE path = ?", (str(path),))
                    _add_failed_card(conn, path, info, "DEMO_INSPECTION_FAILED", error)
                    continue
                conn.execute(
                    "INSERT INTO discovered (path, filename, folder, source, file_size, file_mtime, map_name, header_json, added_at) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(path) DO UPDATE SET file_size = excluded.file_size, "
                    "file_mtime = excluded.file_mtime, map_name = excluded.map_name, header_json = excluded.header_json",
                    (str(path), path.name, str(folder), match_source(path), info.st_size, info.st_mtime,
                     header.get("map_name", ""), json.dumps(header, ensure_ascii=False), records.now_iso()))
                new_pending += str(path) not in pending
    with ctx.store.transaction() as conn:
        gone = [p for p in pending if p not in found]
        conn.executemany("DELETE FROM discovered WHERE path = ?", [(p,) for p in gone])
    ctx.library_changed()
    return {"scanned": len(found), "discovered_count": new_pending}


def _add_failed_card(conn, path: Path, info, code: str, text: str) -> int:
    existing = records.demo_id_for_path(conn, str(path))
    if existing is not None:
        records.set_status(conn, existing, records.STATUS_ERROR, code, text)
        return existing
    cursor = conn.execute(
        "INSERT INTO demos (path, filename, source, file_size, file_mtime, status, error_msg, error_text, match_date, added_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        (str(path), path.name, match_source(path), info.st_size, info.st_mtime, records.STATUS_ERROR, code, text,
         iso_time(info.st_mtime), records.now_iso()))
    return cursor.lastrowid


def _add_card(conn, path: Path, info, inspected: dict) -> int:
    header = inspected["header"]
    values = (path.name, match_source(path), info.st_size, info.st_mtime, records.STATUS_LOADED,
              header.get("map_name", ""), json.dumps(header, ensure_ascii=False), iso_time(info.st_mtime))
    existing = records.demo_id_for_path(conn, str(path))
    if existing is None:
        demo_id = conn.execute(
            "INSERT INTO demos (filename, source, file_size, file_mtime, status, map_name, header_json, match_date, path, added_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", (*values, str(path), records.now_iso())).lastrowid
    else:
        demo_id = existing
        conn.execute(
            "UPDATE demos SET filename = ?, source = ?, file_size = ?, file_mtime = ?, status = ?, map_name = ?, "
            "header_json = ?, match_date = ?, error_msg = '', error_text = '' WHERE id = ?", (*values, demo_id))
    records.set_players(conn, demo_id, inspected["players"])
    return demo_id


def ingest_paths(ctx, paths: list[Path], *, discovered_ids: dict[str, int] | None = None) -> dict:
    """Reads header and roster of each file (in parallel in the pool) and adds its card; a file
    that cannot be read gets a failed card. Answers ``{ingested, failed, ids}``."""
    discovered_ids = discovered_ids or {}
    futures = [(path, ctx.pool.submit(inspection.read_header_and_roster, str(path))) for path in paths]
    ingested, failed, ids = 0, [], []
    with ctx.activity.running("ingest"):
        for path, future in futures:
            inspected, code, text = _wait(future, ROSTER_TIMEOUT_S)
            if code is not None and "BrokenProcessPool" in text and not ctx.activity.stopping:
                # A worker died under a batch: every task in flight failed with it. Alone, only
                # the demo that kills its worker fails again.
                inspected, code, text = _wait(ctx.pool.submit(inspection.read_header_and_roster, str(path)),
                                              ROSTER_TIMEOUT_S)
            if code == STOPPED or ctx.activity.stopping:
                break   # what is left stays pending
            try:
                info = path.stat()
            except OSError:
                info = None
            with ctx.activity.writing("ingest", path.name), ctx.store.transaction() as conn:
                conn.execute("DELETE FROM discovered WHERE path = ?", (str(path),))
                if info is None:
                    code, text = "DEMO_FILE_NOT_FOUND", f"the file is gone: {path}"
                if code is None:
                    ids.append(_add_card(conn, path, info, inspected))
                    ingested += 1
                    continue
                if info is not None:
                    ids.append(_add_failed_card(conn, path, info, code, text))
                failed.append({"demo_id": discovered_ids.get(str(path)), "filename": path.name, "error": text,
                               "code": code})
            ctx.library_changed()
    return {"ingested": ingested, "failed": failed, "ids": ids}


def ingest_discovered(ctx, demo_ids: list[int]) -> dict:
    with ctx.store.read() as conn:
        rows = []
        for demo_id in dict.fromkeys(demo_ids):
            row = conn.execute("SELECT id, path, filename FROM discovered WHERE id = ?", (demo_id,)).fetchone()
            rows.append((demo_id, row))
    failed = [{"demo_id": i, "filename": f"#{i}", "error": "Not among the pending demos", "code": "DEMO_FILE_NOT_FOUND"}
              for i, row in rows if row is None]
    paths = [Path(row["path"]) for _, row in rows if row is not None]
    result = ingest_paths(ctx, paths, discovered_ids={row["path"]: i for i, row in rows if row is not None})
    result["failed"] = failed + result["failed"]
    ctx.library_changed()
    return {"ingested": result["ingested"], "failed": result["failed"]}


def recover_interrupted(ctx) -> int:
    """Cards left "parsing" by a process that stopped during an analysis go back to what they
    hold: "done" with a stored result, else "loaded"."""
    with ctx.store.transaction() as conn:
        cursor = conn.execute(
            "UPDATE demos SET status = CASE WHEN has_result THEN 'done' ELSE 'loaded' END "
            "WHERE status IN ('parsing', 'running', 'processing', 'pending')")
        return cursor.rowcount


BUNDLE_SEEDED = "bundle_seeded"


def seed_bundled_samples(ctx) -> int:
    """On a first start with no watched folder, the bundled sample demos join the library."""
    if ctx.bundle_data_dir is None or not Path(ctx.bundle_data_dir).is_dir():
        return 0
    folders, _ = watched_folders(ctx)
    with ctx.store.read() as conn:
        if conn.execute("SELECT 1 FROM meta WHERE key = ?", (BUNDLE_SEEDED,)).fetchone():
            return 0
    paths = [] if folders else [p.resolve() for p, _ in demo_files(Path(ctx.bundle_data_dir), 2)]
    result = ingest_paths(ctx, paths) if paths else {"ingested": 0, "failed": []}
    with ctx.store.transaction() as conn:
        conn.execute("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)", (BUNDLE_SEEDED, records.now_iso()))
    log.info("bundled sample demos: %d added, %d failed", result["ingested"], len(result["failed"]))
    return result["ingested"]
