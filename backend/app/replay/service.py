"""Rounds of the 2D replay: the binary stream of a round's players from the demo's replay file
(written on the first request, then read), its header, and the round's smoke and fire tracks.

What a request needs of the demo's analysis (the workspace's head and the replay facts) is
kept in memory while the stored analysis stays the same, so that a round answered before is
answered again from memory without reading the stored analysis. A replay file whose writing
failed is not written again for the same analysis: the failure is kept beside it and
reported until the replay cache is cleared."""

from __future__ import annotations

import json
import os
import threading
from collections import OrderedDict
from dataclasses import dataclass

from analysis import cache
from analysis.service import cached_analysis
from replay import radar
from replay.effects import utility_tracks
from replay.files import ReplayFiles, ReplayLayout, ReplayRoot, replay_stride, round_ticks, write_replay
from server.pool import PoolStopped
from server.routing import ApiError

MAX_FRAMES = 40_000            # the interface refuses longer streams
MAX_ROWS = 500_000
REPLAY_TIMEOUT = 600.0
MEMORY_CACHE_BYTES = 256 << 20
KEPT_ANALYSES = 8              # demos whose replay facts stay in memory


@dataclass
class RoundRequest:
    path: str
    start_tick: int
    end_tick: int
    fps: float
    pov_player_name: str | None
    pov_steamid64: str | None


class MemoryCache:
    """Recent streams by request, least recently used dropped past the byte budget."""

    def __init__(self, budget: int = MEMORY_CACHE_BYTES):
        self.budget = budget
        self._lock = threading.Lock()
        self._items: OrderedDict[tuple, bytes] = OrderedDict()
        self._bytes = 0

    def get(self, key: tuple) -> bytes | None:
        with self._lock:
            data = self._items.get(key)
            if data is not None:
                self._items.move_to_end(key)
            return data

    def put(self, key: tuple, data: bytes) -> None:
        with self._lock:
            if key in self._items:
                self._bytes -= len(self._items.pop(key))
            self._items[key] = data
            self._bytes += len(data)
            while self._bytes > self.budget and len(self._items) > 1:
                _, old = self._items.popitem(last=False)
                self._bytes -= len(old)

    def clear(self) -> None:
        with self._lock:
            self._items.clear()
            self._bytes = 0


