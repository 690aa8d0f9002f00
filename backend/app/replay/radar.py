"""Radar pictures drawn from the demos themselves: no map art is bundled.

Each map gets one frame, the transform from world units to the interface's 1024-pixel radar
plane, that covers where players stood in every analysed demo of that map (with a margin): the
first demo's paths fit it, and a later demo whose paths leave it grows it to cover both (the
grid collected so far is redrawn into the larger frame); a demo's replay file, once written,
grows it likewise to hold every position the replay draws (a stay between the analysis's
position samples included). Every analysed demo of the map adds
the paths its players walked to a 256 x 256 occupancy grid; the radar picture draws the walked
floor with its outline, the utility mask the floor widened by a few cells (smokes and fires are
drawn only there). Replay and heatmap answers carry the map's current frame.
"""

from __future__ import annotations

import array
import math
import threading
from dataclasses import dataclass

from replay.png import encode_rgba

SCHEMA = """
CREATE TABLE IF NOT EXISTS radar_maps (
    map_name TEXT PRIMARY KEY,
    pos_x REAL NOT NULL,
    pos_y REAL NOT NULL,
    scale REAL NOT NULL,
    grid BLOB NOT NULL,
    revision INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS radar_map_demos (
    map_name TEXT NOT NULL,
    fingerprint TEXT NOT NULL,
    PRIMARY KEY (map_name, fingerprint)
);
"""
PLANE = 1024          # the interface's radar plane, in pixels
GRID = 256            # occupancy cells per side (4 pixels each)
MARGIN = 0.12         # around the walked extent, per side
MIN_EXTENT = 1024.0   # world units: a tiny demo still gets a readable frame
INNER = 0.04          # a frame holds paths that stay this share of its size away from its edges
FLOOR_RADIUS = 3      # cells of floor around walked cells
PATH_RADIUS = 2       # cells drawn bright around walked cells
MASK_RADIUS = 3
NOTICE = ("The radar picture is drawn from where players stood in the analysed demos of this map; "
          "no map artwork is bundled, so walls and unvisited areas are not shown.")

BACKGROUND = (11, 18, 32, 255)
OUTLINE = (100, 116, 139, 255)
FLOOR_DARK = (30, 41, 59)
FLOOR_BRIGHT = (71, 85, 105)


def map_key(name: str) -> str:
    """The map's name as the interface asks for its pictures ("mirage" and "de_mirage" are one)."""
    text = (name or "").strip().lower()
    if not text or text == "unknown":
        return "unknown"
    return text if text.startswith(("de_", "cs_", "ar_")) else f"de_{text}"


def _square(cx: float, cy: float, extent: float) -> dict:
    return {"pos_x": round(cx - extent / 2, 3), "pos_y": round(cy + extent / 2, 3),
            "scale": round(extent / PLANE, 6), "rotate": 0, "source": "demo_positions"}


def _bounds(polylines: list[list[tuple[float, float]]]) -> tuple[float, float, float, float] | None:
    xs = [p[0] for line in polylines for p in line]
    ys = [p[1] for line in polylines for p in line]
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def _frame_bounds(transform: dict) -> tuple[float, float, float, float]:
    size = PLANE * transform["scale"]
    return transform["pos_x"], transform["pos_y"] - size, transform["pos_x"] + size, transform["pos_y"]


def fit_transform(polylines: list[list[tuple[float, float]]]) -> dict | None:
    box = _bounds(polylines)
    if box is None:
        return None
    x0, y0, x1, y1 = box
    extent = max(x1 - x0, y1 - y0, MIN_EXTENT) * (1 + 2 * MARGIN)
    return _square((x0 + x1) / 2, (y0 + y1) / 2, extent)


def same_frame(a: dict, b: dict) -> bool:
    return all(abs(a[k] - b[k]) < 1e-6 for k in ("pos_x", "pos_y", "scale"))


