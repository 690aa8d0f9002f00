"""Scan and ingest of a watched folder of 100 demos, through the HTTP interface.

    PYTHONPATH=build/release/kestrix/module python3 backend/bench/scan_benchmark.py [--demos 100] [--runs 5]

The folder holds copies of the real recordings and of builder demos (``--source`` adds demos);
each run starts a backend on a fresh data folder and times ``POST demos/scan`` (headers read in
the parse pool), a second scan (nothing new) and ``POST demos/batch-ingest`` of everything found
(header and roster of each demo). Figures are the range over the runs.
"""

from __future__ import annotations

import argparse
import shutil
import statistics
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))
from support.harness import BackendProcess, builder_demos, fixture_demos  # noqa: E402


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--demos", type=int, default=100)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--workers", default="4")
    parser.add_argument("--source", action="append", default=[])
    args = parser.parse_args()
    sources = [Path(s) for s in args.source] + fixture_demos() + builder_demos()
    if not sources:
        raise SystemExit("no demos to copy (recordings, VANTORA_MATCH_DEMO, VANTORA_SAMPLE_DEMO or --source)")
    timings: dict[str, list[float]] = {"scan": [], "rescan": [], "ingest": []}
    with tempfile.TemporaryDirectory(prefix="vantora-scan-bench-") as root:
        watch = Path(root) / "watch"
        total_bytes = 0
        for i in range(args.demos):
            source = sources[i % len(sources)]
            folder = watch / f"batch-{i // 25}"
            folder.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(source, folder / f"{i:03d}-{source.name}")
            total_bytes += source.stat().st_size
        for run in range(args.runs):
            data = Path(root) / f"data-{run}"
            with BackendProcess(data, VANTORA_PARSE_WORKERS=args.workers) as backend:
                backend.call("PUT", "/api/config", json_body={"demo_watch_paths": [str(watch)], "demo_watch_scan_depth": 2})
                start = time.perf_counter()
                scan = backend.call("POST", "/api/demos/scan", timeout=600).json()
                timings["scan"].append(time.perf_counter() - start)
                assert scan["scanned"] == args.demos and scan["discovered_count"] == args.demos, \
                    (scan, backend.call("GET", "/api/demos/compact?limit=2").json())
                start = time.perf_counter()
                backend.call("POST", "/api/demos/scan", timeout=600)
                timings["rescan"].append(time.perf_counter() - start)
                ids = [i["id"] for i in backend.call("GET", "/api/demos/discovered?limit=1000").json()["items"]]
                start = time.perf_counter()
                ingest = backend.call("POST", "/api/demos/batch-ingest", json_body={"demo_ids": ids}, timeout=600).json()
                timings["ingest"].append(time.perf_counter() - start)
                assert ingest["ingested"] == args.demos, ingest
    print(f"{args.demos} demos ({total_bytes / 1e6:.1f} MB, {len(sources)} distinct), {args.runs} runs, "
          f"{args.workers} parse workers")
    for name, values in timings.items():
        print(f"  {name:7s} min {min(values) * 1000:8.1f} ms  median {statistics.median(values) * 1000:8.1f} ms  "
              f"max {max(values) * 1000:8.1f} ms  ({args.demos / statistics.median(values):.0f} demos/s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