class ReplayService:
    def __init__(self, ctx):
        self.ctx = ctx
        self.root = ReplayRoot(ctx.data_dir)
        self.root.remove_leftovers()
        self.memory = MemoryCache()
        self._analyses_lock = threading.Lock()
        self._analyses: OrderedDict[str, tuple[str, dict, dict]] = OrderedDict()

    # -- the demo's analysis -----------------------------------------------------------------
    def _analysis(self, path: str) -> tuple[str, dict, dict]:
        """(the stored analysis' version, the workspace's head, the replay facts) of the demo,
        from memory while the stored analysis is the same one."""
        with self.ctx.store.read() as conn:
            version = cache.stored_version(conn, path)
        with self._analyses_lock:
            kept = self._analyses.get(path)
            if kept is not None and kept[0] == version:
                self._analyses.move_to_end(path)
                return kept
        ws, replay = cached_analysis(self.ctx, path)
        with self.ctx.store.read() as conn:
            version = cache.stored_version(conn, path) or ""
        kept = (version, ws, replay)
        with self._analyses_lock:
            self._analyses[path] = kept
            while len(self._analyses) > KEPT_ANALYSES:
                self._analyses.popitem(last=False)
        return kept

    def _time_limit(self) -> float:
        """A replay parse's time limit (VANTORA_PARSE_TIMEOUT_SCALE scales it as every parse's)."""
        return REPLAY_TIMEOUT * self.ctx.parse_timeout_scale

    # -- the replay file ---------------------------------------------------------------------
    def _ensure_file(self, path: str, version: str, ws: dict, replay: dict) -> tuple[ReplayFiles, ReplayLayout, bool]:
        """(files, layout, written now)."""
        files = self.root.files(ws["demo_fingerprint"])
        with self.root.lock(ws["demo_fingerprint"]):
            layout = files.layout()
            if layout is not None:
                return files, layout, False
            failed = files.write_failure()
            if failed is not None and failed.get("analysis") == version:
                raise ApiError(500, failed.get("text") or "The replay file could not be written")
            rate = int(replay.get("tick_rate") or ws.get("tick_rate") or 64)
            stride = replay_stride(rate)
            ticks, numbers = [], []
            for r in replay["rounds"]:
                span = round_ticks(r["start_tick"], r["end_tick"], stride)
                ticks.extend(span)
                numbers.extend([r["round_number"]] * len(span))
            if not ticks:
                raise ApiError(404, "The demo has no round to replay")
            files.folder.mkdir(parents=True, exist_ok=True)
            name = ws.get("map_name") or "demo"
            try:
                with self.ctx.activity.running("replay", name):
                    result = self.ctx.pool.run(write_replay, path, str(files.parquet), ticks, numbers,
                                               timeout=self._time_limit())
            except PoolStopped:
                raise
            except Exception as error:   # a time-out, a worker that died, the parser's failure
                text = (f"The replay of {os.path.basename(path)} could not be written "
                        f"({type(error).__name__}: {error}); it is not tried again until the replay cache is cleared")
                files.save_write_failure({"analysis": version, "text": text})
                raise ApiError(500, text) from None
            by_number = {g["round_number"]: g for g in result["row_groups"]}
            rounds = {r["round_number"]: {"row_group": by_number[r["round_number"]]["row_group"],
                                          "rows": by_number[r["round_number"]]["rows"],
                                          "start_tick": r["start_tick"], "end_tick": r["end_tick"]}
                      for r in replay["rounds"] if r["round_number"] in by_number}
            layout = ReplayLayout(stride, rate, rounds)
            if result.get("drawn_box") is not None:   # stays between the analysis's samples
                radar.hold_box(self.ctx.store, ws.get("map_name", ""), result["drawn_box"])
            files.save_layout(layout)   # last: a replay whose frame was not grown is written again
            return files, layout, True

    # -- the binary stream -------------------------------------------------------------------
    def round_stream(self, req: RoundRequest) -> bytes | dict:
        version, ws, replay = self._analysis(req.path)
        rnd = _round_of(replay, req.start_tick)
        if rnd is None:
            raise ApiError(404, f"No round of this demo holds tick {req.start_tick}")
        rate = int(replay.get("tick_rate") or 64)
        files, layout, written = self._ensure_file(req.path, version, ws, replay)
        stride = layout.stride * max(1, round(rate / max(req.fps, 1.0) / layout.stride))
        end = min(req.end_tick, rnd["end_tick"])
        first = rnd["start_tick"] + -(-(max(req.start_tick, rnd["start_tick"]) - rnd["start_tick"]) // stride) * stride
        placed = layout.rounds.get(rnd["round_number"])
        players = max(1, len(rnd.get("sides", {})))
        while len(range(first, end + 1, stride)) > min(MAX_FRAMES, MAX_ROWS // players):
            stride += layout.stride
        samples = list(range(first, end + 1, stride)) or [first]
        transform = radar.current_transform(self.ctx.store, ws.get("map_name", "")) or ws.get("map_transform")
        key = (ws["demo_fingerprint"], rnd["round_number"], samples[0], samples[-1], stride,
               req.pov_player_name, req.pov_steamid64, (transform or {}).get("revision"))
        cached = self.memory.get(key)
        if cached is not None:
            return cached
        source = "parsed" if written else "parquet_binary_hit"
        metadata = self._metadata(ws, replay, rnd, files, rate / stride, req, source, written, transform)
        if placed is None:  # no player row in this round: an empty replay
            return {**metadata, "frames": []}
        import kestrix
        data = kestrix.DemoParser.read_replay_parquet_round_binary(
            str(files.parquet), placed["row_group"], samples, json.dumps(metadata, ensure_ascii=False))
        self.memory.put(key, data)
        return data

    def _metadata(self, ws: dict, replay: dict, rnd: dict, files: ReplayFiles, fps: float, req: RoundRequest,
                  source: str, written: bool, transform: dict | None) -> dict:
        effects_ready = files.effects_ready()
        meta = {
            "fps": fps, "tick_rate": replay.get("tick_rate", 64), "map_name": ws.get("map_name", ""),
            "round_number": rnd["round_number"], "start_tick": req.start_tick, "end_tick": req.end_tick,
            "demo_fingerprint": ws["demo_fingerprint"], "map_transform": transform,
            "pov_player_name": req.pov_player_name, "pov_steamid64": req.pov_steamid64,
            "shots": [s for s in rnd.get("shots", []) if req.start_tick <= s["tick"] <= req.end_tick],
            "cache": {"frames": source, "effects": "sidecar_ready" if effects_ready else "pending", "parsed": written},
            "effects_pending": not effects_ready,
        }
        if effects_ready:
            meta.update(self._effects_answer(files, rnd["round_number"], req))
        else:
            meta["effect_warnings"] = [radar.NOTICE]
        return meta

    # -- smoke and fire ----------------------------------------------------------------------
    def effects(self, req: RoundRequest) -> dict:
        _, ws, replay = self._analysis(req.path)
        rnd = _round_of(replay, req.start_tick)
        files = self.root.files(ws["demo_fingerprint"])
        with self.root.lock(ws["demo_fingerprint"]):
            if not files.effects_ready():
                with self.ctx.activity.running("replay", ws.get("map_name") or "demo"):
                    found = self.ctx.pool.run(utility_tracks, req.path, replay, timeout=self._time_limit())
                files.save_effects({n: {"tracks": t} for n, t in found["rounds"].items()},
                                   {"warnings": found["warnings"], "capabilities": found["capabilities"]})
        if rnd is None:
            return {"effect_tracks": [], "effect_capabilities": files.effects_summary()["capabilities"],
                    "effect_warnings": [radar.NOTICE]}
        return self._effects_answer(files, rnd["round_number"], req)

    @staticmethod
    def _effects_answer(files: ReplayFiles, round_number: int, req: RoundRequest) -> dict:
        summary = files.effects_summary()
        tracks = (files.effects(round_number) or {}).get("tracks", [])
        shown = [t for t in tracks if t["start_tick"] <= req.end_tick and t["end_tick"] >= req.start_tick]
        return {"effect_tracks": shown, "effect_capabilities": summary["capabilities"],
                "effect_warnings": [radar.NOTICE, *summary["warnings"]]}

    # -- the cache ---------------------------------------------------------------------------
    def usage(self) -> dict:
        files, size = self.root.usage()
        return {"path": str(self.root.path), "files": files, "bytes": size}

    def clear(self) -> dict:
        self.memory.clear()
        with self._analyses_lock:
            self._analyses.clear()
        return {"removed_bytes": self.root.clear()}


def _round_of(replay: dict, tick: int) -> dict | None:
    return next((r for r in replay.get("rounds", []) if r["start_tick"] <= tick <= r["end_tick"]), None)
