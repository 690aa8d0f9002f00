"""Runs the backend of an installation on its bundled sample through the HTTP interface and
prints the analysis summary: map, rounds, score and the best players.

    <installation>/python/bin/python3 backend/tools/sample_summary.py <installation>
"""

from __future__ import annotations

import http.client
import json
import os
import select
import subprocess
import sys
import tempfile
import time
from pathlib import Path


def call(port: int, method: str, path: str, body=None, timeout: float = 300.0):
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        data = json.dumps(body).encode() if body is not None else None
        # The summary is printed in English, so every answer is asked for in English: the stored
        # analysis is answered in the request's language, and the second open compares it with
        # the first answer.
        headers = {"X-CS2-Quorvis-Locale": "en"}
        if data is not None:
            headers["Content-Type"] = "application/json"
        conn.request(method, path, body=data, headers=headers)
        answer = conn.getresponse()
        payload = answer.read()
        return answer.status, json.loads(payload) if payload else None
    finally:
        conn.close()


def start(installation: Path, data_dir: Path) -> tuple[subprocess.Popen, int]:
    env = dict(os.environ, CS2_QUORVIS_PORT="0", CS2_QUORVIS_INSTANCE_ID="setup-main-job",
               CS2_QUORVIS_DATA_DIR=str(data_dir), CS2_QUORVIS_CONFIG=str(data_dir / "cs2-quorvis.config.json"),
               CS2_QUORVIS_LOG_DIR=str(data_dir / "logs"), CS2_QUORVIS_BUNDLE_DATA_DIR=str(installation / "data"),
               PYTHONNOUSERSITE="1", PYTHONDONTWRITEBYTECODE="1", PYTHONUNBUFFERED="1")
    env.pop("PYTHONPATH", None)
    python = installation / "python" / "bin" / "python3"
    migration = subprocess.run([str(python), "-I", str(installation / "backend/app/desktop_data_migration.py"),
                                "--data-dir", str(data_dir)], capture_output=True, text=True, env=env)
    if migration.returncode != 0:
        raise SystemExit(f"data migration failed ({migration.returncode}): {migration.stderr.strip()}")
    process = subprocess.Popen([str(python), str(installation / "backend/app/run_server.py")],
                               cwd=str(installation / "backend"), env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        if select.select([process.stdout], [], [], 0.5)[0]:
            line = process.stdout.readline()
            if line.startswith("listening on http://127.0.0.1:"):
                return process, int(line.rsplit(":", 1)[1])
            if not line:
                break
    process.kill()
    raise SystemExit("the backend did not start")


def summary(port: int) -> None:
    deadline = time.monotonic() + 120
    items = []
    while time.monotonic() < deadline and not items:
        _, listing = call(port, "GET", "/api/demos/compact?limit=12&offset=0")
        items = [i for i in listing["items"] if i["status"] != "error"]
        if not items:
            time.sleep(0.2)
    if not items:
        raise SystemExit("the library did not receive the bundled sample")
    demo = items[0]
    print(f"library: {demo['filename']} (id {demo['id']}, map {demo['map_name']}, {len(demo['players'])} players)")
    targets = [p["player_key"] for p in demo["players"]]
    started = time.monotonic()
    status, answer = call(port, "POST", f"/api/demos/{demo['id']}/analyze",
                          {"target_players": targets, "locale": "en", "freeze_to_death_rounds": None})
    if status != 200:
        raise SystemExit(f"analysis failed ({status}): {answer}")
    seconds = time.monotonic() - started
    meta = answer.get("match_meta") or {}
    workspace = answer.get("analysis_workspace") or {}
    rounds = workspace.get("rounds") or []
    print(f"analysis ({seconds:.2f} s): map {workspace.get('map_name') or meta.get('map_name')}, "
          f"{len(rounds) or meta.get('total_rounds')} rounds, "
          f"{workspace.get('team_a_name', 'A')} {workspace.get('team_a_score')} : "
          f"{workspace.get('team_b_score')} {workspace.get('team_b_name', 'B')}")
    players = sorted(workspace.get("players") or [], key=lambda p: (-(p.get("kills") or 0), p.get("deaths") or 0))
    print("best players:")
    for player in players[:3]:
        print(f"  {player.get('name')}: {player.get('kills')} kills, {player.get('deaths')} deaths, "
              f"{player.get('assists')} assists, ADR {player.get('adr')}")
    started = time.monotonic()
    status, record = call(port, "GET", f"/api/demos/{demo['id']}")
    seconds = time.monotonic() - started
    cached = (record or {}).get("result") or {}
    same = status == 200 and cached.get("analysis_workspace") == workspace
    print(f"second open ({seconds * 1000:.0f} ms): the library record {'holds this analysis' if same else 'LACKS this analysis'}")
    if not same:
        raise SystemExit("the cached analysis differs from the answer")


def main() -> int:
    installation = Path(sys.argv[1] if len(sys.argv) > 1 else "build/release/installation").resolve()
    with tempfile.TemporaryDirectory(prefix="vantora-main-job-") as data:
        process, port = start(installation, Path(data))
        try:
            summary(port)
        finally:
            call(port, "POST", "/api/app/shutdown", timeout=10)
            try:
                process.wait(18)
            except subprocess.TimeoutExpired:
                process.kill()
                raise SystemExit("the backend did not stop within 18 s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
