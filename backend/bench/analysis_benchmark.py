"""The analysis of a demo against its parser calls, and one 2D replay round: first and cached.

    PYTHONPATH=build/release/kestrix/module python3 backend/bench/analysis_benchmark.py \\
        --analysis long300.dem [--replay round.dem] [--runs 5]

``--analysis``: the analysis as a parse worker runs it (fresh interpreter per run, the parser's
calls timed inside it): total time, the sum of the parser calls, their ratio. Make the demo with
``build/release/bench/make_long_real_demo --input ../shared/fixtures/demos/14090.dem --output
long300.dem --megabytes 300``.

``--replay``: through the HTTP interface of an in-process backend on a fresh data folder: the
first request of the demo's longest round (its replay file written), then answers read from
the replay file (each with another point-of-view name, so no memory copy serves them), then
answers from memory. A demo whose one round holds 200 000 player rows:
``build/release/tests/support/make_sample_demo round.dem utility-long:7000000`` (8 players,
25 000 frames). Figures are ranges over the runs.
"""

from __future__ import annotations

import argparse
import json
import subprocess
import sys
import time
from pathlib import Path

BACKEND = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(BACKEND / "tests"))
from support.harness import InProcessBackend  # noqa: E402

WORKER = """
import json, sys
from analysis.job import analyse_demo
out = analyse_demo(sys.argv[1])
print(json.dumps({"seconds": out["seconds"], "timings": out["timings"]}))
"""


def spread(values: list[float], unit: float = 1.0, digits: int = 3) -> str:
    return f"{min(values) * unit:.{digits}f} … {max(values) * unit:.{digits}f}"


def bench_analysis(demo: str, runs: int) -> None:
    totals, parsers = [], []
    env_path = str(BACKEND / "app")
    for _ in range(runs):
        done = subprocess.run([sys.executable, "-c", f"import sys; sys.path.insert(0, {env_path!r})\n" + WORKER, demo],
                              check=True, capture_output=True, text=True)
        out = json.loads(done.stdout.strip().splitlines()[-1])
        totals.append(out["seconds"])
        parsers.append(sum(out["timings"].values()))
        calls = ", ".join(f"{k} {v:.3f}" for k, v in out["timings"].items())
    ratios = [t / p for t, p in zip(totals, parsers)]
    print(f"analysis of {Path(demo).name} ({Path(demo).stat().st_size / 1e6:.0f} MB), {runs} runs")
    print(f"  total {spread(totals)} s; parser calls {spread(parsers)} s ({calls} in the last run)")
    print(f"  total / parser calls: {spread(ratios, digits=2)}")


def bench_replay(demo: str, runs: int) -> None:
    first, from_file, from_memory = [], [], []
    rows = 0
    for run in range(runs):
        with InProcessBackend() as backend:
            analysis = backend.call("POST", f"/api/demo/parse-multi?filename=x&path={demo}",
                                    json_body={"target_players": []}, timeout=900).json()
            ws = analysis["analysis_workspace"]
            rnd = max(ws["rounds"], key=lambda r: r["end_tick"] - r["start_tick"])
            body = {"path": demo, "map_name": ws["map_name"], "start_tick": rnd["freeze_end_tick"],
                    "end_tick": rnd["end_tick"], "tick_rate": ws["tick_rate"], "fps": 32}

            def timed(extra: dict) -> float:
                start = time.perf_counter()
                answer = backend.call("POST", "/api/demo/replay/binary", json_body={**body, **extra}, timeout=900)
                seconds = time.perf_counter() - start
                if answer.status != 200:
                    raise SystemExit(f"replay request failed: {answer}")
                nonlocal rows
                length = int.from_bytes(answer.body[12:16], "little")
                rows = json.loads(answer.body[16:16 + length])["row_count"]
                return seconds

            first.append(timed({"pov_player_name": f"first-{run}"}))
            from_file.extend(timed({"pov_player_name": f"file-{run}-{k}"}) for k in range(3))
            from_memory.extend(timed({"pov_player_name": f"file-{run}-{k}"}) for k in range(3))
    print(f"replay round of {Path(demo).name}: {rows} rows, {runs} runs")
    print(f"  first answer (replay file written) {spread(first, 1000, 0)} ms")
    print(f"  cached, read from the replay file {spread(from_file, 1000, 1)} ms")
    print(f"  cached, from memory {spread(from_memory, 1000, 1)} ms")


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--analysis")
    parser.add_argument("--replay")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    if not args.analysis and not args.replay:
        parser.error("give --analysis and/or --replay")
    if args.analysis:
        bench_analysis(str(Path(args.analysis).resolve()), args.runs)
    if args.replay:
        bench_replay(str(Path(args.replay).resolve()), args.runs)
    return 0


if __name__ == "__main__":
    sys.exit(main())
