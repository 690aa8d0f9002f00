"""Smoke and fire areas for the 2D replay, from one pass of the parser's utility rows.

A smoke's voxel journal is cumulative: each row carries every record so far, so the journal of
a row, decoded, ends with the cloud as it stood at that tick; its outline points (one per voxel
column, the cloud's lowest point) make the sample. A fire's sample is the positions of its
burning cells. Samples that add nothing are dropped, and a smoke keeps at most
``MAX_SMOKE_SAMPLES`` of them (a cloud grows in its first seconds and then stands).
"""

from __future__ import annotations

from bisect import bisect_right

from analysis.columns import number, steam_text, tick_of, whole

SMOKE_SECONDS = 18.0
FIRE_CELL_SIZE = 36
FIRE_INTENSITY = 0.9
MAX_SMOKE_SAMPLES = 16
FIRE_GAP_SECONDS = 3.0   # a fire entity silent this long is a new fire
FIRE_THROW_UNITS = 300.0
# The smoke and fire props the tracks read, and those the parser's change rows are keyed on.
EFFECT_PROPS = ["m_firePositions", "m_bFireIsBurning", "m_VoxelFrameData", "m_nVoxelFrameDataSize", "m_nVoxelUpdate",
                "m_vSmokeDetonationPos", "m_bDidSmokeEffect", "m_nSmokeEffectTickBegin"]


def utility_tracks(demo_path: str, replay: dict) -> dict:
    """Runs in a parse worker. ``replay``: the analysis's replay facts (rounds with their ticks,
    the sides of the players and the fire grenades thrown). → {"rounds": {number: tracks},
    "warnings": [...], "capabilities": {...}}. Works on the parser's columns: a utility-heavy
    match has millions of rows."""
    import kestrix
    parser = kestrix.DemoParser(demo_path)
    columns = Columns(parser.parse_utility_effects(extra=EFFECT_PROPS))
    rate = int(replay.get("tick_rate") or 64)
    rounds = Rounds(replay.get("rounds", []))
    warnings: list[str] = []
    tracks = _smokes(columns, rate, rounds, warnings, kestrix.DemoParser.decode_smoke_voxel_journal)
    tracks += _fires(columns, rate, rounds)
    per_round: dict[int, list[dict]] = {}
    for track in tracks:
        r = rounds.at(track["start_tick"])
        if r is not None:
            per_round.setdefault(r["round_number"], []).append(track)
    capabilities = {"smoke_voxels": any(t["type"] == "smoke" for t in tracks),
                    "inferno_cells": any(t["type"] == "inferno" for t in tracks)}
    return {"rounds": per_round, "warnings": warnings, "capabilities": capabilities}


class Columns:
    """The parser's columns of the utility rows; a column the answer lacks reads as None."""

    def __init__(self, columns):
        self._columns = columns if isinstance(columns, dict) else {}
        self.count = max((len(v) for v in self._columns.values()), default=0)
        self.tick = [t if type(t) is int else tick_of({"tick": t}) for t in self["tick"]]

    def __getitem__(self, name: str) -> list:
        values = self._columns.get(name)
        if values is None or len(values) < self.count:
            values = list(values or []) + [None] * (self.count - len(values or []))
        return values


class Rounds:
    """The rounds' windows, found by their start ticks (the windows ascend and do not overlap)."""

    def __init__(self, rounds: list[dict]):
        self.rounds = sorted(rounds, key=lambda r: r["start_tick"])
        self.starts = [r["start_tick"] for r in self.rounds]
        self._fires: dict[int, tuple[list[dict], list[int]]] = {}

    def at(self, tick: int) -> dict | None:
        i = bisect_right(self.starts, tick) - 1
        if i >= 0 and tick <= self.rounds[i]["end_tick"]:
            return self.rounds[i]
        return None

    def fires_of(self, r: dict) -> tuple[list[dict], list[int]]:
        """The round's fire throws by tick (in their order at one tick) and their ticks."""
        key = id(r)
        if key not in self._fires:
            fires = sorted(r.get("fires", []), key=lambda f: f["tick"])
            self._fires[key] = (fires, [f["tick"] for f in fires])
        return self._fires[key]

    def side(self, tick: int, steamid: str) -> str:
        r = self.at(tick)
        return (r or {}).get("sides", {}).get(steamid, "") if steamid else ""