def union_transform(a: dict, b: dict) -> dict:
    """The smallest square frame that holds both frames (one of them when it holds the other)."""
    ax0, ay0, ax1, ay1 = _frame_bounds(a)
    bx0, by0, bx1, by1 = _frame_bounds(b)
    x0, y0, x1, y1 = min(ax0, bx0), min(ay0, by0), max(ax1, bx1), max(ay1, by1)
    for t, (tx0, ty0, tx1, ty1) in ((a, (ax0, ay0, ax1, ay1)), (b, (bx0, by0, bx1, by1))):
        if tx0 <= x0 + 1e-3 and ty0 <= y0 + 1e-3 and tx1 >= x1 - 1e-3 and ty1 >= y1 - 1e-3:
            return {k: t[k] for k in ("pos_x", "pos_y", "scale", "rotate", "source")}
    return _square((x0 + x1) / 2, (y0 + y1) / 2, max(x1 - x0, y1 - y0))


def frame_for(known: dict | None, polylines: list[list[tuple[float, float]]]) -> dict | None:
    """The frame a demo's paths are drawn in: the map's known frame when they stay inside it,
    else that frame grown to hold them too (the first demo of a map fits its own)."""
    own = fit_transform(polylines)
    if known is None or own is None:
        return own or known
    x0, y0, x1, y1 = _bounds(polylines)
    fx0, fy0, fx1, fy1 = _frame_bounds(known)
    inset = (fx1 - fx0) * INNER
    if x0 >= fx0 + inset and y0 >= fy0 + inset and x1 <= fx1 - inset and y1 <= fy1 - inset:
        return known
    return union_transform(known, own)


def rasterize(grid: array.array, transform: dict, polylines: list[list[tuple[float, float]]]) -> None:
    """Adds one visit to the cells along each walked segment: a cell every half cell of its
    length, which the floor's widening by ``FLOOR_RADIUS`` cells joins into a line. (Hundreds of
    thousands of samples: the counts are kept in a list while they are added.)"""
    k = GRID / PLANE / transform["scale"]
    x0, y0 = transform["pos_x"], transform["pos_y"]
    size, most = GRID, 0xFFFF
    visits = grid.tolist()
    for line in polylines:
        pcx = None
        last = -1
        for x, y in line:
            cx, cy = (x - x0) * k, (y0 - y) * k
            if pcx is None:
                pcx, pcy = cx, cy
                steps, dx, dy = 1, 0.0, 0.0
            else:
                dx, dy = cx - pcx, cy - pcy
                reach = max(dx if dx >= 0 else -dx, dy if dy >= 0 else -dy)
                steps = int(reach * 0.5) + 1
            for s in range(1, steps + 1):
                fx, fy = pcx + dx * s / steps, pcy + dy * s / steps
                if 0 <= fx < size and 0 <= fy < size:
                    cell = int(fy) * size + int(fx)
                    if cell != last:
                        count = visits[cell]
                        if count < most:
                            visits[cell] = count + 1
                    last = cell
            pcx, pcy = cx, cy
    grid[:] = array.array("H", visits)


def remap(grid: array.array, source: dict, target: dict) -> array.array:
    """A grid drawn in ``source`` redrawn in ``target`` (a frame at least as large): each
    visited cell's centre lands in one cell of the target."""
    out = array.array("H", bytes(2 * GRID * GRID))
    cell = PLANE / GRID * source["scale"]
    k = GRID / PLANE / target["scale"]
    for index, visits in enumerate(grid):
        if not visits:
            continue
        j, i = divmod(index, GRID)
        x = source["pos_x"] + (i + 0.5) * cell
        y = source["pos_y"] - (j + 0.5) * cell
        ti, tj = int((x - target["pos_x"]) * k), int((target["pos_y"] - y) * k)
        if 0 <= ti < GRID and 0 <= tj < GRID:
            t = tj * GRID + ti
            out[t] = min(0xFFFF, out[t] + visits)
    return out


@dataclass
class MapFrame:
    map_name: str
    transform: dict
    grid: array.array
    revision: int


