"""The clip editor's media work through the HTTP interface, beside plain FFmpeg.

    PYTHONPATH=build/release/kestrix/module python3 backend/bench/editor_benchmark.py [--runs 3]

1. Export of a 60-second 1080p60 project of two 30-second cuts of two sources (their sound on
   A1), from ``export/start`` to "done", beside the plain command that cuts and concatenates the
   same spans with the same encoder settings (libx264, preset medium, CRF 18, AAC 192k).
2. The first preview segment of a source the web view cannot play (1080p60 MPEG-4 Part 2 in
   AVI): the interactive ``preview/request`` until it answers "ready", at the start and at a
   seek into the middle (each on a fresh cache).
3. The waveform of a 10-minute track: the first tile (the file read into its envelope) and a
   later tile (cut from the envelope).
4. Planning an export of 200 one-second clips cut from one recording the editor has not linked
   (a file of the library): ``export/start`` until it answers (the job is then cancelled).

The machine is shared: each figure is the range over the runs, with the load average.
"""

from __future__ import annotations

import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))
from support.harness import InProcessBackend  # noqa: E402

FF = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"]


def make(args: list[str]) -> None:
    subprocess.run(FF + args, check=True)


def sources(folder: Path) -> dict[str, Path]:
    out = {"a": folder / "a.mp4", "b": folder / "b.mp4", "avi": folder / "legacy.avi", "song": folder / "song.mp3"}
    for key, pattern, tone in (("a", "testsrc2", 440), ("b", "smptehdbars", 660)):
        make(["-f", "lavfi", "-i", f"{pattern}=s=1920x1080:r=60:d=40", "-f", "lavfi", "-i", f"sine=f={tone}:d=40",
              "-c:v", "libx264", "-preset", "ultrafast", "-crf", "20", "-pix_fmt", "yuv420p", "-c:a", "aac", str(out[key])])
    make(["-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=60:d=20", "-c:v", "mpeg4", "-q:v", "4", str(out["avi"])])
    make(["-f", "lavfi", "-i", "anoisesrc=d=600:c=pink:a=0.3", "-ac", "2", "-c:a", "libmp3lame", "-b:a", "128k", str(out["song"])])
    return out


def project(files: dict[str, Path], ids: dict[str, int]) -> dict:
    def clip(ident, key, start, kind):
        return {"id": ident, "source_type": "file", "file_path": str(files[key]), "timeline_start": start, "trim_in": 5,
                "trim_out": 35, "muted": kind == "video", "meta": {"asset_id": ids[key], "duration_sec": 40, "kind": kind}}
    return {"schema_version": 3, "output": {"width": 1920, "height": 1080, "fps": 60, "encoder": "libx264", "encoder_tier": "quality"},
            "tracks": [{"id": "v1", "type": "video", "clips": [clip("va", "a", 0, "video"), clip("vb", "b", 30, "video")]},
                       {"id": "a1", "type": "audio", "clips": [clip("aa", "a", 0, "audio"), clip("ab", "b", 30, "audio")]}],
            "audio": {"master_volume": 1}}


def cuts(path: Path, count: int) -> dict:
    clips = [{"id": f"c{n}", "source_type": "file", "file_path": str(path), "timeline_start": n, "trim_in": n % 30,
              "trim_out": n % 30 + 1, "meta": {"duration_sec": 40}} for n in range(count)]
    return {"schema_version": 3, "output": {"width": 1920, "height": 1080, "fps": 60},
            "tracks": [{"id": "v1", "type": "video", "clips": clips}]}


def plain_command(files: dict[str, Path], out: Path) -> list[str]:
    return FF + ["-ss", "5", "-t", "30", "-i", str(files["a"]), "-ss", "5", "-t", "30", "-i", str(files["b"]),
                 "-filter_complex", "[0:v][0:a][1:v][1:a]concat=n=2:v=1:a=1[v][a]", "-map", "[v]", "-map", "[a]",
                 "-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k",
                 "-ar", "48000", "-ac", "2", "-movflags", "+faststart", str(out)]


