"""Every step a user of a whole match waits for, on demos of growing size, with the growth
exponent of each step between the smallest and the largest demo.

    PYTHONPATH=build/release/kestrix/module python3 backend/bench/full_match_benchmark.py \\
        --demo match10.dem --demo match30.dem --demo match100.dem --demo match300.dem [--runs 3]

Make the demos (under build/, they are large) by looping the builder's ten-player match:
``build/release/tests/support/make_sample_demo match.dem match`` and
``build/release/bench/make_long_real_demo --input match.dem --output match100.dem --megabytes 100``.

Worker steps (each in a fresh interpreter, as a parse worker runs it, without the cycle
collector; seconds and the peak resident memory of that interpreter, and of the largest copy it
forked to work beside it): ``ingest`` (header and roster of a library card),
``analysis`` (the whole analysis, its parts as the server stores them), ``replay_write`` (the replay file of every round),
``ticks_every_other`` (``parse_ticks(["X"])`` at every other tick of the demo).

Server steps (an in-process backend on a fresh data folder, timed at its HTTP client):
``first_analysis``, ``cached_reopen`` (the stored analysis answered again), ``players``
(``GET demos/{id}/players`` of the library card), ``first_replay_round`` (the replay file
written), ``round_switch_file`` (another round, read from the replay file), ``round_switch_memory``
(a round answered before), ``effects_first`` and ``effects_cached``.

``--steps`` picks steps by name; ``--skip-replay-above MB`` leaves out the replay steps of larger
demos (a replay write that does not scale takes many minutes there). The machine's load average is
printed with the figures; wall-clock figures are ranges over the runs.
"""

from __future__ import annotations

import argparse
import json
import math
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

BACKEND = Path(__file__).resolve().parents[1]
APP = BACKEND / "app"
sys.path.insert(0, str(BACKEND / "tests"))
from support.harness import InProcessBackend  # noqa: E402

WORKER_STEPS = ("ingest", "analysis", "replay_write", "ticks_every_other")
SERVER_STEPS = ("first_analysis", "cached_reopen", "players", "first_replay_round", "round_switch_file",
                "round_switch_memory", "effects_first", "effects_cached")
REPLAY_STEPS = {"replay_write", "first_replay_round", "round_switch_file", "round_switch_memory", "effects_first",
                "effects_cached"}

# Runs one worker step in a fresh interpreter; prints {"seconds", "peak_mb", "detail"}.
WORKER = r"""
import gc, json, resource, sys, time
gc.disable()   # as the parse pool's workers run their jobs
sys.path.insert(0, sys.argv[1])
step, demo, scratch = sys.argv[2], sys.argv[3], sys.argv[4]
import kestrix
detail = {}
start = time.perf_counter()
if step == "ingest":
    from library.inspection import read_header_and_roster
    detail["players"] = len(read_header_and_roster(demo)["players"])
elif step == "analysis":
    from analysis.job import analyse_demo
    out = analyse_demo(demo, as_parts=True)   # as the server's workers run it
    replay = json.loads(out["replay"])
    detail["rounds"] = len(replay["rounds"])
    detail["parser_seconds"] = round(sum(out["timings"].values()), 3)
    with open(scratch, "w") as f:
        json.dump(replay, f)
elif step == "replay_write":
    from replay.files import replay_stride, round_ticks, write_replay
    with open(scratch) as f:
        replay = json.load(f)
    stride = replay_stride(int(replay.get("tick_rate") or 64))
    ticks, numbers = [], []
    for r in replay["rounds"]:
        span = round_ticks(r["start_tick"], r["end_tick"], stride)
        ticks.extend(span)
        numbers.extend([r["round_number"]] * len(span))
    result = write_replay(demo, scratch + ".parquet", ticks, numbers)
    detail["rows"] = result["parquet_rows"]
elif step == "ticks_every_other":
    with open(scratch) as f:
        replay = json.load(f)
    last = max(r["end_tick"] for r in replay["rounds"])
    columns = kestrix.DemoParser(demo).parse_ticks(["X"], ticks=list(range(0, last + 1, 2)))
    detail["rows"] = len(columns.get("tick", []))
seconds = time.perf_counter() - start
print(json.dumps({"seconds": seconds, "peak_mb": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024,
                  "copies_peak_mb": resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024,
                  "detail": detail}))
"""


