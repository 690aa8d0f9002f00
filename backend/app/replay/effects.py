"""Smoke and fire areas for the 2D replay, from one pass of the parser's utility rows.

A smoke's voxel journal is cumulative: each row carries every record so far, so the journal of
a row, decoded, ends with the cloud as it stood at that tick; its outline points (one per voxel
column, the cloud's lowest point) make the sample. A fire's sample is the positions of its
burning cells. Samples that add nothing are dropped, and a smoke keeps at most
``MAX_SMOKE_SAMPLES`` of them (a cloud grows in its first seconds and then stands).
"""

from __future__ import annotations

from analysis.columns import column_rows, number, steam_text, tick_of, whole

SMOKE_SECONDS = 18.0
FIRE_CELL_SIZE = 36
FIRE_INTENSITY = 0.9
MAX_SMOKE_SAMPLES = 16
FIRE_GAP_SECONDS = 3.0   # a fire entity silent this long is a new fire
FIRE_THROW_UNITS = 300.0


def utility_tracks(demo_path: str, replay: dict) -> dict:
    """Runs in a parse worker. ``replay``: the analysis's replay facts (rounds with their ticks,
    the sides of the players and the fire grenades thrown). → {"rounds": {number: tracks},
    "warnings": [...], "capabilities": {...}}."""
    import kestrix
    parser = kestrix.DemoParser(demo_path)
    rows = column_rows(parser.parse_utility_effects())
    rate = int(replay.get("tick_rate") or 64)
    rounds = replay.get("rounds", [])
    warnings: list[str] = []
    tracks = _smokes(rows, rate, rounds, warnings, kestrix.DemoParser.decode_smoke_voxel_journal)
    tracks += _fires(rows, rate, rounds)
    per_round: dict[int, list[dict]] = {}
    for track in tracks:
        r = _round_at(rounds, track["start_tick"])
        if r is not None:
            per_round.setdefault(r["round_number"], []).append(track)
    capabilities = {"smoke_voxels": any(t["type"] == "smoke" for t in tracks),
                    "inferno_cells": any(t["type"] == "inferno" for t in tracks)}
    return {"rounds": per_round, "warnings": warnings, "capabilities": capabilities}


def _round_at(rounds: list[dict], tick: int) -> dict | None:
    return next((r for r in rounds if r["start_tick"] <= tick <= r["end_tick"]), None)


def _side(rounds: list[dict], tick: int, steamid: str) -> str:
    r = _round_at(rounds, tick)
    return (r or {}).get("sides", {}).get(steamid, "") if steamid else ""


def _smokes(rows: list[dict], rate: int, rounds: list[dict], warnings: list[str], decode) -> list[dict]:
    groups: dict[tuple, list[dict]] = {}
    for row in rows:
        if "Smoke" not in str(row.get("grenade_type") or "") or not isinstance(row.get("m_VoxelFrameData"), bytes):
            continue
        key = (row.get("grenade_entity_id"), row.get("m_nSmokeEffectTickBegin"))
        groups.setdefault(key, []).append(row)
    tracks = []
    for (entity, begin), group in groups.items():
        group.sort(key=tick_of)
        samples, last_count, failed = [], None, False
        for row in group:
            data, size = row["m_VoxelFrameData"], whole(row.get("m_nVoxelFrameDataSize"))
            origin = row.get("m_vSmokeDetonationPos")
            if not isinstance(origin, list) or len(origin) < 3:
                origin = [number(row.get("x")) or 0.0, number(row.get("y")) or 0.0, number(row.get("z")) or 0.0]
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
            samples.append({"tick": tick_of(row), "cell_size": last["cell_size"], "cells": _floor_points(last["cells"]),
                            "voxel_count": last["voxel_count"], "detonation_pos": origin[:3]})
        if not samples:
            continue
        if len(samples) > MAX_SMOKE_SAMPLES:
            step = (len(samples) - 1) / (MAX_SMOKE_SAMPLES - 1)
            samples = [samples[round(i * step)] for i in range(MAX_SMOKE_SAMPLES)]
        start = whole(begin) or samples[0]["tick"]
        tracks.append({
            "id": f"smoke:{entity}:{start}", "type": "smoke", "entity_id": entity,
            "side": _side(rounds, start, steam_text(group[0].get("steamid"))),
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


def _fires(rows: list[dict], rate: int, rounds: list[dict]) -> list[dict]:
    gap = int(FIRE_GAP_SECONDS * rate)
    runs: dict[object, list[list[dict]]] = {}
    for row in sorted((r for r in rows if str(r.get("grenade_type") or "") == "CInferno"), key=tick_of):
        entity_runs = runs.setdefault(row.get("grenade_entity_id"), [])
        if not entity_runs or tick_of(row) - tick_of(entity_runs[-1][-1]) > gap:
            entity_runs.append([])
        entity_runs[-1].append(row)
    tracks = []
    for entity, entity_runs in runs.items():
        for run in entity_runs:
            samples, previous = [], None
            for row in run:
                positions = row.get("m_firePositions") or []
                burning = row.get("m_bFireIsBurning") or [True] * len(positions)
                cells = [[p[0], p[1], p[2], FIRE_INTENSITY] for p, lit in zip(positions, burning)
                         if lit and isinstance(p, list) and len(p) >= 3]
                if cells == previous:
                    continue
                previous = cells
                samples.append({"tick": tick_of(row), "cell_size": FIRE_CELL_SIZE, "cells": cells})
            if not samples or not samples[0]["cells"]:
                continue
            start = samples[0]["tick"]
            end = samples[-1]["tick"] if not samples[-1]["cells"] else tick_of(run[-1]) + rate
            tracks.append({
                "id": f"inferno:{entity}:{start}", "type": "inferno", "entity_id": entity,
                "side": _fire_side(rounds, start, samples[0]["cells"]),
                "start_tick": start, "end_tick": end, "cell_size": FIRE_CELL_SIZE, "samples": samples,
            })
    return tracks


def _fire_side(rounds: list[dict], start: int, cells: list) -> str:
    """The side of whoever threw the fire grenade that landed here just before."""
    r = _round_at(rounds, start)
    if r is None:
        return ""
    x = sum(c[0] for c in cells) / len(cells)
    y = sum(c[1] for c in cells) / len(cells)
    best = None
    for fire in r.get("fires", []):
        if fire["tick"] <= start + 4 and abs(fire["x"] - x) + abs(fire["y"] - y) <= FIRE_THROW_UNITS:
            if best is None or fire["tick"] > best["tick"]:
                best = fire
    return best["side"] if best else ""
