"""What a parse worker runs for one analysis (module level, so the pool can send it)."""

from __future__ import annotations

import time

from analysis import coverage
from analysis.extract import read_demo
from analysis.workspace import build_analysis
from replay import radar


def analyse_demo(path: str, map_transforms: dict | None = None) -> dict:
    """→ {"answer", "replay", "radar": the paths walked as a grid in the map's frame (the
    known one in ``map_transforms``, grown when the paths leave it; else one fitted to this
    demo) or None when nobody walked, "timings": parser seconds per call, "seconds": all}."""
    start = time.perf_counter()
    data = read_demo(path)
    out = build_analysis(data)
    ws = out["answer"]["analysis_workspace"]
    early = coverage.ends_early(path, ws["demo_end_tick"], ws["tick_rate"])
    if early is not None:
        ws["warnings"].insert(0, early)
    paths = out.pop("positions")
    transform = radar.frame_for((map_transforms or {}).get(radar.map_key(ws["map_name"])), paths)
    out["radar"] = {"transform": transform, "grid": radar.walked_grid(transform, paths)} if transform else None
    out["timings"] = data["timings"]
    out["seconds"] = time.perf_counter() - start
    return out
