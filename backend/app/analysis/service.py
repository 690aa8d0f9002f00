"""Analysing a demo for the server: the cache first, else one analysis in the parse pool, its
result stored (and the library card updated for library demos). One analysis per demo runs at
a time; a second request for the same demo waits for it and reads its result.

Answers are put together from the stored parts as JSON texts (``analysis.answer_parts``): an
answer in a language the analysis was not stored in is made once from the stored one and kept
beside it."""

from __future__ import annotations

import json
import logging
import os
import sqlite3
from pathlib import Path

from analysis import answer_parts, cache, coverage
from analysis.job import analyse_demo
from library import records
from library.busy import busy_cards
from replay import radar
from server.keyed_locks import KeyedLocks
from server.pool import PoolStopped, PoolTimeout, WorkerDied
from server.routing import ApiError, coded_error

log = logging.getLogger("vantora.analysis")

ANALYSIS_TIMEOUT = 240.0   # seconds; the interface gives up after 255


_locks = KeyedLocks()   # one analysis per demo path at a time


def analyse(ctx, path: Path, targets: list | None = None, library_id: int | None = None,
            language: str = cache.STORED_LANGUAGE) -> bytes:
    """The analysis answer for ``targets`` (every player when empty) in ``language``, as JSON
    text. Raises ``ApiError`` with the interface's codes when the demo cannot be analysed."""
    text = str(path)
    with _locks.of(text):
        answer = stored_answer(ctx, text, targets or [], language, cached=True)
        if answer is not None:
            if library_id is not None:
                try:
                    _mark_analysed(ctx, library_id, text)
                except (OSError, sqlite3.Error) as error:   # the answer stands; the card catches up later
                    log.error("the card of %s could not be updated: %s", text, error)
            return answer
        head, parts = _run(ctx, path, library_id)
        if language == cache.STORED_LANGUAGE:   # the stored answer, as the worker made it
            keys = answer_parts.chosen_keys(head, targets or [])
            return answer_parts.assemble(head, parts[answer_parts.ROUNDS],
                                         [(k, parts[answer_parts.PLAYER + k]) for k in keys], {"cached": False})
        answer = stored_answer(ctx, text, targets or [], language, cached=False)
    if answer is None:
        raise ApiError(500, "The demo's analysis could not be stored")
    return answer


def stored_answer(ctx, path: str, targets: list, language: str, cached: bool) -> bytes | None:
    """The stored answer for ``targets`` in ``language`` with its map's radar frame as it is now
    (later demos of the map may have grown it since this one was analysed); None when no
    current analysis is stored. An answer in another language than the stored one is made
    once and kept."""
    with ctx.store.read() as conn:
        record = cache.cached_record(conn, path)
        kept = record is not None and cache.cached_head(conn, path, language) is not None
    if record is None:
        return None
    if not kept:
        _make_language(ctx, path, language)
    transform = radar.current_transform(ctx.store, record["match_meta"].get("map_name", ""))
    with ctx.store.read() as conn:
        return cache.answer_json(conn, path, language, targets, {"cached": cached}, transform)


def _make_language(ctx, path: str, language: str) -> dict | None:
    """Makes and keeps the parts of a stored analysis in another language; → their head."""
    with ctx.store.read() as conn:
        parts = cache.cached_parts(conn, path)
    if parts is None:
        return None
    made = answer_parts.localized(parts, language)
    try:
        with ctx.store.transaction() as conn:
            cache.store_parts(conn, path, language, made)
    except (OSError, sqlite3.Error) as error:   # answered all the same, made again next time
        log.error("the %s answer of %s could not be kept: %s", language, path, error)
    return answer_parts.head_of(made)


def _run(ctx, path: Path, library_id: int | None) -> tuple[dict, dict[str, bytes]]:
    demo = cache.demo_file(path)
    timeout = ANALYSIS_TIMEOUT * getattr(ctx, "parse_timeout_scale", 1.0)
    # The card shows "parsing" while this runs (kept in memory, never written): whatever goes
    # wrong below, it is left as it was stored.
    with busy_cards(ctx).analysing(library_id):
        if library_id is not None:
            ctx.library_changed()
        try:
            return _analyse_and_store(ctx, demo, library_id, timeout)
        finally:
            if library_id is not None:
                ctx.library_changed()


