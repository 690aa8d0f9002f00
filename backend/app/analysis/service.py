"""Analysing a demo for the server: the cache first, else one analysis in the parse pool, its
result stored (and the library card updated for library demos). One analysis per demo runs at
a time; a second request for the same demo waits for it and reads its result."""

from __future__ import annotations

import logging
import os
import sqlite3
import threading
from pathlib import Path

from analysis import cache, coverage
from analysis.job import analyse_demo
from analysis.workspace import select_players
from library import records
from library.busy import busy_cards
from replay import radar
from server.pool import PoolStopped, PoolTimeout, WorkerDied
from server.routing import ApiError, coded_error

log = logging.getLogger("vantora.analysis")

ANALYSIS_TIMEOUT = 240.0   # seconds; the interface gives up after 255


class _PathLocks:
    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._locks: dict[str, threading.Lock] = {}

    def of(self, path: str) -> threading.Lock:
        with self._lock:
            return self._locks.setdefault(path, threading.Lock())


_locks = _PathLocks()


def analyse(ctx, path: Path, targets: list | None = None, library_id: int | None = None) -> dict:
    """The analysis answer for ``targets`` (every player when empty). Raises ``ApiError``
    with the interface's codes when the demo cannot be analysed."""
    text = str(path)
    with _locks.of(text):
        with ctx.store.read() as conn:
            result = cache.cached_result(conn, text)
        if result is not None:
            if library_id is not None:
                try:
                    _mark_analysed(ctx, library_id, result)
                except (OSError, sqlite3.Error) as error:   # the answer stands; the card catches up later
                    log.error("the card of %s could not be updated: %s", text, error)
            return {**select_players(with_current_frame(ctx, result), targets or []), "cached": True}
        result = _run(ctx, path, library_id)
    return {**select_players(result, targets or []), "cached": False}


def with_current_frame(ctx, answer: dict) -> dict:
    """The stored answer with its map's radar frame as it is now: later demos of the map may
    have grown it since this one was analysed."""
    ws = answer["analysis_workspace"]
    current = radar.current_transform(ctx.store, ws.get("map_name", ""))
    if current is not None:
        ws["map_transform"] = current
    return answer


def _run(ctx, path: Path, library_id: int | None) -> dict:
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


def _analyse_and_store(ctx, demo: cache.DemoFile, library_id: int | None, timeout: float) -> dict:
    try:
        with ctx.activity.running("analysis", demo.filename):
            out = ctx.pool.run(analyse_demo, demo.path, radar.known_transforms(ctx.store), timeout=timeout)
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

    answer = out["answer"]
    workspace = answer["analysis_workspace"]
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
            with ctx.store.transaction() as conn:
                cache.store_result(conn, demo, answer, out["replay"])
                coverage.store(conn, demo.path, workspace["warnings"])
                if library_id is not None:
                    records.record_analysis(conn, library_id, library_summary(answer))
    except (OSError, sqlite3.Error) as error:   # a full disk, a read-only data folder
        log.error("the analysis of %s could not be saved: %s", demo.path, error)
        raise coded_error(507, "DEMO_ANALYSIS_SAVE_FAILED", {"name": demo.filename},
                          message=f"the analysis could not be saved: {error}") from None
    return answer


def _mark_analysed(ctx, library_id: int, answer: dict) -> None:
    """A library card of a demo analysed before it was in the library (or before a failure was
    cleared) takes the stored analysis."""
    with ctx.store.read() as conn:
        row = records.demo_row(conn, library_id)
    if row is None or (row["status"] == records.STATUS_DONE and row["has_result"]):
        return
    with ctx.store.transaction() as conn:
        records.record_analysis(conn, library_id, library_summary(answer))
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


def library_summary(answer: dict) -> dict:
    """What the library card shows of an analysis."""
    ws = answer["analysis_workspace"]
    start_side = {}
    for r in ws["rounds"][:1]:
        start_side = {"a": 2 if r["team_a_side"] == "T" else 3, "b": 3 if r["team_a_side"] == "T" else 2}
    multikills = [e.get("kills", 0) for r in ws["rounds"] for e in r["special_events"] if e["type"] == "multikill"]
    return {
        "map_name": ws["map_name"], "total_rounds": ws["summary"]["total_rounds"], "duration_mins": ws["duration_mins"],
        "team_a_name": ws["team_a_name"], "team_b_name": ws["team_b_name"],
        "team_a_score": ws["team_a_score"], "team_b_score": ws["team_b_score"],
        "clip_count": sum(len(p["clips"]) for p in answer["players"].values()),
        "four_k_count": sum(1 for k in multikills if k == 4), "five_k_count": sum(1 for k in multikills if k >= 5),
        "analyzed_targets": list(answer["players"]),
        "players": [{"steamid64": p["steamid64"], "name": p["name"],
                     "team_number": start_side.get(p["team_key"], 2 if p["team_key"] == "a" else 3),
                     "kills": p["kills"], "deaths": p["deaths"], "assists": p["assists"]}
                    for p in ws["players"]],
    }


def cached_analysis(ctx, path: str | os.PathLike) -> tuple[dict, dict]:
    """(answer, replay facts) of the demo, analysing it first when no current analysis is stored."""
    text = str(path)
    with ctx.store.read() as conn:
        hit = cache.cached_replay(conn, text)
    if hit is None:
        analyse(ctx, Path(text))
        with ctx.store.read() as conn:
            hit = cache.cached_replay(conn, text)
    if hit is None:
        raise ApiError(500, "The demo's analysis could not be stored")
    return hit
