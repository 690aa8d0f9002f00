"""What a parse worker runs for one analysis (module level, so the pool can send it)."""

from __future__ import annotations

import time

from analysis.extract import read_demo
from analysis.workspace import build_analysis


def analyse_demo(path: str) -> dict:
    """→ {"answer", "replay", "positions", "timings": parser seconds per call, "seconds": all}."""
    start = time.perf_counter()
    data = read_demo(path)
    out = build_analysis(data)
    out["timings"] = data["timings"]
    out["seconds"] = time.perf_counter() - start
    return out