def _analyse_and_store(ctx, demo: cache.DemoFile, library_id: int | None,
                       timeout: float) -> tuple[dict, dict[str, bytes]]:
    """Analyses the demo in the pool and stores it; → the stored head and parts."""
    try:
        with ctx.activity.running("analysis", demo.filename):
            out = ctx.pool.run(analyse_demo, demo.path, radar.known_transforms(ctx.store), as_parts=True,
                               timeout=timeout)
    except PoolTimeout:
        _fail(ctx, demo, library_id, "DEMO_ANALYSIS_TIMEOUT", f"the analysis took longer than {timeout:g} s")
        raise coded_error(504, "DEMO_ANALYSIS_TIMEOUT", {"name": demo.filename}) from None
    except PoolStopped as error:
        raise ApiError(503, f"The analysis of {demo.filename} was stopped: {error}") from None
    except WorkerDied as error:   # not a verdict on the demo: nothing is stored
        log.warning("analysis of %s lost its worker: %s", demo.path, error)
        raise coded_error(503, "DEMO_ANALYSIS_FAILED", {"name": demo.filename},
                          message=f"the analysis stopped: {error}") from None
    except Exception as error:  # the parser's failure, in its own words
        text = str(error) or type(error).__name__
        log.warning("analysis of %s failed: %s", demo.path, text)
        _fail(ctx, demo, library_id, "DEMO_ANALYSIS_FAILED", text)
        raise coded_error(422, "DEMO_ANALYSIS_FAILED", {"name": demo.filename}, message=text) from None

    head = out["head"]
    workspace = head["analysis_workspace"]
    if not workspace["players"]:
        text = "the demo holds no player of either side"
        _fail(ctx, demo, library_id, "DEMO_ANALYSIS_EMPTY", text)
        raise coded_error(422, "DEMO_ANALYSIS_EMPTY", {"name": demo.filename}, message=text)
    workspace["demo_fingerprint"] = demo.fingerprint
    log.info("analysed %s in %.2f s (parser %.2f s)", demo.filename, out["seconds"], sum(out["timings"].values()))
    try:
        with ctx.activity.writing("analysis", demo.filename):
            if out["radar"] is not None:
                workspace["map_transform"] = radar.register_demo(ctx.store, workspace["map_name"], demo.fingerprint,
                                                                 out["radar"]["transform"], out["radar"]["grid"])
            parts = {answer_parts.HEAD: answer_parts.json_text(head), **out["parts"]}
            with ctx.store.transaction(checkpoint_later=True) as conn:
                cache.store_result(conn, demo, out["record"], parts, out["player_keys"], out["replay"])
                coverage.store(conn, demo.path, workspace["warnings"])
                if library_id is not None:
                    records.record_analysis(conn, library_id, out["record"]["summary"])
    except (OSError, sqlite3.Error) as error:   # a full disk, a read-only data folder
        log.error("the analysis of %s could not be saved: %s", demo.path, error)
        raise coded_error(507, "DEMO_ANALYSIS_SAVE_FAILED", {"name": demo.filename},
                          message=f"the analysis could not be saved: {error}") from None
    return head, parts


def _mark_analysed(ctx, library_id: int, path: str) -> None:
    """A library card of a demo analysed before it was in the library (or before a failure was
    cleared) takes the stored analysis."""
    with ctx.store.read() as conn:
        row = records.demo_row(conn, library_id)
        record = cache.cached_record(conn, path)
    if row is None or record is None or (row["status"] == records.STATUS_DONE and row["has_result"]):
        return
    with ctx.store.transaction() as conn:
        records.record_analysis(conn, library_id, record["summary"])
    ctx.library_changed()


def _fail(ctx, demo: cache.DemoFile, library_id: int | None, code: str, text: str) -> None:
    """Keeps the parser's verdict; when even that cannot be written, the card stays as stored."""
    try:
        with ctx.activity.writing("analysis", demo.filename):
            with ctx.store.transaction() as conn:
                cache.store_failure(conn, demo, text)
                if library_id is not None:
                    records.set_status(conn, library_id, records.STATUS_ERROR, code, text, {"name": demo.filename})
    except (OSError, sqlite3.Error) as error:
        log.error("the failed analysis of %s could not be recorded: %s", demo.path, error)


def _ensure_analysed(ctx, path: str, read):
    """What ``read`` finds of the stored analysis; when it finds nothing (none is stored, or
    what it reads does not read back), the demo is analysed and stored anew first."""
    with ctx.store.read() as conn:
        hit = read(conn)
    if hit is None:
        with _locks.of(path):
            with ctx.store.read() as conn:
                hit = read(conn)   # another request may have stored it meanwhile
            if hit is None:
                _run(ctx, Path(path), None)
                with ctx.store.read() as conn:
                    hit = read(conn)
    if hit is None:
        raise ApiError(500, "The demo's analysis could not be stored")
    return hit


def cached_analysis(ctx, path: str | os.PathLike) -> tuple[dict, dict]:
    """(the workspace's head, replay facts) of the demo, analysing it first when no current
    analysis is stored."""
    text = str(path)
    return _ensure_analysed(ctx, text, lambda conn: cache.cached_replay(conn, text))


def cached_workspace(ctx, path: str | os.PathLike) -> dict:
    """The demo's workspace with its rounds (no player parts), analysing it first when needed."""
    text = str(path)

    def read(conn):
        parts = cache.cached_parts(conn, text, players=[])
        if parts is None:
            return None
        ws = answer_parts.head_of(parts)["analysis_workspace"]
        ws["rounds"] = json.loads(parts[answer_parts.ROUNDS])
        return ws
    return _ensure_analysed(ctx, text, read)
