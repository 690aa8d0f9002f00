"""The 2D replay on the recordings and the builder's match: a round's stream decodes and holds
the players where the parser's ticks put them; the replay files are reused and can be cleared;
smoke and fire tracks come from the smoke journal and the fire cells; the radar pictures are
drawn from the demos."""

import json
import os
import re
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from replay_stream_reader import read_stream  # noqa: E402
from support.harness import InProcessBackend, SharedBackendTestCase, builder_demos, fixture_demos, kestrix_available  # noqa: E402

MATCH_DEMO = os.environ.get("VANTORA_MATCH_DEMO", "")
KILLERS_DEMO = os.environ.get("VANTORA_KILLERS_DEMO", "")   # the match, played elsewhere on the same map
# The match whose last round ends with 11 ticks at one spot far from every path (FullMatch::kShortStay*).
SHORT_STAY_DEMO = os.environ.get("VANTORA_SHORT_STAY_DEMO", "")
SHORT_STAY_SPOT = (3500.0, 2600.0)


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def read_png(data: bytes) -> tuple[int, int, bytes]:
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        idat += body if kind == b"IDAT" else b""
        pos += 12 + length
    raw = zlib.decompress(idat)
    return width, height, b"".join(raw[y * (4 * width + 1) + 1:(y + 1) * (4 * width + 1)] for y in range(height))


