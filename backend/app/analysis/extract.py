"""What one analysis asks the parser: the header, one pass of the game events (with the
positions, sides and places of the players they name), per-tick samples at the round starts,
freeze ends and twice a second, the thrown grenades and the end-of-match items.

Every call parses the whole demo, so there are as few as the analysis needs; each call's time
is recorded (``timings``) so the analysis can be compared with its parser work.
"""

from __future__ import annotations

import os
import time
from typing import Any, Callable

from analysis.columns import EventTable, column_rows, event_tables, identity
from analysis.match_model import Grenade

EVENT_NAMES = [
    "begin_new_match", "round_start", "round_freeze_end", "round_end", "round_officially_ended",
    "player_death", "player_hurt", "weapon_fire", "bomb_planted", "bomb_defused", "bomb_exploded",
    "bomb_pickup", "bomb_dropped", "cs_win_panel_match",
]
EVENT_PLAYER_PROPS = ["X", "Y", "Z", "yaw", "pitch", "team_num", "last_place_name"]
# What the samples are read for: the walked paths (X, Y, side, alive), the state at the freeze
# ends (side, equipment, the bomb in the inventory, the clan), the colours and the tick rate.
SAMPLE_PROPS = ["X", "Y", "team_num", "is_alive", "current_equip_value", "team_clan_name", "player_color", "inventory",
                "game_time"]
SAMPLE_STRIDE = 32          # ticks between position samples (two a second at 64 ticks)
BYTES_PER_TICK_FLOOR = 64   # no demo holds a tick in fewer bytes: bounds the sample ticks
GRENADE_KINDS = {
    "CSmokeGrenadeProjectile": "smoke", "CFlashbangProjectile": "flash", "CHEGrenadeProjectile": "hegrenade",
    "CMolotovProjectile": "molotov", "CIncendiaryGrenadeProjectile": "incendiary", "CDecoyProjectile": "decoy",
}
TRAJECTORY_POINTS = 24
NEW_THROW_GAP = 64          # an entity slot silent this long holds a new grenade


class _Timer:
    def __init__(self) -> None:
        self.seconds: dict[str, float] = {}

    def call(self, name: str, fn: Callable, *args: Any, **kwargs: Any) -> Any:
        start = time.perf_counter()
        try:
            return fn(*args, **kwargs)
        finally:
            self.seconds[name] = self.seconds.get(name, 0.0) + time.perf_counter() - start


def sample_ticks(tables: dict[str, EventTable], file_size: int, more_ticks: list) -> list[int]:
    last_event = max([*(max(table.ticks) for table in tables.values() if table.count),
                      *(t for t in more_ticks if isinstance(t, int))], default=0)
    upper = max(last_event + 64 * 60, file_size // BYTES_PER_TICK_FLOOR)
    ticks = set(range(0, upper + 1, SAMPLE_STRIDE))
    for name in ("round_start", "round_freeze_end"):
        if name in tables:
            ticks.update(tables[name].ticks)
    return sorted(ticks)


def read_demo(path: str) -> dict:
    """The header, the events, the samples and the items (the grenades are read on their
    own: ``read_grenades``)."""
    import kestrix

    timer = _Timer()
    parser = timer.call("DemoParser", kestrix.DemoParser, path)
    header = dict(timer.call("parse_header", parser.parse_header))
    events = timer.call("parse_events", parser.parse_events, EVENT_NAMES, player=EVENT_PLAYER_PROPS)
    # Shots stay plain columns (a match fires tens of thousands); the others become tables.
    fire = next((columns for name, columns in events if name == "weapon_fire"), {})
    tables = event_tables((name, columns) for name, columns in events if name != "weapon_fire")
    ticks = sample_ticks(tables, os.path.getsize(path), fire.get("tick") or [])
    samples = timer.call("parse_ticks", parser.parse_ticks, SAMPLE_PROPS, ticks=ticks)
    skins = column_rows(timer.call("parse_skins", parser.parse_skins))
    return {"header": header, "events": tables, "weapon_fire": fire, "samples": samples, "skins": skins,
            "timings": timer.seconds}


def read_grenades(path: str) -> tuple[list[Grenade], dict[str, float]]:
    """(the throws, the seconds of the parser call): they need nothing the other calls find,
    so the analysis reads them beside the rest."""
    import kestrix

    timer = _Timer()
    parser = kestrix.DemoParser(path)
    return grenade_throws(timer.call("parse_grenades", parser.parse_grenades)), timer.seconds


def grenade_throws(columns) -> list[Grenade]:
    """Projectile rows (one per grenade and tick, as columns) → one record per throw. Works on
    row indexes into the columns: a match has hundreds of thousands of these rows."""
    if not isinstance(columns, dict) or not columns.get("tick"):
        return []
    xs, ys, zs, ticks = columns["x"], columns["y"], columns["z"], columns["tick"]
    steamids, names, classes = columns["steamid"], columns["name"], columns["grenade_type"]
    entities = columns["grenade_entity_id"]
    # Each entity's rows of a projectile with a position, cut into throws where it was silent.
    flights: dict[int, list[list[int]]] = {}
    current: dict[int, list[int]] = {}
    get = current.get
    for i, class_name, entity, tick, x, y in zip(range(len(ticks)), classes, entities, ticks, xs, ys):
        if x is None or y is None or tick is None or class_name not in GRENADE_KINDS:
            continue
        run = get(entity)
        if run is not None and tick - ticks[run[-1]] <= NEW_THROW_GAP:
            run.append(i)
        else:
            current[entity] = run = [i]
            flights.setdefault(entity, []).append(run)
    throws = []
    for entity, runs in flights.items():
        for run in runs:
            run.sort(key=ticks.__getitem__)
            kind = GRENADE_KINDS[classes[run[0]]]
            thrower = next((identity(steamids[i], names[i]) for i in run if identity(steamids[i], names[i])), "")
            stop = len(run) - 1
            if kind in ("smoke", "decoy"):
                # Smokes and decoys lie where they stopped until they go off and vanish: the
                # rows within a unit of where it lies are no flight.
                end = run[-1]
                ex, ey, ez = xs[end], ys[end], zs[end] or 0.0
                for i in run[-2::-1]:
                    if -1.0 < xs[i] - ex < 1.0 and -1.0 < ys[i] - ey < 1.0 and -1.0 < (zs[i] or 0.0) - ez < 1.0:
                        stop -= 1
                    else:
                        break
            flight = run[: stop + 1]
            points = [(ticks[i], xs[i], ys[i], zs[i] or 0.0) for i in _thinned(flight)]
            throws.append(Grenade(kind, thrower, points[0][0], points[-1][0], points[-1][1:], points, entity))
    throws.sort(key=lambda g: (g.throw_tick, g.entity_id))
    return throws


def _thinned(points: list) -> list:
    if len(points) <= TRAJECTORY_POINTS:
        return points
    step = (len(points) - 1) / (TRAJECTORY_POINTS - 1)
    return [points[round(i * step)] for i in range(TRAJECTORY_POINTS)]