def wait_done(backend, export_id: str) -> dict:
    while True:
        job = backend.call("GET", f"/api/snipline/exports/{export_id}").json()
        if job["status"] in ("done", "error", "cancelled", "interrupted"):
            return job
        time.sleep(0.05)


def span(values: list[float]) -> str:
    return f"{min(values):.2f}–{max(values):.2f} s" if len(values) > 1 else f"{values[0]:.2f} s"


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    print(f"{os.cpu_count()} logical processors, load average {os.getloadavg()[0]:.1f} at start")
    with tempfile.TemporaryDirectory(prefix="vantora-editor-bench-") as root:
        folder = Path(root)
        files = sources(folder)
        recording = folder / "recording.mp4"
        recording.write_bytes(files["a"].read_bytes())   # the same media under a path no asset names
        timings: dict[str, list[float]] = {k: [] for k in ("export", "plain", "segment0", "segment_seek", "wave_first",
                                                            "wave_next", "plan_cuts")}
        loads = []
        for run in range(args.runs):
            with InProcessBackend(folder / f"data{run}") as backend:
                linked = backend.call("POST", "/api/snipline/assets/link", json_body={
                    "paths": [str(files[k]) for k in ("a", "b", "avi", "song")], "project_id": None}).json()["items"]
                ids = {k: a["id"] for k, a in zip(("a", "b", "avi", "song"), linked)}
                out = folder / f"export{run}.mp4"
                loads.append(os.getloadavg()[0])
                started = time.perf_counter()
                job = backend.call("POST", "/api/snipline/export/start", json_body={
                    "project_id": None, "body": project(files, ids), "output_path": str(out)}).json()
                done = wait_done(backend, job["export_id"])
                timings["export"].append(time.perf_counter() - started)
                if done["status"] != "done":
                    raise SystemExit(f"export failed: {done}")
                out.unlink()
                started = time.perf_counter()
                subprocess.run(plain_command(files, folder / f"plain{run}.mp4"), check=True)
                timings["plain"].append(time.perf_counter() - started)
                (folder / f"plain{run}.mp4").unlink()
                for key, at in (("segment0", 0.0), ("segment_seek", 10.5)):
                    started = time.perf_counter()
                    while backend.call("POST", f"/api/snipline/assets/{ids['avi']}/preview/request", json_body={
                            "time_sec": at, "look_ahead_sec": 0, "priority": "interactive"}).json()["status"] != "ready":
                        time.sleep(0.02)
                    timings[key].append(time.perf_counter() - started)
                for key, query in (("wave_first", "buckets=256"), ("wave_next", "buckets=256&start_sec=300&end_sec=330")):
                    started = time.perf_counter()
                    tile = backend.call("GET", f"/api/snipline/assets/{ids['song']}/waveform?{query}").json()
                    timings[key].append(time.perf_counter() - started)
                    assert len(tile["peaks"]) == 256
                started = time.perf_counter()
                job = backend.call("POST", "/api/snipline/export/start", json_body={
                    "project_id": None, "body": cuts(recording, 200), "output_path": str(folder / f"cuts{run}.mp4")}).json()
                timings["plan_cuts"].append(time.perf_counter() - started)
                backend.call("POST", f"/api/snipline/exports/{job['export_id']}/cancel")
        ratio = [e / p for e, p in zip(timings["export"], timings["plain"])]
        print(f"load average during the runs: {min(loads):.1f}–{max(loads):.1f}")
        print(f"60 s 1080p60 export (two cuts, sound):  {span(timings['export'])}")
        print(f"plain ffmpeg cut and concatenate:        {span(timings['plain'])}")
        print(f"export / plain:                          {min(ratio):.2f}–{max(ratio):.2f}")
        print(f"first preview segment (1080p60 MPEG-4):  {span(timings['segment0'])}")
        print(f"preview segment after a seek:            {span(timings['segment_seek'])}")
        print(f"waveform of a 10-minute track, first:    {span(timings['wave_first'])}")
        print(f"waveform tile from the envelope:         {span(timings['wave_next'])}")
        print(f"planning 200 cuts of one recording:      {span(timings['plan_cuts'])}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
