"""What a parse worker runs for one analysis (module level, so the pool can send it)."""

from __future__ import annotations

import time

from analysis import answer_parts, coverage
from analysis.extract import read_demo
from analysis.record import make_record
from analysis.workspace import build_analysis
from replay import radar


def analyse_demo(path: str, map_transforms: dict | None = None, as_parts: bool = False) -> dict:
    """→ {"answer", "replay", "radar": the paths walked as a grid in the map's frame (the
    known one in ``map_transforms``, grown when the paths leave it; else one fitted to this
    demo) or None when nobody walked, "timings": parser seconds per call, "seconds": all}.

    ``as_parts`` (what the server asks its workers for): the answer and the replay facts as the
    stored analysis keeps them, JSON texts made here rather than data sent back and written
    there: "answer" becomes the answer's "head" (as data: the server completes its workspace)
    and its other "parts", with the "record" and the player keys; "replay" its JSON text."""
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
    if as_parts:
        answer = out.pop("answer")
        parts = answer_parts.split(answer)
        out["head"] = answer_parts.head_of(parts)
        del parts[answer_parts.HEAD]
        out["parts"] = parts
        out["record"] = make_record(answer)
        out["player_keys"] = list(answer["players"])
        out["replay"] = answer_parts.json_text(out["replay"])
    out["seconds"] = time.perf_counter() - start
    return out
