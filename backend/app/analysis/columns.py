"""The parser's column dictionaries as the analysis reads them (event tables kept as columns,
rows where few are needed), and the small value helpers every analysis step shares (identity
of players, numbers that may be missing)."""

from __future__ import annotations

import math
from typing import Any, Iterable


def column_rows(columns: Any) -> list[dict]:
    """``{"a": [1, 2], "b": [3, 4]}`` → ``[{"a": 1, "b": 3}, {"a": 2, "b": 4}]``. The parser
    answers ``[]`` for an event that never occurs; that gives no rows."""
    if not isinstance(columns, dict) or not columns:
        return []
    names = list(columns)
    return [dict(zip(names, row)) for row in zip(*_padded(columns).values())]


def _padded(columns: dict) -> dict[str, list]:
    """The columns, each as long as the longest (a shorter one ends in None)."""
    count = max((len(values) for values in columns.values()), default=0)
    return {name: values if len(values) == count else [*values, *([None] * (count - len(values)))]
            for name, values in columns.items()}


class EventTable:
    """One event's rows as the parser's columns, in tick order: a match has tens of thousands
    of kills and hits, and rows as dictionaries would cost more than the parse. ``column``
    gives a field's values over the rows (None where a row lacks it), ``ticks`` the rows'
    ticks as numbers (``tick_of``)."""

    __slots__ = ("_columns", "count", "ticks")

    def __init__(self, columns: dict[str, list], count: int):
        self._columns = columns
        self.count = count
        self.ticks = [t if type(t) is int else _tick_number(t) for t in columns.get("tick", [None] * count)]

    def __len__(self) -> int:
        return self.count

    def column(self, name: str) -> list:
        values = self._columns.get(name)
        return values if values is not None else [None] * self.count

    def rows(self) -> list[dict]:
        """The rows as dictionaries of the fields they hold (for the few round events)."""
        return column_rows(self._columns)


def event_tables(events: Iterable[tuple[str, dict]]) -> dict[str, EventTable]:
    """``parse_events`` result → event name → its rows in tick order (a stable sort where the
    parser's order is not already that; an event named twice has the rows of both)."""
    parts: dict[str, list[dict[str, list]]] = {}
    for name, columns in events:
        if isinstance(columns, dict) and columns:
            parts.setdefault(name, []).append(_padded(columns))
        else:
            parts.setdefault(name, [])
    tables = {}
    for name, pieces in parts.items():
        counts = [len(next(iter(p.values()))) for p in pieces]
        count = sum(counts)
        keys = list(dict.fromkeys(k for p in pieces for k in p))
        if len(pieces) == 1:
            joined = pieces[0]
        else:
            joined = {k: [v for p, n in zip(pieces, counts) for v in p.get(k, [None] * n)] for k in keys}
        table = EventTable(joined, count)
        ticks = table.ticks
        if any(a > b for a, b in zip(ticks, ticks[1:])):
            order = sorted(range(count), key=ticks.__getitem__)
            table = EventTable({k: [values[i] for i in order] for k, values in joined.items()}, count)
        tables[name] = table
    return tables


def tick_of(row: dict) -> int:
    value = row.get("tick")
    if type(value) is int:   # nearly always
        return value
    return _tick_number(value)


def _tick_number(value: Any) -> int:
    return int(value) if isinstance(value, (int, float)) and not isinstance(value, bool) else 0


def steam_text(value: Any) -> str:
    """A SteamID64 as decimal text; "" for a missing or zero id (bots and the world)."""
    if value is None or isinstance(value, bool):
        return ""
    text = str(value).strip()
    if not text.isdigit() or int(text) == 0:
        return ""
    return str(int(text))


def clean_name(value: Any) -> str:
    return value.strip() if isinstance(value, str) else ""


_IDENTITIES: dict[tuple, str] = {}   # a match names a few players in hundreds of thousands of rows
_IDENTITIES_KEPT = 4096


def identity(steamid: Any, name: Any) -> str:
    """The key one player is known by inside an analysis: the SteamID64, else the name."""
    key = (type(steamid), steamid, type(name), name)
    try:
        return _IDENTITIES[key]
    except KeyError:
        pass
    except TypeError:   # an unhashable value: made each time
        return _identity(steamid, name)
    if len(_IDENTITIES) >= _IDENTITIES_KEPT:
        _IDENTITIES.clear()
    ident = _IDENTITIES[key] = _identity(steamid, name)
    return ident


def _identity(steamid: Any, name: Any) -> str:
    steam = steam_text(steamid)
    if steam:
        return steam
    text = clean_name(name)
    return f"name:{text}" if text else ""


def player_key(ident: str) -> str:
    """The key the interface uses for a player ("steamid:<id>", else "name:<name>")."""
    return ident if ident.startswith("name:") else f"steamid:{ident}"


_EXACT = 1 << 53   # integers a float holds exactly


def number(value: Any) -> float | None:
    kind = type(value)
    if kind is float:   # the common cases first
        return value if math.isfinite(value) else None
    if kind is int:
        return float(value)
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return None
    return float(value) if math.isfinite(value) else None


def whole(value: Any) -> int | None:
    if type(value) is int and -_EXACT <= value <= _EXACT:   # what the float below gives back
        return value
    n = number(value)
    return int(n) if n is not None else None


def rounded(value: float, digits: int = 1) -> float:
    return round(value + 0.0, digits)