def spread(values: list[float], unit: float = 1.0, digits: int = 3) -> str:
    lo, hi = min(values) * unit, max(values) * unit
    return f"{lo:.{digits}f}" if abs(hi - lo) < 10 ** -digits else f"{lo:.{digits}f} … {hi:.{digits}f}"


def worker_step(step: str, demo: Path, scratch: Path) -> dict:
    done = subprocess.run([sys.executable, "-c", WORKER, str(APP), step, str(demo), str(scratch)],
                          capture_output=True, text=True)
    if done.returncode != 0:
        return {"error": (done.stderr.strip().splitlines() or ["failed"])[-1]}
    return json.loads(done.stdout.strip().splitlines()[-1])


def timed_call(backend, method: str, path: str, **kwargs) -> tuple[float, object]:
    start = time.perf_counter()
    answer = backend.call(method, path, timeout=1800, **kwargs)
    return time.perf_counter() - start, answer


def server_steps(demo: Path, wanted: set[str], with_replay: bool) -> dict[str, dict]:
    out: dict[str, dict] = {}
    with tempfile.TemporaryDirectory(prefix="vantora-match-bench-") as root:
        watch = Path(root) / "watch"
        watch.mkdir()
        linked = watch / demo.name
        try:
            os.link(demo, linked)
        except OSError:
            linked.symlink_to(demo)
        with InProcessBackend(Path(root) / "data") as backend:
            # Warm workers, as a running backend has them.
            from library import inspection
            for future in [backend.context.pool.submit(inspection.warm_up) for _ in range(8)]:
                future.result(timeout=120)
            query = f"/api/demo/parse-multi?filename={demo.name}&path={linked}"
            seconds, answer = timed_call(backend, "POST", query, json_body={"target_players": []})
            if answer.status != 200:
                return {"first_analysis": {"error": repr(answer)}}
            out["first_analysis"] = {"seconds": seconds}
            seconds, answer = timed_call(backend, "POST", query, json_body={"target_players": []})
            out["cached_reopen"] = {"seconds": seconds, "detail": {"bytes": len(answer.body)}}
            ws = answer.json()["analysis_workspace"]
            if "players" in wanted:
                backend.call("PUT", "/api/config", json_body={"demo_watch_paths": [str(watch)],
                                                              "demo_watch_scan_depth": 1})
                backend.call("POST", "/api/demos/scan", timeout=600)
                ids = [i["id"] for i in backend.call("GET", "/api/demos/discovered?limit=10").json()["items"]]
                backend.call("POST", "/api/demos/batch-ingest", json_body={"demo_ids": ids}, timeout=600)
                cards = backend.call("GET", "/api/demos/compact?limit=10").json()
                demo_id = (cards.get("items") or cards.get("demos") or [{}])[0].get("id")
                seconds, answer = timed_call(backend, "GET", f"/api/demos/{demo_id}/players")
                out["players"] = {"seconds": seconds, "detail": {"players": len(answer.json().get("players", []))}}
            if not with_replay:
                return out
            rounds = [r for r in ws["rounds"] if r.get("end_tick") is not None]
            longest = max(rounds, key=lambda r: r["end_tick"] - r["start_tick"])
            other = next((r for r in rounds if r is not longest), longest)

            def body(r: dict, pov: str) -> dict:
                return {"path": str(linked), "map_name": ws["map_name"], "start_tick": r["start_tick"],
                        "end_tick": r["end_tick"], "tick_rate": ws["tick_rate"], "fps": 32, "pov_player_name": pov}

            for name, r, pov in (("first_replay_round", longest, "a"), ("round_switch_file", other, "a"),
                                 ("round_switch_memory", longest, "a")):
                seconds, answer = timed_call(backend, "POST", "/api/demo/replay/binary", json_body=body(r, pov))
                out[name] = {"seconds": seconds, "detail": {"status": answer.status, "bytes": len(answer.body)}}
            for name in ("effects_first", "effects_cached"):
                seconds, answer = timed_call(backend, "POST", "/api/demo/replay/effects", json_body=body(longest, "a"))
                out[name] = {"seconds": seconds, "detail": {"status": answer.status}}
    return out


