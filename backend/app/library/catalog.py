"""Scanning watched folders, the pending (discovered) demos, and ingesting them into the library.

Headers are read in the parse pool (a damaged file cannot take the server down with it). Every
demo is written in its own transaction, so a stop in the middle of an ingest leaves each demo
either pending or in the library, never half of each. One scan or ingest runs at a time, so no
file is read twice and the counts are exact; an ingest of pending demos another call has just
ingested waits for that call and answers its outcome (a double click is no error).

Only the parser's own error fails a file. A read that ran out of time, or a pool that was
stopped, says nothing about the file: it stays as it was and the next scan (or ingest) tries it
again. A worker that dies under a file is tried once more alone; dying again, the file fails.
A card keeps the path where its file was found (a symbolic link is not replaced by its target);
a card whose file is gone is marked so by the scan and comes back when the file does.
"""

from __future__ import annotations

import json
import logging
import os
import threading
from collections import OrderedDict
from concurrent.futures import Future
from pathlib import Path
from typing import Any

from library import inspection, records, unreadable
from library.demo_files import demo_files, fingerprint, iso_time, match_source
from library.moves import follow_moves
from server.pool import PoolStopped, PoolTimeout, WorkerDied, WorkerError
from store.database import REBUILD_LIBRARY

log = logging.getLogger("vantora.library")

HEADER_TIMEOUT_S = 30.0
HEADER_CHUNK = 8
ROSTER_TIMEOUT_S = 240.0
UNREADABLE = "DEMO_INSPECTION_FAILED"
TIMED_OUT = "DEMO_INSPECTION_TIMEOUT"
# Written by earlier versions for a header read that ran out of time: not a verdict either.
_OLD_TIME_OUT_TEXT = "reading the demo took longer than"
RECENT_INGESTS = 4096   # pending ids whose outcome an ingest asked for them again answers


class _Deferred(Exception):
    """The file was not judged (time-out, stopped pool): it stays for the next try."""


def _exclusive(ctx) -> threading.Lock:
    return ctx.services.setdefault("library_writer", threading.Lock())


def _recent_ingests(ctx) -> OrderedDict:
    """Pending ids ingested lately → the path of their card (kept under ``_exclusive``)."""
    return ctx.services.setdefault("recent_ingests", OrderedDict())


def _error_text(error: BaseException) -> str:
    text = str(error).strip()
    if isinstance(error, WorkerError):
        return f"{error.kind}: {text}" if error.kind else text
    return f"{type(error).__name__}: {text}" if text else type(error).__name__


def _outcome(future: Future) -> Any:
    """The job's result; ``_Deferred`` when it says nothing about the file, ``WorkerDied`` as
    is, and the parser's own exception as ``ValueError`` with its text."""
    try:
        return future.result()
    except (PoolTimeout, PoolStopped) as error:
        raise _Deferred(str(error)) from None
    except WorkerDied:
        raise
    except Exception as error:  # the parser's own exception for a damaged file
        raise ValueError(_error_text(error)) from None


def watched_folders(ctx) -> tuple[list[Path], int]:
    paths = [Path(os.path.abspath(os.path.expanduser(p))) for p in ctx.config.get("demo_watch_paths", default=[])
             if isinstance(p, str) and p.strip()]
    depth = ctx.config.get("demo_watch_scan_depth", default=2)
    depth = depth if isinstance(depth, int) and not isinstance(depth, bool) else 2
    return paths, max(0, min(32, depth))


def found_files(ctx) -> dict[str, tuple[Path, os.stat_result, Path]]:
    """Every ``.dem`` below the watched folders: path as found → (path, stat, folder). A watched
    folder is taken at its real place; below it nothing is resolved, so a linked file keeps
    the link's own path."""
    folders, depth = watched_folders(ctx)
    found: dict[str, tuple[Path, os.stat_result, Path]] = {}
    for folder in folders:
        if folder.is_dir():
            real = folder.resolve()
            for path, info in demo_files(real, depth):
                found.setdefault(str(path), (path, info, real))
    return found