def _smokes(columns: Columns, rate: int, rounds: Rounds, warnings: list[str], decode) -> list[dict]:
    kinds, voxels, ticks = columns["grenade_type"], columns["m_VoxelFrameData"], columns.tick
    entities, begins = columns["grenade_entity_id"], columns["m_nSmokeEffectTickBegin"]
    sizes, origins, steamids = columns["m_nVoxelFrameDataSize"], columns["m_vSmokeDetonationPos"], columns["steamid"]
    xs, ys, zs = columns["x"], columns["y"], columns["z"]
    groups: dict[tuple, list[int]] = {}
    for i, (kind, data) in enumerate(zip(kinds, voxels)):
        if isinstance(data, bytes) and "Smoke" in str(kind or ""):
            groups.setdefault((entities[i], begins[i]), []).append(i)
    tracks = []
    for (entity, begin), group in groups.items():
        group.sort(key=ticks.__getitem__)
        samples, last_count, failed = [], None, False
        for i in group:
            data, size = voxels[i], whole(sizes[i])
            origin = origins[i]
            if not isinstance(origin, list) or len(origin) < 3:
                origin = [number(xs[i]) or 0.0, number(ys[i]) or 0.0, number(zs[i]) or 0.0]
            try:
                frames = decode(data, size if size is not None else len(data), origin)
            except ValueError as error:
                if not failed:
                    warnings.append(f"The voxel journal of smoke {entity} could not be read: {error}")
                failed = True
                continue
            if not frames or frames[-1]["voxel_count"] == last_count:
                continue
            last = frames[-1]
            last_count = last["voxel_count"]
            samples.append({"tick": ticks[i], "cell_size": last["cell_size"], "cells": _floor_points(last["cells"]),
                            "voxel_count": last["voxel_count"], "detonation_pos": origin[:3]})
        if not samples:
            continue
        if len(samples) > MAX_SMOKE_SAMPLES:
            step = (len(samples) - 1) / (MAX_SMOKE_SAMPLES - 1)
            samples = [samples[round(i * step)] for i in range(MAX_SMOKE_SAMPLES)]
        start = whole(begin) or samples[0]["tick"]
        tracks.append({
            "id": f"smoke:{entity}:{start}", "type": "smoke", "entity_id": entity,
            "side": rounds.side(start, steam_text(steamids[group[0]])),
            "start_tick": start, "end_tick": start + int(SMOKE_SECONDS * rate),
            "cell_size": samples[0]["cell_size"], "stable_origin": samples[0]["detonation_pos"], "samples": samples,
        })
    return tracks


def _floor_points(cells: list) -> list:
    """One point per voxel column (the decoder gives its lowest and, when higher, its top)."""
    seen, out = set(), []
    for cell in cells:
        column = (cell[0], cell[1])
        if column not in seen:
            seen.add(column)
            out.append(cell)
    return out


def _fire_cells(positions, burning) -> list:
    positions = positions or []
    burning = burning or [True] * len(positions)
    return [[p[0], p[1], p[2], FIRE_INTENSITY] for p, lit in zip(positions, burning)
            if lit and isinstance(p, list) and len(p) >= 3]


def _fires(columns: Columns, rate: int, rounds: Rounds) -> list[dict]:
    gap = int(FIRE_GAP_SECONDS * rate)
    kinds, ticks, entities = columns["grenade_type"], columns.tick, columns["grenade_entity_id"]
    positions, burning = columns["m_firePositions"], columns["m_bFireIsBurning"]
    fires = [i for i, kind in enumerate(kinds) if kind == "CInferno" or str(kind or "") == "CInferno"]
    fires.sort(key=ticks.__getitem__)
    runs: dict[object, list[list[int]]] = {}
    for i in fires:
        entity_runs = runs.setdefault(entities[i], [])
        if not entity_runs or ticks[i] - ticks[entity_runs[-1][-1]] > gap:
            entity_runs.append([])
        entity_runs[-1].append(i)
    tracks = []
    for entity, entity_runs in runs.items():
        for run in entity_runs:
            samples, previous, raw = [], None, None
            for i in run:
                # The cells follow from the row's positions and flags: a row repeating them
                # repeats its cells.
                if raw is not None and positions[i] == raw[0] and burning[i] == raw[1]:
                    continue
                raw = (positions[i], burning[i])
                cells = _fire_cells(positions[i], burning[i])
                if cells == previous:
                    continue
                previous = cells
                samples.append({"tick": ticks[i], "cell_size": FIRE_CELL_SIZE, "cells": cells})
            if not samples or not samples[0]["cells"]:
                continue
            start = samples[0]["tick"]
            end = samples[-1]["tick"] if not samples[-1]["cells"] else ticks[run[-1]] + rate
            tracks.append({
                "id": f"inferno:{entity}:{start}", "type": "inferno", "entity_id": entity,
                "side": _fire_side(rounds, start, samples[0]["cells"]),
                "start_tick": start, "end_tick": end, "cell_size": FIRE_CELL_SIZE, "samples": samples,
            })
    return tracks


def _fire_side(rounds: Rounds, start: int, cells: list) -> str:
    """The side of whoever threw the fire grenade that landed here just before: of the round's
    fire throws up to 4 ticks after the start, within FIRE_THROW_UNITS of the cells' middle,
    the latest (the first listed of those at one tick)."""
    r = rounds.at(start)
    if r is None:
        return ""
    x = sum(c[0] for c in cells) / len(cells)
    y = sum(c[1] for c in cells) / len(cells)
    fires, ticks = rounds.fires_of(r)
    best = None
    for k in range(bisect_right(ticks, start + 4) - 1, -1, -1):
        fire = fires[k]
        if best is not None and fire["tick"] < best["tick"]:
            break
        if abs(fire["x"] - x) + abs(fire["y"] - y) <= FIRE_THROW_UNITS:
            best = fire
    return best["side"] if best else ""