def _transform(row) -> dict:
    return {"pos_x": row["pos_x"], "pos_y": row["pos_y"], "scale": row["scale"], "rotate": 0,
            "source": "demo_positions", "revision": row["revision"]}


def _frame(row) -> MapFrame:
    grid = array.array("H")
    grid.frombytes(row["grid"])
    return MapFrame(row["map_name"], _transform(row), grid, row["revision"])


def walked_grid(transform: dict, polylines: list[list[tuple[float, float]]]) -> bytes:
    """The occupancy grid of one demo's paths in the map's frame (runs in the parse worker)."""
    grid = array.array("H", bytes(2 * GRID * GRID))
    rasterize(grid, transform, polylines)
    return grid.tobytes()


def known_transforms(store) -> dict[str, dict]:
    """Every map's transform, by map key (an analysis draws its paths in its map's frame)."""
    with store.read() as conn:
        rows = conn.execute("SELECT map_name, pos_x, pos_y, scale, revision FROM radar_maps").fetchall()
    return {r["map_name"]: _transform(r) for r in rows}


def current_transform(store, map_name: str) -> dict | None:
    """The map's frame as it is now (it grows as demos are analysed)."""
    with store.read() as conn:
        row = conn.execute("SELECT pos_x, pos_y, scale, revision FROM radar_maps WHERE map_name = ?",
                           (map_key(map_name),)).fetchone()
    return _transform(row) if row is not None else None


def _save(conn, key: str, frame: MapFrame) -> None:
    t = frame.transform
    conn.execute("INSERT OR REPLACE INTO radar_maps (map_name, pos_x, pos_y, scale, grid, revision) "
                 "VALUES (?, ?, ?, ?, ?, ?)",
                 (key, t["pos_x"], t["pos_y"], t["scale"], frame.grid.tobytes(), frame.revision))


def hold_box(store, map_name: str, box: tuple[float, float, float, float]) -> None:
    """Grows the map's frame, as a new demo's paths grow it, so that it holds ``box`` (x0, y0,
    x1, y1: every position a demo's replay draws, stays between the analysis's samples
    included). A map without a frame gets one fitted to the box."""
    key = map_key(map_name)
    corners = [[(box[0], box[1]), (box[2], box[3])]]
    with store.transaction() as conn:
        row = conn.execute("SELECT * FROM radar_maps WHERE map_name = ?", (key,)).fetchone()
        frame = _frame(row) if row is not None else None
        target = frame_for(frame.transform if frame else None, corners)
        if frame is None:
            frame = MapFrame(key, target, array.array("H", bytes(2 * GRID * GRID)), 0)
        elif same_frame(target, frame.transform):
            return
        else:
            frame.grid = remap(frame.grid, frame.transform, target)
        frame.transform = target
        frame.revision += 1
        _save(conn, key, frame)


def register_demo(store, map_name: str, fingerprint: str, transform: dict, grid_bytes: bytes) -> dict:
    """Adds a demo's grid (drawn in ``transform``) to its map once; → the map's transform. A map
    seen for the first time takes ``transform``; a demo drawn in a frame other than the map's
    (its paths grew it, or another demo grew it meanwhile) leaves the map in the frame that
    holds both, each grid redrawn into it."""
    key = map_key(map_name)
    with store.transaction() as conn:
        row = conn.execute("SELECT * FROM radar_maps WHERE map_name = ?", (key,)).fetchone()
        frame = _frame(row) if row is not None else MapFrame(key, transform, array.array("H", bytes(2 * GRID * GRID)), 0)
        known = conn.execute("SELECT 1 FROM radar_map_demos WHERE map_name = ? AND fingerprint = ?",
                             (key, fingerprint)).fetchone()
        target = union_transform(frame.transform, transform)
        changed = not same_frame(target, frame.transform)
        if changed:
            frame.grid = remap(frame.grid, frame.transform, target)
        if known is None:
            added = array.array("H")
            added.frombytes(grid_bytes)
            if not same_frame(target, transform):
                added = remap(added, transform, target)
            frame.grid = array.array("H", (min(0xFFFF, a + b) for a, b in zip(frame.grid, added)))
            conn.execute("INSERT INTO radar_map_demos (map_name, fingerprint) VALUES (?, ?)", (key, fingerprint))
        if known is None or changed:
            frame.transform = target
            frame.revision += 1
            _save(conn, key, frame)
        return {**{k: target[k] for k in ("pos_x", "pos_y", "scale", "rotate", "source")}, "revision": frame.revision}


