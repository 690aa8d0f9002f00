"""Test support: reads a CS2RPL01 replay stream back into its metadata and player rows, checking
the layout (magic, version, alignment, offsets) as the interface's reader does."""

from __future__ import annotations

import json
import struct

ROW_COLUMNS = [("steamid", "Q"), ("nameId", "I"), ("teamNum", "b"), ("flags", "B"), ("health", "H"), ("armor", "H"),
               ("balance", "i"), ("equipmentValue", "i"), ("x", "f"), ("y", "f"), ("z", "f"), ("yaw", "f"),
               ("flashDuration", "f"), ("inventoryId", "I"), ("activeWeaponId", "I"), ("activeWeaponNameId", "I"),
               ("playerColorId", "I")]


def _align(n: int, to: int) -> int:
    return (n + to - 1) // to * to


def read_stream(data: bytes) -> tuple[dict, list[int], list[list[dict]]]:
    """→ (metadata, frame ticks, rows per frame with every column and the texts resolved)."""
    if data[:8] != b"CS2RPL01":
        raise ValueError(f"magic {data[:8]!r}")
    version, _, length = struct.unpack_from("<HHI", data, 8)
    if version != 1:
        raise ValueError(f"version {version}")
    meta = json.loads(data[16:16 + length].decode("utf-8"))
    frames, rows = meta["frame_count"], meta["row_count"]
    cursor = _align(16 + length, 4)
    ticks = list(struct.unpack_from(f"<{frames}i", data, cursor))
    cursor += 4 * frames
    offsets = list(struct.unpack_from(f"<{frames + 1}I", data, cursor))
    cursor = _align(cursor + 4 * (frames + 1), 8)
    if offsets[-1] != rows:
        raise ValueError("the last offset is not the row count")
    columns = {}
    for name, code in ROW_COLUMNS:
        size = struct.calcsize(code)
        cursor = _align(cursor, size)
        columns[name] = struct.unpack_from(f"<{rows}{code}", data, cursor)
        cursor += size * rows
    if cursor != len(data):
        raise ValueError(f"{len(data) - cursor} bytes after the last column")
    strings = meta["strings"]
    out = []
    for f in range(frames):
        frame = []
        for i in range(offsets[f], offsets[f + 1]):
            row = {name: columns[name][i] for name, _ in ROW_COLUMNS}
            row["name"] = strings[row["nameId"]]
            row["inventory"] = strings[row["inventoryId"]]
            frame.append(row)
        out.append(frame)
    return meta, ticks, out