def exponent(sizes: list[float], values: list[float]) -> str:
    pairs = [(s, v) for s, v in zip(sizes, values) if v is not None and v > 0]
    if len(pairs) < 2 or pairs[-1][0] <= pairs[0][0]:
        return "-"
    (s0, v0), (s1, v1) = pairs[0], pairs[-1]
    return f"{math.log(v1 / v0) / math.log(s1 / s0):.2f}"


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--demo", action="append", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--steps", default=",".join(WORKER_STEPS + SERVER_STEPS))
    parser.add_argument("--skip-replay-above", type=float, default=0.0)
    args = parser.parse_args()
    wanted = {s.strip() for s in args.steps.split(",") if s.strip()}
    demos = sorted((Path(d).resolve() for d in args.demo), key=lambda p: p.stat().st_size)
    results: dict[str, dict[Path, list[dict]]] = {}
    loads = []
    with tempfile.TemporaryDirectory(prefix="vantora-match-scratch-") as scratch_dir:
        for demo in demos:
            mb = demo.stat().st_size / 1e6
            with_replay = not args.skip_replay_above or mb <= args.skip_replay_above
            scratch = Path(scratch_dir) / (demo.stem + ".json")
            for _ in range(args.runs):
                loads.append(os.getloadavg()[0])
                # The analysis step leaves the rounds the replay steps ask for.
                for step in WORKER_STEPS:
                    if (step in wanted or (step == "analysis" and wanted & {"replay_write", "ticks_every_other"})) \
                            and (with_replay or step != "replay_write"):
                        results.setdefault(step, {}).setdefault(demo, []).append(worker_step(step, demo, scratch))
                if wanted & set(SERVER_STEPS):
                    for step, value in server_steps(demo, wanted, with_replay).items():
                        results.setdefault(step, {}).setdefault(demo, []).append(value)
                Path(str(scratch) + ".parquet").unlink(missing_ok=True)
    sizes = [d.stat().st_size / 1e6 for d in demos]
    print(f"{len(demos)} demos ({', '.join(f'{s:.0f} MB' for s in sizes)}), {args.runs} runs, "
          f"load average {min(loads):.1f} … {max(loads):.1f} on {os.cpu_count()} logical processors")
    for step in WORKER_STEPS + SERVER_STEPS:
        if step not in wanted or step not in results:
            continue
        cells, medians = [], []
        for demo in demos:
            runs = results[step].get(demo, [])
            ok = [r for r in runs if "seconds" in r]
            if not runs:
                cells.append("-")
                medians.append(None)
                continue
            if not ok:
                cells.append(f"failed: {runs[0]['error']}")
                medians.append(None)
                continue
            seconds = sorted(r["seconds"] for r in ok)
            medians.append(seconds[len(seconds) // 2])
            text = f"{spread(seconds)} s"
            if "peak_mb" in ok[0]:
                text += f", peak {spread([r['peak_mb'] for r in ok], digits=0)} MB"
                if any(r.get("copies_peak_mb") for r in ok):
                    text += f" (forked copies {spread([r.get('copies_peak_mb', 0) for r in ok], digits=0)} MB)"
            if ok[0].get("detail"):
                text += " " + json.dumps(ok[-1]["detail"], separators=(",", ":"))
            cells.append(text)
        print(f"  {step} (exponent {exponent(sizes, medians)})")
        for size, cell in zip(sizes, cells):
            print(f"    {size:7.0f} MB  {cell}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