def map_frame(store, map_name: str) -> MapFrame | None:
    with store.read() as conn:
        row = conn.execute("SELECT * FROM radar_maps WHERE map_name = ?", (map_key(map_name),)).fetchone()
    return _frame(row) if row is not None else None


# -- pictures ------------------------------------------------------------------------------------

FULL_ROW = (1 << GRID) - 1


def _rows(grid: array.array) -> list[int]:
    """Occupied cells as one bit mask per row (bit i = column i)."""
    rows = []
    for j in range(GRID):
        mask = 0
        base = j * GRID
        for i in range(GRID):
            if grid[base + i]:
                mask |= 1 << i
        rows.append(mask)
    return rows


def _dilate(rows: list[int], radius: int) -> list[int]:
    """Each cell grows into the disc of ``radius`` cells around it."""
    out = [0] * GRID
    for dy in range(-radius, radius + 1):
        reach = int(math.isqrt(radius * radius - dy * dy))
        for j in range(GRID):
            src = j + dy
            if not 0 <= src < GRID or not rows[src]:
                continue
            m = rows[src]
            grown = m
            for dx in range(1, reach + 1):
                grown |= (m << dx) | (m >> dx)
            out[j] |= grown & FULL_ROW
    return out


def _upscaled(cells: list[bytes]) -> bytes:
    """GRID rows of GRID RGBA cells → the PLANE x PLANE picture (each cell a 4 x 4 block)."""
    factor = PLANE // GRID
    out = []
    for row in cells:
        line = b"".join(row[i:i + 4] * factor for i in range(0, len(row), 4))
        out.append(line * factor)
    return b"".join(out)


def render_radar(grid: array.array) -> bytes:
    """Walked paths bright, the floor around them dark, its outline, and the background."""
    walked = _rows(grid)
    path = _dilate(walked, PATH_RADIUS)
    floor = _dilate(walked, FLOOR_RADIUS)
    outline = _dilate(floor, 1)
    colours = {0: bytes(BACKGROUND), 1: bytes(OUTLINE), 2: bytes(FLOOR_DARK) + b"\xff", 3: bytes(FLOOR_BRIGHT) + b"\xff"}
    cells = []
    for j in range(GRID):
        p, f, o = path[j], floor[j], outline[j]
        cells.append(b"".join(colours[3 if p >> i & 1 else 2 if f >> i & 1 else 1 if o >> i & 1 else 0]
                              for i in range(GRID)))
    return encode_rgba(PLANE, PLANE, _upscaled(cells))


def render_mask(grid: array.array) -> bytes:
    area = _dilate(_rows(grid), FLOOR_RADIUS + MASK_RADIUS)
    white, black = b"\xff\xff\xff\xff", b"\x00\x00\x00\xff"
    cells = [b"".join(white if area[j] >> i & 1 else black for i in range(GRID)) for j in range(GRID)]
    return encode_rgba(PLANE, PLANE, _upscaled(cells))


class PictureCache:
    """Rendered pictures by map and kind, redrawn when the map's grid has a new revision."""

    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._pictures: dict[tuple[str, str], tuple[int, bytes]] = {}

    def get(self, frame: MapFrame, kind: str) -> bytes:
        key = (frame.map_name, kind)
        with self._lock:
            hit = self._pictures.get(key)
            if hit is not None and hit[0] == frame.revision:
                return hit[1]
        data = render_radar(frame.grid) if kind == "radar" else render_mask(frame.grid)
        with self._lock:
            self._pictures[key] = (frame.revision, data)
        return data
