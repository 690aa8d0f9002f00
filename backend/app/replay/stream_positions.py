"""Where the players of a round's ``CS2RPL01`` stream stand: its x and y columns, read in place.

The stream (written by the module) is a 16-byte head (magic, version, reserved, the metadata's
length), the metadata JSON (with ``frame_count`` and ``row_count``), the frames' ticks and row
offsets, then one little-endian array per player column, each aligned to its value's size."""

from __future__ import annotations

import json
import math
import struct
import sys
from array import array

# Value sizes of the player columns before x: steamid, name, team, flags, health, armor,
# balance, equipment value.
_BEFORE_X = (8, 4, 1, 1, 2, 2, 4, 4)


def _align(n: int, to: int) -> int:
    return (n + to - 1) // to * to


def positions(stream: bytes) -> tuple[array, array]:
    """The x and y of every player row of the stream, in stream order."""
    (length,) = struct.unpack_from("<I", stream, 12)
    meta = json.loads(stream[16:16 + length])
    frames, rows = meta["frame_count"], meta["row_count"]
    cursor = _align(_align(16 + length, 4) + 4 * frames + 4 * (frames + 1), 8)
    for size in _BEFORE_X:
        cursor = _align(cursor, size) + size * rows
    columns = []
    for _ in range(2):   # x, then y
        column = array("f", stream[cursor:cursor + 4 * rows])
        if sys.byteorder == "big":
            column.byteswap()
        columns.append(column)
        cursor += 4 * rows
    return columns[0], columns[1]


def extent(xs: array, ys: array) -> tuple[float, float, float, float] | None:
    """(x0, y0, x1, y1) around the finite values of ``xs`` and ``ys`` (a damaged demo may hold
    NaN or infinite coordinates, which nothing draws); None without one."""
    box = (min(xs), min(ys), max(xs), max(ys)) if xs else None
    if box is None or all(map(math.isfinite, box)):
        return box   # min and max pass over a NaN unless it comes first; an infinity wins
    xs, ys = [x for x in xs if math.isfinite(x)], [y for y in ys if math.isfinite(y)]
    return (min(xs), min(ys), max(xs), max(ys)) if xs and ys else None
