"""The per-tick samples of the players, kept as the parser's columns and indexed by player (a
match gives hundreds of thousands of rows; rows as dictionaries would cost more than the
parse)."""

from __future__ import annotations

from bisect import bisect_left
from itertools import islice
from operator import le
from typing import Any

from analysis.columns import identity, number

TERRORIST, COUNTER_TERRORIST = 2, 3
SIDES = (TERRORIST, COUNTER_TERRORIST)
TICK_RATES = (16, 20, 32, 64, 128)
DEFAULT_TICK_RATE = 64


class SampleTable:
    def __init__(self, columns: dict | None):
        self.columns = columns if isinstance(columns, dict) else {}
        self.tick: list = self.columns.get("tick") or []
        count = len(self.tick)
        keys = list(zip(self._column("steamid"), self._column("name")))
        known = {key: identity(*key) for key in set(keys)}
        self.ident: list[str] = list(map(known.__getitem__, keys))
        groups: dict[str, list[int]] = {}
        for i, ident in enumerate(self.ident):
            rows = groups.get(ident)
            if rows is None:
                groups[ident] = rows = []
            rows.append(i)
        groups.pop("", None)
        tick = self.tick
        # The parser gives the rows in tick order, and so each player's; sorted only otherwise.
        try:
            ordered = all(map(le, tick, islice(tick, 1, None)))
        except TypeError:   # a row without a number for its tick
            ordered = False
        if not ordered:
            for rows in groups.values():
                rows.sort(key=tick.__getitem__)
        self.by_player = groups
        self.ticks_of = {k: list(map(tick.__getitem__, rows)) for k, rows in groups.items()}
        self.count = count

    def _column(self, name: str) -> list:
        values = self.columns.get(name)
        return values if values is not None and len(values) == len(self.tick) else [None] * len(self.tick)

    def get(self, name: str, i: int) -> Any:
        values = self.columns.get(name)
        return values[i] if values is not None and i < len(values) else None

    def at(self, ident: str, tick: int, lo: int, hi: int) -> int | None:
        """The row of ``ident`` nearest ``tick`` within ``[lo, hi]``."""
        ticks = self.ticks_of.get(ident)
        if not ticks:
            return None
        i = bisect_left(ticks, tick)
        best = None
        for j in (i - 1, i):
            if 0 <= j < len(ticks) and lo <= ticks[j] <= hi:
                if best is None or abs(ticks[j] - tick) < abs(ticks[best] - tick):
                    best = j
        return self.by_player[ident][best] if best is not None else None

    def tick_span(self) -> tuple[int, int] | None:
        ticks = [t for t in self.tick if isinstance(t, int)]
        return (min(ticks), max(ticks)) if ticks else None

    def tick_rate(self) -> int:
        """Ticks per second from the rules' game time of the first and the last timed row (the
        parser gives the rows in tick order)."""
        times = self.columns.get("game_time")
        if times is None or len(times) != self.count:
            return DEFAULT_TICK_RATE
        first = next((i for i in range(self.count) if number(times[i]) is not None), None)
        last = next((i for i in range(self.count - 1, -1, -1) if number(times[i]) is not None), None)
        if first is not None and last is not None:
            ticks, seconds = self.tick[last] - self.tick[first], times[last] - times[first]
            if ticks > 0 and seconds > 0:
                rate = ticks / seconds
                for candidate in TICK_RATES:
                    if abs(rate - candidate) <= candidate * 0.05:
                        return candidate
        return DEFAULT_TICK_RATE

    def players(self) -> list[tuple[str, Any, str, Any]]:
        """(ident, SteamID64, latest name, colour) of everyone sampled on a side."""
        team, steamid, name, color = (self._column(c) for c in ("team_num", "steamid", "name", "player_color"))
        out = []
        for ident, rows in self.by_player.items():
            sided = [i for i in rows if team[i] in (TERRORIST, COUNTER_TERRORIST)]
            if sided:
                colour = next((color[i] for i in sided if color[i] is not None), None)
                out.append((ident, steamid[sided[-1]], name[sided[-1]], colour))
        return out

    def walked_paths(self, max_step: float) -> list[list[tuple[float, float]]]:
        """Per player and life, where he walked, as polylines (a jump longer than ``max_step``
        units between two samples starts a new one)."""
        columns = [self._column(c) for c in ("X", "Y", "team_num", "is_alive")]
        sides = frozenset(SIDES)
        lines = []
        for rows in self.by_player.values():
            picked = [list(map(col.__getitem__, rows)) for col in columns]
            run: list[tuple[float, float]] = []
            px = py = None
            for x, y, team, alive in zip(*picked):
                if x is None or y is None or team not in sides or alive is False:
                    px = None
                    continue
                if px is None or abs(px - x) + abs(py - y) > max_step:
                    if run:
                        lines.append(run)
                    run = []
                run.append((x, y))
                px, py = x, y
            if run:
                lines.append(run)
        return lines
