"""What a parse worker runs for one analysis (module level, so the pool can send it)."""

from __future__ import annotations

import time

from analysis.extract import read_demo
from analysis.workspace import build_analysis
from replay import radar


def analyse_demo(path: str, map_transforms: dict | None = None) -> dict:
    """→ {"answer", "replay", "radar": the paths walked as a grid in the map's frame (the
    known one in ``map_transforms``, else one fitted to this demo) or None when nobody walked,
    "timings": parser seconds per call, "seconds": all}."""
    start = time.perf_counter()
    data = read_demo(path)
    out = build_analysis(data)
    paths = out.pop("positions")
    key = radar.map_key(out["answer"]["analysis_workspace"]["map_name"])
    transform = (map_transforms or {}).get(key) or radar.fit_transform(paths)
    out["radar"] = {"transform": transform, "grid": radar.walked_grid(transform, paths)} if transform else None
    out["timings"] = data["timings"]
    out["seconds"] = time.perf_counter() - start
    return out
