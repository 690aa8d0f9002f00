"""What a parse worker runs for one analysis (module level, so the pool can send it)."""

from __future__ import annotations

import time

from analysis import answer_parts, coverage
from analysis.columns import clean_name
from analysis.extract import read_demo, read_grenades
from analysis.record import make_record
from analysis.samples import SampleTable
from analysis.workspace import build_analysis
from replay import radar
from server.forked import ForkedCall

MAX_STEP_UNITS = 600   # farther than a player runs between two position samples


def analyse_demo(path: str, map_transforms: dict | None = None, as_parts: bool = False) -> dict:
    """→ {"answer", "replay", "radar": the paths walked as a grid in the map's frame (the
    known one in ``map_transforms``, grown when the paths leave it; else one fitted to this
    demo) or None when nobody walked, "timings": parser seconds per call, "seconds": all}.

    ``as_parts`` (what the server asks its workers for): the answer and the replay facts as the
    stored analysis keeps them, JSON texts made here rather than data sent back and written
    there: "answer" becomes the answer's "head" (as data: the server completes its workspace)
    and its other "parts", with the "record" and the player keys; "replay" its JSON text."""
    start = time.perf_counter()
    # Three pieces run beside the rest, each in a forked copy of this worker (the parser holds
    # the interpreter lock): the grenades' parse, asked for once the rest of the match is
    # built; the walked paths' grid, which reads only the samples; the rounds part's text.
    with ForkedCall(read_grenades, path) as thrown:
        data = read_demo(path)
        samples = SampleTable(data["samples"])
        known = (map_transforms or {}).get(radar.map_key(clean_name(data["header"].get("map_name"))))
        grenade_seconds = {}

        def grenades() -> list:
            throws, seconds = thrown.result()
            grenade_seconds.update(seconds)
            return throws

        with ForkedCall(walked_grid, samples, known) as walked:
            out = build_analysis({**data, "samples": samples, "grenades": grenades})
            out["radar"] = walked.result()
    data["timings"].update(grenade_seconds)
    ws = out["answer"]["analysis_workspace"]
    early = coverage.ends_early(path, ws["demo_end_tick"], ws["tick_rate"])
    if early is not None:
        ws["warnings"].insert(0, early)
    out["timings"] = data["timings"]
    if as_parts:
        answer = out.pop("answer")
        with ForkedCall(answer_parts.json_text, ws["rounds"]) as rounds:
            parts = answer_parts.split(answer, rounds=False)
            out["replay"] = answer_parts.json_text(out["replay"])
            out["record"] = make_record(answer)
            parts[answer_parts.ROUNDS] = rounds.result()
        out["head"] = answer_parts.head_of(parts)
        del parts[answer_parts.HEAD]
        out["parts"] = parts
        out["player_keys"] = list(answer["players"])
    out["seconds"] = time.perf_counter() - start
    return out


def walked_grid(samples: SampleTable, known: dict | None) -> dict | None:
    """{"transform", "grid"} of the paths the samples show, in the map's frame ``known`` (grown
    when the paths leave it; one fitted to them without it), or None when nobody walked."""
    paths = samples.walked_paths(MAX_STEP_UNITS)
    transform = radar.frame_for(known, paths)
    return {"transform": transform, "grid": radar.walked_grid(transform, paths)} if transform else None