class ReplayBase(SharedBackendTestCase, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if cls is ReplayBase:
            raise unittest.SkipTest("base class")
        super().setUpClass()

    def call(self, method, path, status=200, **kwargs):
        answer = self.backend.call(method, path, **kwargs)
        self.assertEqual(answer.status, status, answer)
        return answer

    def analysis(self, demo):
        return self.call("POST", f"/api/demo/parse-multi?filename={demo.name}&path={demo}",
                         json_body={"target_players": []}).json()["analysis_workspace"]

    @staticmethod
    def round_body(demo, ws, rnd, **extra):
        return {"path": str(demo), "map_name": ws["map_name"], "start_tick": rnd["freeze_end_tick"],
                "end_tick": rnd["end_tick"], "tick_rate": ws["tick_rate"], "fps": 32, "pov_player_name": None,
                "pov_steamid64": None, **extra}


@unittest.skipUnless(kestrix_available(), "needs the kestrix module")
class RoundStreamTest(ReplayBase):
    def test_round_stream_rows_equal_parse_ticks(self):
        import kestrix
        demos = fixture_demos() + builder_demos()
        if not demos:
            self.skipTest("no recordings and no builder demo")
        self.call("DELETE", "/api/demo/replay/cache")
        for demo in demos:
            with self.subTest(demo=demo.name):
                ws = self.analysis(demo)
                rnd = ws["rounds"][-1]
                body = self.round_body(demo, ws, rnd)
                answer = self.call("POST", "/api/demo/replay/binary", json_body=body)
                self.assertEqual(answer.headers["content-type"], "application/octet-stream")
                meta, ticks, frames = read_stream(answer.body)
                self.assertEqual((meta["fps"], meta["demo_fingerprint"]), (32.0, ws["demo_fingerprint"]))
                # The map's frame as it is now: the replay file may have grown it (ReplayFrameTest).
                self.assertEqual(meta["map_transform"], self.analysis(demo)["map_transform"])
                self.assertEqual(meta["cache"]["frames"], "parsed")
                self.assertTrue(meta["effects_pending"])
                self.assertTrue(ticks and ticks[0] >= body["start_tick"] and ticks[-1] <= body["end_tick"])
                self.assertEqual({b - a for a, b in zip(ticks, ticks[1:])}, {2} if len(ticks) > 1 else set())

                rows = kestrix.DemoParser(str(demo)).parse_ticks(["X", "Y", "Z", "team_num"], ticks=ticks)
                expected: dict[int, list] = {t: [] for t in ticks}
                for i, tick in enumerate(rows["tick"]):
                    if rows["team_num"][i] in (2, 3):
                        expected[tick].append((rows["steamid"][i] or 0, rows["name"][i], rows["team_num"][i],
                                               f32(rows["X"][i]), f32(rows["Y"][i]), f32(rows["Z"][i])))
                self.assertTrue(any(expected.values()))
                for tick, frame in zip(ticks, frames):
                    got = sorted((r["steamid"], r["name"], r["teamNum"], r["x"], r["y"], r["z"]) for r in frame)
                    self.assertEqual(got, sorted(expected[tick]), tick)

                again = self.call("POST", "/api/demo/replay/binary", json_body=body)
                self.assertEqual(again.body, answer.body)   # from memory
                effects = self.call("POST", "/api/demo/replay/effects", json_body=body).json()
                self.assertEqual(set(effects), {"effect_tracks", "effect_capabilities", "effect_warnings"})
                self.assertIn("no map artwork is bundled", effects["effect_warnings"][0])
                other = self.call("POST", "/api/demo/replay/binary", json_body={**body, "pov_player_name": "x"})
                self.assertEqual(read_stream(other.body)[0]["cache"]["frames"], "parquet_binary_hit")

    def test_cache_is_listed_and_cleared(self):
        if not builder_demos():
            self.skipTest("no builder demo")
        demo = builder_demos()[0]
        ws = self.analysis(demo)
        body = self.round_body(demo, ws, ws["rounds"][0])
        self.call("POST", "/api/demo/replay/binary", json_body=body)
        info = self.call("GET", "/api/demo/replay/cache").json()
        self.assertGreater(info["files"], 0)
        self.assertGreater(info["bytes"], 0)
        cleared = self.call("DELETE", "/api/demo/replay/cache").json()
        self.assertEqual(cleared["removed_bytes"], info["bytes"])
        self.assertEqual(self.call("GET", "/api/demo/replay/cache").json()["files"], 0)
        meta = read_stream(self.call("POST", "/api/demo/replay/binary", json_body=body).body)[0]
        self.assertEqual((meta["cache"]["frames"], meta["cache"]["parsed"]), ("parsed", True))

    def test_bad_round_requests(self):
        if not builder_demos():
            self.skipTest("no builder demo")
        demo = builder_demos()[0]
        ws = self.analysis(demo)
        good = self.round_body(demo, ws, ws["rounds"][0])
        for change in ({"start_tick": good["end_tick"] + 1}, {"fps": 0}, {"start_tick": "12"}, {"start_tick": -1},
                       {"path": "/etc/hostname"}, {"pov_player_name": ["x"]}):
            with self.subTest(change=change):
                status = self.backend.call("POST", "/api/demo/replay/binary", json_body={**good, **change}).status
                self.assertEqual(status, 400)
        outside = {**good, "start_tick": 2**30, "end_tick": 2**30 + 10}
        self.assertEqual(self.backend.call("POST", "/api/demo/replay/binary", json_body=outside).status, 404)


def die_writing(*_args, **_kwargs):
    """Stands in for the replay write in a worker: the worker dies (killed, out of memory)."""
    os._exit(3)


def never_done(*_args, **_kwargs):
    """Stands in for a replay parse that outlasts its time limit."""
    time.sleep(60)


# The module's replay writer writes beside the file under ".<name>.<pid>-<n>.tmp".
WRITER_TEMPORARY = r"\..+\.[0-9]+-[0-9]+\.tmp"
# Kills the process argv[2] as soon as a file named as the replay writer names its temporary
# file (the pattern argv[3]) appears in the folder of argv[1].
KILL_WHEN_WRITING = """
import os, re, signal, sys, time
folder, pid, writing = os.path.dirname(sys.argv[1]), int(sys.argv[2]), re.compile(sys.argv[3])
print("watching", flush=True)
while not any(writing.fullmatch(name) for name in os.listdir(folder)):
    time.sleep(0.0002)
os.kill(pid, signal.SIGKILL)
"""


def killed_while_writing(demo_path, parquet_path, ticks, round_numbers):
    """Stands in for the replay write in a worker: the real write, with its worker killed
    mid-way (as the pool kills one at its time limit). A write the watcher missed runs again."""
    from replay.files import write_replay
    watcher = subprocess.Popen([sys.executable, "-c", KILL_WHEN_WRITING, parquet_path, str(os.getpid()), WRITER_TEMPORARY],
                               stdout=subprocess.PIPE, text=True)
    watcher.stdout.readline()
    try:
        for _ in range(50):
            write_replay(demo_path, parquet_path, ticks, round_numbers)
    finally:
        watcher.kill()


@unittest.skipUnless(kestrix_available() and Path(MATCH_DEMO).is_file(), "needs the builder's match demo")
class ReplayFailuresAndMemoryTest(ReplayBase):
    def setUp(self):
        self.call("DELETE", "/api/demo/replay/cache")
        self.demo = Path(MATCH_DEMO)
        self.ws = self.analysis(self.demo)
        self.body = self.round_body(self.demo, self.ws, self.ws["rounds"][0])
        pool = self.backend.context.pool
        self.jobs = []
        self.real_run = pool.run

        def run(fn, *args, **kwargs):
            self.jobs.append(fn.__name__)
            if fn.__name__ == "write_replay" and self.stand_in is not None:
                fn = self.stand_in
            return self.real_run(fn, *args, **kwargs)
        self.stand_in = None
        pool.run = run

    def tearDown(self):
        self.backend.context.pool.run = self.real_run
        self.call("DELETE", "/api/demo/replay/cache")

    def test_a_write_whose_worker_died_is_reported_and_not_started_again(self):
        self.stand_in = die_writing
        first = self.call("POST", "/api/demo/replay/binary", status=500, json_body=self.body)
        self.assertIn("could not be written", first.json()["detail"])
        self.assertEqual(self.jobs, ["write_replay"])
        # Every later request of any round answers the same failure at once.
        for rnd in self.ws["rounds"][:3]:
            again = self.call("POST", "/api/demo/replay/binary", status=500,
                              json_body=self.round_body(self.demo, self.ws, rnd))
            self.assertEqual(again.json()["detail"], first.json()["detail"])
        self.assertEqual(self.jobs, ["write_replay"])
        # Clearing the replay cache lets it be written again.
        self.stand_in = None
        self.call("DELETE", "/api/demo/replay/cache")
        meta = read_stream(self.call("POST", "/api/demo/replay/binary", json_body=self.body).body)[0]
        self.assertEqual(meta["cache"]["frames"], "parsed")
        self.assertEqual(self.jobs, ["write_replay", "write_replay"])

    def test_a_write_killed_midway_leaves_no_temporary_file_once_written_again(self):
        folder = Path(self.backend.data_dir) / "replays" / self.ws["demo_fingerprint"]
        leftovers = lambda: sorted(n for n in os.listdir(folder) if re.fullmatch(WRITER_TEMPORARY, n))  # noqa: E731
        with tempfile.TemporaryDirectory(prefix="vantora-replay-") as tmp:
            demo = Path(tmp) / self.demo.name
            shutil.copyfile(self.demo, demo)
            ws = self.analysis(demo)
            self.assertEqual(ws["demo_fingerprint"], self.ws["demo_fingerprint"])   # the same replay folder
            body = self.round_body(demo, ws, ws["rounds"][0])
            self.stand_in = killed_while_writing
            failed = self.call("POST", "/api/demo/replay/binary", status=500, json_body=body)
            self.assertIn("WorkerDied", failed.json()["detail"])
            self.assertEqual(len(leftovers()), 1, "the killed write left its file")
            # The demo changes on disk: its analysis is made again, and with it the replay.
            self.stand_in = None
            later = os.stat(demo).st_mtime + 5
            os.utime(demo, (later, later))
            meta = read_stream(self.call("POST", "/api/demo/replay/binary", json_body=body).body)[0]
            self.assertEqual(meta["cache"]["frames"], "parsed")
            self.assertEqual(leftovers(), [])

    def test_the_time_limit_is_scaled(self):
        self.stand_in = never_done
        ctx = self.backend.context
        scale, ctx.parse_timeout_scale = ctx.parse_timeout_scale, 0.002
        try:
            answer = self.call("POST", "/api/demo/replay/binary", status=500, json_body=self.body)
        finally:
            ctx.parse_timeout_scale = scale
        self.assertIn("PoolTimeout: gave up after 1.2 s", answer.json()["detail"])

    def test_a_round_answered_before_reads_nothing_of_the_stored_analysis(self):
        from analysis import cache
        answer = self.call("POST", "/api/demo/replay/binary", json_body=self.body)
        real = (cache.cached_parts, cache.cached_head, cache.cached_replay)
        reads = []

        def counted(fn):
            def read(*args, **kwargs):
                reads.append(fn.__name__)
                return fn(*args, **kwargs)
            return read
        cache.cached_parts, cache.cached_head, cache.cached_replay = (counted(f) for f in real)
        try:
            again = self.call("POST", "/api/demo/replay/binary", json_body=self.body)
            other = self.call("POST", "/api/demo/replay/binary",
                              json_body=self.round_body(self.demo, self.ws, self.ws["rounds"][1]))
            effects = self.call("POST", "/api/demo/replay/effects", json_body=self.body)
        finally:
            cache.cached_parts, cache.cached_head, cache.cached_replay = real
        self.assertEqual(again.body, answer.body)
        self.assertEqual(read_stream(other.body)[0]["round_number"], self.ws["rounds"][1]["round_number"])
        self.assertEqual(effects.status, 200)
        self.assertEqual(reads, [], "the demo's analysis stayed in memory")
        self.assertEqual(self.jobs, ["write_replay", "utility_tracks"])


def inside(transform: dict, x: float, y: float) -> bool:
    size = 1024 * transform["scale"]
    return transform["pos_x"] <= x <= transform["pos_x"] + size and transform["pos_y"] - size <= y <= transform["pos_y"]


@unittest.skipUnless(kestrix_available() and Path(SHORT_STAY_DEMO).is_file(), "needs the builder's short-stay match")
class ReplayFrameTest(ReplayBase):
    def test_every_replayed_position_lies_inside_the_frame(self):
        recorded = [d for d in fixture_demos() if d.name == "14090.dem"]   # a respawn in its last ticks
        for demo in [Path(SHORT_STAY_DEMO), *recorded]:
            with self.subTest(demo=demo.name):
                ws = self.analysis(demo)
                drawn = []
                for rnd in ws["rounds"]:
                    body = self.round_body(demo, ws, rnd, start_tick=rnd["start_tick"])
                    meta, ticks, frames = read_stream(self.call("POST", "/api/demo/replay/binary", json_body=body).body)
                    drawn += [(tick, row["name"], row["x"], row["y"], meta["map_transform"])
                              for tick, frame in zip(ticks, frames) for row in frame]
                self.assertEqual([d[:4] for d in drawn if not inside(d[4], d[2], d[3])], [])
                frame = drawn[-1][4]
                self.assertEqual(self.analysis(demo)["map_transform"], frame)   # answers carry the grown frame
                if demo.name == Path(SHORT_STAY_DEMO).name:
                    stay = [d for d in drawn if abs(d[2] - SHORT_STAY_SPOT[0]) < 1 and abs(d[3] - SHORT_STAY_SPOT[1]) < 1]
                    self.assertEqual([d[0] for d in stay], list(range(5770, 5781, 2)))   # drawn every other tick
                    self.assertFalse(inside(ws["map_transform"], *SHORT_STAY_SPOT), "the analysis's samples miss it")
                    self.assertGreater(frame["revision"], ws["map_transform"]["revision"])


@unittest.skipUnless(kestrix_available() and Path(SHORT_STAY_DEMO).is_file(), "needs the builder's short-stay match")
class ReplayFrameNotGrownTest(ReplayBase):
    def test_a_replay_whose_frame_could_not_be_grown_is_written_again(self):
        from replay import radar
        demo = Path(SHORT_STAY_DEMO)
        ws = self.analysis(demo)
        last = ws["rounds"][-1]   # the round of the short stay
        body = self.round_body(demo, ws, last, start_tick=last["start_tick"])

        def locked(*_args, **_kwargs):
            raise sqlite3.OperationalError("database is locked")
        real, radar.hold_box = radar.hold_box, locked
        try:
            self.call("POST", "/api/demo/replay/binary", status=500, json_body=body)
        finally:
            radar.hold_box = real
        meta = read_stream(self.call("POST", "/api/demo/replay/binary", json_body=body).body)[0]
        self.assertEqual(meta["cache"]["frames"], "parsed")
        self.assertTrue(inside(meta["map_transform"], *SHORT_STAY_SPOT), meta["map_transform"])


class DrawnExtentTest(unittest.TestCase):
    def test_the_extent_holds_the_finite_positions_only(self):
        from array import array
        from replay.stream_positions import extent
        nan, inf = float("nan"), float("inf")
        cases = [
            # (what, xs, ys, extent)
            ("plain", [1, -2, 3], [4, 5, -6], (-2, -6, 3, 5)),
            ("a NaN first", [nan, -2, 3], [4, nan, -6], (-2, -6, 3, 4)),
            ("a NaN later", [1, nan, 3], [4, 5, nan], (1, 4, 3, 5)),
            ("infinities", [-inf, 2, 3], [4, inf, 6], (2, 4, 3, 6)),
            ("nothing finite", [nan, inf], [1, 2], None),
            ("no rows", [], [], None),
        ]
        for what, xs, ys, expected in cases:
            with self.subTest(what):
                self.assertEqual(extent(array("f", xs), array("f", ys)), expected)


class LeftoversAtStartTest(unittest.TestCase):
    def test_files_of_writes_no_running_process_owns_are_removed_at_start(self):
        ended = subprocess.Popen(["true"])
        ended.wait()
        with tempfile.TemporaryDirectory(prefix="vantora-replay-start-") as tmp:
            folder = Path(tmp) / "replays" / "0123456789abcdef"
            folder.mkdir(parents=True)
            names = {"dead": f".replay.parquet.{ended.pid}-0.tmp", "running": f".replay.parquet.{os.getpid()}-3.tmp",
                     "kept": "replay.parquet", "other": ".notes.tmp"}
            for name in names.values():
                (folder / name).write_bytes(b"PAR1")
            with InProcessBackend(Path(tmp)):
                self.assertEqual(sorted(os.listdir(folder)), sorted(names[k] for k in ("running", "kept", "other")))


@unittest.skipUnless(kestrix_available() and Path(MATCH_DEMO).is_file(), "needs the builder's match demo")
class EffectsAndRadarTest(ReplayBase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.demo = Path(MATCH_DEMO)

    def test_smoke_and_fire_tracks(self):
        import kestrix
        ws = self.analysis(self.demo)
        rows = kestrix.DemoParser(str(self.demo)).parse_utility_effects()
        for rnd in ws["rounds"][:2]:
            with self.subTest(round=rnd["round_number"]):
                answer = self.call("POST", "/api/demo/replay/effects", json_body=self.round_body(self.demo, ws, rnd)).json()
                self.assertEqual(answer["effect_capabilities"], {"smoke_voxels": True, "inferno_cells": True})
                self.assertIn("no map artwork is bundled", answer["effect_warnings"][0])
                tracks = {t["type"]: t for t in answer["effect_tracks"]}
                self.assertEqual(sorted(tracks), ["inferno", "smoke"])
                smoke, fire = tracks["smoke"], tracks["inferno"]
                self.assertEqual((smoke["side"], fire["side"]), ("T", "T"))
                self.assertTrue(rnd["start_tick"] <= smoke["start_tick"] <= rnd["end_tick"])

                # A sample wherever the decoded journal changes the cloud; the last is the cloud
                # the whole journal describes.
                own = [i for i, t in enumerate(rows["tick"]) if rows["grenade_type"][i] == "CSmokeGrenadeProjectile"
                       and rnd["start_tick"] <= t <= rnd["end_tick"] and rows["m_VoxelFrameData"][i]]
                decoded = [(rows["tick"][i], kestrix.DemoParser.decode_smoke_voxel_journal(
                    rows["m_VoxelFrameData"][i], rows["m_nVoxelFrameDataSize"][i], rows["m_vSmokeDetonationPos"][i])[-1])
                    for i in own]
                changes = [(tick, frame) for n, (tick, frame) in enumerate(decoded)
                           if n == 0 or frame["voxel_count"] != decoded[n - 1][1]["voxel_count"]]
                self.assertEqual([s["tick"] for s in smoke["samples"]], [tick for tick, _ in changes])
                self.assertEqual([s["voxel_count"] for s in smoke["samples"]], [f["voxel_count"] for _, f in changes])
                final = decoded[-1][1]
                columns = {(c[0], c[1]) for c in final["cells"]}
                sample = smoke["samples"][-1]
                self.assertEqual({(c[0], c[1]) for c in sample["cells"]}, columns)
                self.assertEqual(len(sample["cells"]), len(columns))   # one point per voxel column
                self.assertLess(smoke["samples"][0]["voxel_count"], sample["voxel_count"])   # the cloud grew

                fires = [i for i, t in enumerate(rows["tick"]) if rows["grenade_type"][i] == "CInferno"
                         and rnd["start_tick"] <= t <= rnd["end_tick"]]
                first = fires[0]
                burning = [p[:3] for p, lit in zip(rows["m_firePositions"][first], rows["m_bFireIsBurning"][first]) if lit]
                self.assertEqual([c[:3] for c in fire["samples"][0]["cells"]], burning)
                self.assertEqual(fire["samples"][-1]["cells"], [])   # every cell went out
                self.assertEqual(fire["end_tick"], fire["samples"][-1]["tick"])

        # Once the tracks exist, a new stream carries them in its header.
        rnd = ws["rounds"][0]
        meta = read_stream(self.call("POST", "/api/demo/replay/binary",
                                     json_body=self.round_body(self.demo, ws, rnd, fps=16)).body)[0]
        self.assertFalse(meta["effects_pending"])
        self.assertEqual(meta["cache"]["effects"], "sidecar_ready")
        self.assertEqual(sorted(t["type"] for t in meta["effect_tracks"]), ["inferno", "smoke"])
        self.assertEqual(meta["fps"], 16.0)

    def test_damaged_replay_files_are_made_again(self):
        ws = self.analysis(self.demo)
        rnd = ws["rounds"][0]
        body = self.round_body(self.demo, ws, rnd)
        self.call("POST", "/api/demo/replay/binary", json_body=body)
        good = self.call("POST", "/api/demo/replay/effects", json_body=body).json()
        self.assertTrue(good["effect_tracks"])
        folder = Path(self.backend.data_dir) / "replays" / ws["demo_fingerprint"]
        for damaged in (folder / "layout.json", folder / "effects" / f"round-{rnd['round_number']}.json"):
            damaged.write_text("{ not json")
        self.backend.context.services["replay"].memory.clear()
        meta = read_stream(self.call("POST", "/api/demo/replay/binary", json_body=body).body)[0]
        self.assertEqual((meta["cache"]["frames"], meta["cache"]["parsed"]), ("parsed", True))   # written again
        self.assertIn("rounds", json.loads((folder / "layout.json").read_text()))
        self.call("POST", "/api/demo/replay/effects", json_body=body)   # finds the damage
        self.assertEqual(self.call("POST", "/api/demo/replay/effects", json_body=body).json(), good)

    def test_radar_picture_and_mask_are_drawn_from_positions(self):
        ws = self.analysis(self.demo)
        t = ws["map_transform"]

        def pixel(picture, x, y):
            width, height, pixels = read_png(picture)
            self.assertEqual((width, height), (1024, 1024))
            px, py = int((x - t["pos_x"]) / t["scale"]), int((t["pos_y"] - y) / t["scale"])
            return pixels[(py * width + px) * 4:(py * width + px) * 4 + 4]

        radar = self.call("GET", "/api/demo/radar-map/de_mirage")
        self.assertEqual(radar.headers["content-type"], "image/png")
        mask = self.call("GET", "/api/demo/utility-mask/de_mirage?layer=lower").body
        spawn = (-1600.0, -1000.0)   # where the first round's terrorists stand in the freeze time
        far = (t["pos_x"] + 2 * t["scale"], t["pos_y"] - 2 * t["scale"])
        background = pixel(radar.body, *far)
        self.assertNotEqual(pixel(radar.body, *spawn), background)
        self.assertEqual((pixel(mask, *spawn), pixel(mask, *far)), (b"\xff\xff\xff\xff", b"\x00\x00\x00\xff"))
        missing = self.call("GET", "/api/demo/radar-map/de_nowhere", status=404).json()["detail"]
        self.assertEqual(missing["code"], "RADAR_IMAGE_MISSING")
        self.call("GET", "/api/demo/radar-map/", status=404)



@unittest.skipUnless(kestrix_available() and Path(MATCH_DEMO).is_file() and Path(KILLERS_DEMO).is_file(),
                     "needs the builder's match and killers demos")
class RadarFrameGrowthTest(unittest.TestCase):
    """Two demos of one map whose paths share nothing, analysed in both orders: the map's frame
    grows to hold both, and every player marker of every round of both stays on the picture."""

    def test_every_marker_inside_the_picture_in_either_order(self):
        demos = [Path(MATCH_DEMO), Path(KILLERS_DEMO)]
        frames = []
        for order in (demos, demos[::-1]):
            with self.subTest(first=order[0].name), InProcessBackend() as backend:
                def post(path, body):
                    answer = backend.call("POST", path, json_body=body)
                    self.assertEqual(answer.status, 200, answer)
                    return answer
                first = post(f"/api/demo/parse-multi?filename=a&path={order[0]}", {}).json()["analysis_workspace"]
                post(f"/api/demo/parse-multi?filename=b&path={order[1]}", {})
                grown = None
                for demo in order:
                    ws = post(f"/api/demo/parse-multi?filename=x&path={demo}", {}).json()["analysis_workspace"]
                    grown = grown or ws["map_transform"]
                    self.assertEqual(ws["map_transform"], grown)   # one frame for the map, the current one
                    for rnd in ws["rounds"]:
                        body = ReplayBase.round_body(demo, ws, rnd)
                        meta, _, rows = read_stream(post("/api/demo/replay/binary", body).body)
                        t = meta["map_transform"]
                        self.assertEqual(t, grown)
                        for frame in rows:
                            for r in frame:
                                x = (r["x"] - t["pos_x"]) / t["scale"] / 1024 * 100
                                y = (t["pos_y"] - r["y"]) / t["scale"] / 1024 * 100
                                self.assertTrue(0 <= x <= 100 and 0 <= y <= 100, (demo.name, rnd["round_number"], x, y))
                self.assertGreater(grown["scale"], first["map_transform"]["scale"])   # the second demo grew it
                # The picture is redrawn in the grown frame: both demos' spawns are floor.
                width, _, pixels = read_png(backend.call("GET", "/api/demo/radar-map/de_mirage").body)
                spawns = [(-1600.0, -1000.0), (-1600.0 + 6000.0, -1000.0)]
                corner = pixels[:4]
                for wx, wy in spawns:
                    px, py = int((wx - grown["pos_x"]) / grown["scale"]), int((grown["pos_y"] - wy) / grown["scale"])
                    self.assertNotEqual(pixels[(py * width + px) * 4:(py * width + px) * 4 + 4], corner, (wx, wy))
                frames.append(grown)
        self.assertAlmostEqual(frames[0]["scale"], frames[1]["scale"], delta=frames[0]["scale"] * 0.02)


if __name__ == "__main__":
    unittest.main()