def scan(ctx) -> dict:
    """Finds every ``.dem`` below the watched folders; new ones become pending with their
    header's map, a file whose header cannot be read becomes a failed card. After the database
    was replaced, the first scan ingests what it finds instead (the library is rebuilt)."""
    with _exclusive(ctx), ctx.activity.running("scan"):
        found = found_files(ctx)
        changed = reconcile_cards(ctx, found)
        if _rebuild_asked(ctx):
            return _rebuild(ctx, found)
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
        headers, deferred = _read_headers(ctx, todo)
        new_pending = 0
        if headers:
            # Pending demos may be rewritten by any later scan: one transaction holds them all.
            with ctx.activity.writing("scan"), ctx.store.transaction() as conn:
                for (path, info, folder), header, error in headers:
                    if header is None:
                        conn.execute("DELETE FROM discovered WHERE path = ?", (str(path),))
                        text, params = unreadable.failure(path, error)
                        _add_failed_card(conn, path, info, UNREADABLE, text, params)
                        continue
                    conn.execute(
                        "INSERT INTO discovered (path, filename, folder, source, file_size, file_mtime, map_name, header_json, added_at) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(path) DO UPDATE SET file_size = excluded.file_size, "
                        "file_mtime = excluded.file_mtime, map_name = excluded.map_name, header_json = excluded.header_json",
                        (str(path), path.name, str(folder), match_source(path), info.st_size, info.st_mtime,
                         header.get("map_name", ""), json.dumps(header, ensure_ascii=False), records.now_iso()))
                    new_pending += str(path) not in pending
        gone = [p for p in pending if p not in found]
        if gone:
            with ctx.store.transaction() as conn:
                conn.executemany("DELETE FROM discovered WHERE path = ?", [(p,) for p in gone])
    if headers or gone or changed:
        ctx.library_changed()
    return {"scanned": len(found), "discovered_count": new_pending, "deferred": deferred}


def _read_headers(ctx, todo: list) -> tuple[list, int]:
    """Reads the headers of ``todo`` in chunks: ([(item, header or None, error text)], number
    of files left for the next scan)."""
    timeout = HEADER_TIMEOUT_S * ctx.parse_timeout_scale
    chunks = [todo[i:i + HEADER_CHUNK] for i in range(0, len(todo), HEADER_CHUNK)]
    futures = [(chunk, ctx.pool.submit(inspection.read_headers, [str(item[0]) for item in chunk],
                                       timeout=timeout * len(chunk))) for chunk in chunks]
    results, deferred = [], 0
    for chunk, future in futures:
        try:
            results += [(item, header, error) for item, (header, error) in zip(chunk, _outcome(future))]
            continue
        except _Deferred:
            deferred += len(chunk)
            continue
        except WorkerDied:
            pass
        except ValueError as error:   # the whole chunk failed: each file on its own
            log.warning("reading %d headers failed together: %s", len(chunk), error)
        for item in chunk:   # alone, only a file that kills its worker again fails
            try:
                (header, error), = _outcome(ctx.pool.submit(inspection.read_headers, [str(item[0])], timeout=timeout))
            except _Deferred:
                deferred += 1
                continue
            except (WorkerDied, ValueError) as error:
                header, error = None, f"the parser stopped on this file ({error})"
            results.append((item, header, error))
    return results, deferred


def reconcile_cards(ctx, found: dict[str, tuple[Path, os.stat_result, Path]]) -> int:
    """Gives cards whose file was renamed or moved the file's new path (``library.moves``),
    marks cards whose file is gone (their stored analysis stays) and brings back those whose
    file is there again: as stored, or, for a card that never held a demo's data (its file
    failed to read), as a file this scan reads anew. Answers how many cards changed."""
    with ctx.store.read() as conn:
        rows = conn.execute("SELECT id, path, status, error_msg, has_result, file_size, content_fingerprint, "
                            "EXISTS (SELECT 1 FROM demo_players p WHERE p.demo_id = d.id) AS has_players "
                            "FROM demos d").fetchall()
    present = {row["id"]: os.path.isfile(row["path"]) for row in rows}
    moved = follow_moves(ctx, [row for row in rows if not present[row["id"]]], found, {row["path"] for row in rows})
    lost = [row for row in rows if not present[row["id"]] and row["id"] not in moved and not records.is_marked_gone(row)]
    back = [row for row in rows if present[row["id"]] and records.is_marked_gone(row)]
    if lost or back:
        with ctx.store.transaction() as conn:
            for row in lost:
                records.set_status(conn, row["id"], records.STATUS_ERROR, records.FILE_GONE,
                                   f"the file is gone: {row['path']}", {"path": row["path"]})
            for row in back:
                if row["has_result"] or row["has_players"]:
                    records.set_status(conn, row["id"], records.stored_status(row))
                else:
                    conn.execute("DELETE FROM demos WHERE id = ?", (row["id"],))
    return len(moved) + len(lost) + len(back)


