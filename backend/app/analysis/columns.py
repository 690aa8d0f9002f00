"""Turning the parser's column dictionaries into rows, and the small value helpers every
analysis step shares (identity of players, numbers that may be missing)."""

from __future__ import annotations

import math
from typing import Any, Iterable


def column_rows(columns: Any) -> list[dict]:
    """``{"a": [1, 2], "b": [3, 4]}`` → ``[{"a": 1, "b": 3}, {"a": 2, "b": 4}]``. The parser
    answers ``[]`` for an event that never occurs; that gives no rows."""
    if not isinstance(columns, dict) or not columns:
        return []
    names = list(columns)
    count = max(len(values) for values in columns.values())
    lists = [values if len(values) == count else [*values, *([None] * (count - len(values)))]
             for values in columns.values()]
    return [dict(zip(names, row)) for row in zip(*lists)]


def event_tables(events: Iterable[tuple[str, dict]]) -> dict[str, list[dict]]:
    """``parse_events`` result → event name → rows sorted by tick (stable)."""
    tables: dict[str, list[dict]] = {}
    ordered: dict[str, bool] = {}
    for name, columns in events:
        rows = column_rows(columns)
        ticks = [r.get("tick") for r in rows]
        # Rows already in tick order (the parser gives them so) need no sort.
        in_order = all(type(t) is int for t in ticks) and all(a <= b for a, b in zip(ticks, ticks[1:]))
        if name in tables:
            in_order = in_order and ordered[name] and (not rows or not tables[name]
                                                       or tables[name][-1].get("tick") <= ticks[0])
        tables.setdefault(name, []).extend(rows)
        ordered[name] = ordered.get(name, True) and in_order
    for name, rows in tables.items():
        if not ordered[name]:
            rows.sort(key=lambda r: tick_of(r))
    return tables


def tick_of(row: dict) -> int:
    value = row.get("tick")
    if type(value) is int:   # nearly always
        return value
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