def _rebuild_asked(ctx) -> bool:
    with ctx.store.read() as conn:
        return conn.execute("SELECT 1 FROM meta WHERE key = ?", (REBUILD_LIBRARY,)).fetchone() is not None


def _rebuild(ctx, found: dict) -> dict:
    with ctx.store.read() as conn:
        in_library = {r[0] for r in conn.execute("SELECT path FROM demos")}
    paths = [path for key, (path, _, _) in found.items() if key not in in_library]
    result = _ingest(ctx, paths)
    if not result["deferred"] and not ctx.activity.stopping:
        with ctx.store.transaction() as conn:
            conn.execute("DELETE FROM meta WHERE key = ?", (REBUILD_LIBRARY,))
    ctx.library_changed()
    log.info("library rebuilt from the watched folders: %d demos, %d failed", result["ingested"], len(result["failed"]))
    return {"scanned": len(found), "discovered_count": 0, "deferred": result["deferred"],
            "ingested": result["ingested"]}


def _add_failed_card(conn, path: Path, info, code: str, text: str, params: dict | None = None) -> int:
    existing = records.demo_id_for_path(conn, str(path))
    if existing is not None:
        records.set_status(conn, existing, records.STATUS_ERROR, code, text, params)
        return existing
    cursor = conn.execute(
        "INSERT INTO demos (path, filename, source, file_size, file_mtime, status, error_msg, error_text, "
        "error_params_json, match_date, added_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        (str(path), path.name, match_source(path), info.st_size, info.st_mtime, records.STATUS_ERROR, code, text,
         json.dumps(params or {}, ensure_ascii=False), iso_time(info.st_mtime), records.now_iso()))
    return cursor.lastrowid


def _add_card(conn, path: Path, info, inspected: dict, digest: str | None) -> int:
    header = inspected["header"]
    values = (path.name, match_source(path), info.st_size, info.st_mtime, records.STATUS_LOADED,
              header.get("map_name", ""), json.dumps(header, ensure_ascii=False), iso_time(info.st_mtime), digest)
    existing = records.demo_id_for_path(conn, str(path))
    if existing is None:
        demo_id = conn.execute(
            "INSERT INTO demos (filename, source, file_size, file_mtime, status, map_name, header_json, match_date, "
            "content_fingerprint, path, added_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            (*values, str(path), records.now_iso())).lastrowid
    else:
        demo_id = existing
        conn.execute(
            "UPDATE demos SET filename = ?, source = ?, file_size = ?, file_mtime = ?, status = ?, map_name = ?, "
            "header_json = ?, match_date = ?, content_fingerprint = ?, error_msg = '', error_text = '', "
            "error_params_json = '{}' WHERE id = ?", (*values, demo_id))
    records.set_players(conn, demo_id, inspected["players"])
    return demo_id


def _inspect(ctx, path: Path) -> dict:
    """Header and roster of one file; raises ``_Deferred``, or ``ValueError`` with the card's
    error text and params as its arguments."""
    timeout = ROSTER_TIMEOUT_S * ctx.parse_timeout_scale
    parser_text = ""
    for attempt in range(2):
        try:
            return _outcome(ctx.pool.submit(inspection.read_header_and_roster, str(path), timeout=timeout))
        except WorkerDied as error:
            parser_text = f"the parser stopped on this file ({error})"
            if ctx.activity.stopping:
                raise _Deferred(str(error)) from None
        except ValueError as error:
            parser_text = str(error)
            break
    raise ValueError(*unreadable.describe(ctx, path, parser_text))


def _ingest(ctx, paths: list[Path], discovered_ids: dict[str, int] | None = None) -> dict:
    discovered_ids = discovered_ids or {}
    ingested, failed, ids, deferred = 0, [], [], 0
    with ctx.activity.running("ingest"):
        for path in paths:
            if ctx.activity.stopping:
                deferred += 1
                continue   # what is left stays pending
            code, text, params, inspected = None, "", None, None
            try:
                inspected = _inspect(ctx, path)
            except _Deferred as error:
                deferred += 1
                failed.append({"demo_id": discovered_ids.get(str(path)), "filename": path.name, "code": TIMED_OUT,
                               "error": f"not read this time ({error}); it stays pending", "params": {}})
                continue
            except ValueError as error:
                code, (text, params) = UNREADABLE, error.args
            try:
                info = path.stat()
                digest = fingerprint(path)[1] if code is None else None
            except OSError:
                info = digest = None
            with ctx.activity.writing("ingest", path.name), ctx.store.transaction() as conn:
                conn.execute("DELETE FROM discovered WHERE path = ?", (str(path),))
                if info is None:
                    code, text, params = records.FILE_GONE, f"the file is gone: {path}", {"path": str(path)}
                if code is None:
                    ids.append(_add_card(conn, path, info, inspected, digest))
                    ingested += 1
                else:
                    if info is not None:
                        ids.append(_add_failed_card(conn, path, info, code, text, params))
                    failed.append({"demo_id": discovered_ids.get(str(path)), "filename": path.name, "error": text,
                                   "code": code, "params": params or {}})
            if str(path) in discovered_ids:
                _remember_ingest(ctx, discovered_ids[str(path)], str(path))
            ctx.library_changed()
    return {"ingested": ingested, "failed": failed, "ids": ids, "deferred": deferred}


def ingest_paths(ctx, paths: list[Path], *, discovered_ids: dict[str, int] | None = None) -> dict:
    """Reads header and roster of each file and adds its card; a file that cannot be read gets
    a failed card. Answers ``{ingested, failed, ids, deferred}``."""
    with _exclusive(ctx):
        return _ingest(ctx, paths, discovered_ids)


def _remember_ingest(ctx, demo_id: int, path: str) -> None:
    recent = _recent_ingests(ctx)
    recent[demo_id] = path
    while len(recent) > RECENT_INGESTS:
        recent.popitem(last=False)


def _earlier_outcome(ctx, conn, demo_id: int) -> dict | None:
    """How an earlier ingest of the pending demo ended (it made a card): ``{}`` for a card of the
    demo's data, a failure record for a failed card; None when no ingest took it lately."""
    path = _recent_ingests(ctx).get(demo_id)
    card = conn.execute("SELECT * FROM demos WHERE path = ?", (path,)).fetchone() if path else None
    if card is None:
        return None
    if card["status"] != records.STATUS_ERROR:
        return {}
    return {"demo_id": demo_id, "filename": card["filename"], "error": card["error_text"], "code": card["error_msg"],
            "params": json.loads(card["error_params_json"] or "{}")}


def ingest_discovered(ctx, demo_ids: list[int]) -> dict:
    """Ingests the pending demos of ``demo_ids``. An id another ingest took meanwhile (a second
    click while the first ran) is answered by that ingest's outcome, once it is done."""
    with _exclusive(ctx):
        rows, failed, earlier = [], [], 0
        with ctx.store.read() as conn:
            for demo_id in dict.fromkeys(demo_ids):
                row = conn.execute("SELECT id, path, filename FROM discovered WHERE id = ?", (demo_id,)).fetchone()
                if row is not None:
                    rows.append((demo_id, row))
                    continue
                outcome = _earlier_outcome(ctx, conn, demo_id)
                if outcome is None:
                    failed.append({"demo_id": demo_id, "filename": f"#{demo_id}", "error": "Not among the pending demos",
                                   "code": records.FILE_GONE, "params": {"path": f"#{demo_id}"}})
                elif outcome:
                    failed.append(outcome)
                else:
                    earlier += 1
        paths = [Path(row["path"]) for _, row in rows]
        result = _ingest(ctx, paths, discovered_ids={row["path"]: i for i, row in rows})
    ctx.library_changed()
    return {"ingested": result["ingested"] + earlier, "failed": failed + result["failed"]}


def retry_timed_out_cards(ctx) -> None:
    """Cards an earlier version failed for a header read that ran out of time become files the
    next scan reads again."""
    with ctx.store.transaction() as conn:
        conn.execute("DELETE FROM demos WHERE status = ? AND (error_msg = ? OR (error_msg = ? AND error_text LIKE ?))",
                     (records.STATUS_ERROR, TIMED_OUT, UNREADABLE, _OLD_TIME_OUT_TEXT + "%"))


def recover_interrupted(ctx) -> int:
    """Cards left "parsing" by an earlier version that stopped during an analysis go back to
    what they hold: "done" with a stored result, else "loaded"."""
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
