"""The library: watched folders, scan, pending demos, ingest, the list and the records."""

import json
import os
import shutil
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import EventListener, InProcessBackend, builder_demos, fixture_demos, kestrix_available  # noqa: E402


def cut_after_header(data: bytes) -> bytes:
    """The demo up to the middle of the frame after its file-header frame: the header still reads,
    the rest (send tables, classes, roster) does not. A frame is its command, tick and size as
    varints, then the payload; the file's first 16 bytes are the stamp and two offsets."""
    def varint(at):
        value = shift = 0
        while True:
            byte = data[at]
            at += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                return value, at

    def frame_end(at):
        for _ in range(2):   # command, tick
            _, at = varint(at)
        size, at = varint(at)
        return at + size

    second = frame_end(16)
    return data[: second + (frame_end(second) - second) // 2]


def header_of(path):
    import kestrix
    return kestrix.DemoParser(str(path)).parse_header()


def roster_of(path):
    """(steamid, name, team) of each player: the team he had when the first round began (his
    last team in a demo without rounds)."""
    import kestrix
    parser = kestrix.DemoParser(str(path))
    info = parser.parse_player_info()
    freeze_ends = parser.parse_event("round_freeze_end")
    teams = {}
    if freeze_ends:
        rows = parser.parse_ticks(["team_num"], ticks=[min(freeze_ends["tick"])])
        teams = {str(s): t for s, t in zip(rows["steamid"], rows["team_num"])}
    return sorted((str(s), n, teams.get(str(s), t)) for s, n, t in zip(info["steamid"], info["name"], info["team_number"]))


@unittest.skipUnless(kestrix_available(), "needs the kestrix module")
class ScanAndIngestTest(unittest.TestCase):
    def setUp(self):
        self.demos = fixture_demos() + builder_demos()
        if not self.demos:
            self.skipTest("no recordings and no builder demo")
        self.watch = Path(tempfile.mkdtemp(prefix="vantora-watch-"))
        for i, demo in enumerate(self.demos):
            folder = self.watch / ("nested/deeper" if i % 2 else "")
            folder.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(demo, folder / demo.name)
        # A damaged header and a demo cut short after its header, beside the good ones.
        (self.watch / "damaged.dem").write_bytes(b"PBDEMS2\x00" + b"\x00" * 64)
        (self.watch / "cut-short.dem").write_bytes(cut_after_header(self.demos[0].read_bytes()))
        (self.watch / "notes.txt").write_text("not a demo")
        self.backend = InProcessBackend().__enter__()
        self.backend.call("PUT", "/api/config", json_body={"demo_watch_paths": [str(self.watch)], "demo_watch_scan_depth": 2})

    def tearDown(self):
        self.backend.__exit__(None, None, None)
        shutil.rmtree(self.watch, ignore_errors=True)

    def call(self, method, path, **kwargs):
        answer = self.backend.call(method, path, **kwargs)
        self.assertEqual(answer.status, 200, answer)
        return answer.json()

    def test_scan_finds_each_with_its_header_map_and_a_damaged_demo_fails_alone(self):
        events = EventListener(self.backend.port)
        self.assertTrue(events.connected.wait(10))
        scan = self.call("POST", "/api/demos/scan")
        self.assertEqual(scan["scanned"], len(self.demos) + 2)
        self.assertTrue(events.wait_for("library"), "no library event after the scan")
        pending = {item["filename"]: item for item in self.call("GET", "/api/demos/discovered?limit=100")["items"]}
        self.assertEqual(scan["discovered_count"], len(pending))
        for demo in self.demos:
            with self.subTest(demo=demo.name):
                self.assertEqual(pending[demo.name]["map_name"], header_of(demo)["map_name"])
                self.assertEqual(pending[demo.name]["file_size"], demo.stat().st_size)
        # The damaged header is a failed card at once; the cut demo's header still reads.
        cards = {i["filename"]: i for i in self.call("GET", "/api/demos/compact?limit=100")["items"]}
        self.assertEqual(list(cards), ["damaged.dem"])
        self.assertEqual(cards["damaged.dem"]["status"], "error")
        self.assertEqual(cards["damaged.dem"]["error_msg"], "DEMO_INSPECTION_FAILED")
        self.assertTrue(cards["damaged.dem"]["error_text"])

        before = len(events.events)
        result = self.call("POST", "/api/demos/batch-ingest", json_body={"demo_ids": [i["id"] for i in pending.values()]})
        self.assertEqual(result["ingested"], len(self.demos))
        self.assertEqual([f["filename"] for f in result["failed"]], ["cut-short.dem"])
        self.assertEqual(result["failed"][0]["demo_id"], pending["cut-short.dem"]["id"])
        self.assertTrue(result["failed"][0]["error"])
        self.assertTrue(events.wait_for("library", before + 1))
        events.close()
        self.assertEqual(self.call("GET", "/api/demos/discovered")["total"], 0)
        cards = {i["filename"]: i for i in self.call("GET", "/api/demos/compact?limit=100")["items"]}
        self.assertEqual(cards["cut-short.dem"]["status"], "error")
        for demo in self.demos:
            with self.subTest(demo=demo.name):
                card = cards[demo.name]
                self.assertEqual(card["status"], "loaded")
                self.assertEqual(card["map_name"], header_of(demo)["map_name"])
                got = sorted((p["steamid64"], p["name"], p["team_number"]) for p in card["players"])
                self.assertEqual(got, roster_of(demo))
                self.assertTrue(all(p["player_key"] == f"steamid:{p['steamid64']}" for p in card["players"]))
        # A second scan finds nothing new and keeps every card.
        again = self.call("POST", "/api/demos/scan")
        self.assertEqual(again, {"scanned": len(self.demos) + 2, "discovered_count": 0, "deferred": 0})

    def test_watch_path_inspect_counts_by_depth(self):
        (self.watch / "archive.zip").write_bytes(b"PK")
        nested = sum(1 for i in range(len(self.demos)) if i % 2)
        for depth, demos in ((0, len(self.demos) - nested + 2), (2, len(self.demos) + 2)):
            with self.subTest(depth=depth):
                answer = self.call("POST", "/api/demos/watch-path/inspect", json_body={"path": str(self.watch) + "/", "max_depth": depth})
                self.assertEqual(answer, {"valid": True, "path": str(self.watch), "demo_count": demos, "zip_count": 1, "error": ""})


class LibraryRecordsTest(unittest.TestCase):
    """List, filters, sort and paging, and the record paths, over cards written directly."""

    ROWS = [
        # filename, map, rounds, minutes, date, size, status, players (name, steamid, kills, deaths, assists)
        ("alpha.dem", "de_mirage", 24, 41.5, "2026-01-05T18:00:00Z", 300, "done", [("Nova", "76561198000000001", 25, 10, 3)]),
        ("bravo.dem", "de_inferno", 16, 30.0, "2026-02-10T18:00:00Z", 100, "loaded", [("Quill", "76561198000000002", None, None, None)]),
        ("charlie.dem", "de_mirage", 30, 55.0, "2026-03-01T18:00:00Z", 200, "error", [("Ember", "76561198000000003", 5, 20, 1)]),
        ("delta_100%.dem", "de_nuke", None, None, None, 50, "parsing", []),
    ]

    def setUp(self):
        self.backend = InProcessBackend().__enter__()
        self.folder = Path(self.backend.data_dir) / "demos"
        self.folder.mkdir()
        self.backend.call("PUT", "/api/config", json_body={"demo_watch_paths": [str(self.folder)]})
        from library import records
        with self.backend.context.store.transaction() as conn:
            for name, map_name, rounds, minutes, date, size, status, players in self.ROWS:
                path = self.folder / name
                path.write_bytes(b"x" * size)
                demo_id = conn.execute(
                    "INSERT INTO demos (path, filename, map_name, total_rounds, duration_mins, match_date, file_size, status, added_at) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    (str(path), name, map_name, rounds, minutes, date, size, status, records.now_iso())).lastrowid
                records.set_players(conn, demo_id, [{"name": n, "steamid64": s, "team_number": 2, "kills": k,
                                                     "deaths": d, "assists": a} for n, s, k, d, a in players])

    def tearDown(self):
        self.backend.__exit__(None, None, None)

    def names(self, query):
        answer = self.backend.call("GET", "/api/demos/compact?" + query)
        self.assertEqual(answer.status, 200, answer)
        return [i["filename"] for i in answer.json()["items"]], answer.json()["total"]

    def test_filters_sort_and_paging(self):
        cases = [
            ("", ["delta_100%.dem", "charlie.dem", "bravo.dem", "alpha.dem"]),
            ("sort_key=filename&sort_dir=asc", ["alpha.dem", "bravo.dem", "charlie.dem", "delta_100%.dem"]),
            ("sort_key=rounds&sort_dir=desc", ["charlie.dem", "alpha.dem", "bravo.dem", "delta_100%.dem"]),
            ("sort_key=rounds&sort_dir=asc", ["bravo.dem", "alpha.dem", "charlie.dem", "delta_100%.dem"]),
            ("sort_key=size&sort_dir=desc", ["alpha.dem", "charlie.dem", "bravo.dem", "delta_100%.dem"]),
            ("map_name=de_mirage", ["charlie.dem", "alpha.dem"]),
            ("status=done", ["alpha.dem"]),
            ("status=parsing", ["delta_100%.dem"]),
            ("q=CHAR", ["charlie.dem"]),
            ("q=100%25", ["delta_100%.dem"]),
            ("q=%25", ["delta_100%.dem"]),
            ("player_query=nov", ["alpha.dem"]),
            ("steam_query=0000003", ["charlie.dem"]),
            ("min_kills=10", ["alpha.dem"]),
            ("max_deaths=15", ["alpha.dem"]),
            ("min_kd=2", ["alpha.dem"]),
            ("min_assists=1&player_query=ember", ["charlie.dem"]),
            ("player_query=ember&min_kills=10", []),
            ("rounds_min=20&rounds_max=28", ["alpha.dem"]),
            ("duration_min=31&duration_max=60", ["charlie.dem", "alpha.dem"]),
            ("date_from=2026-02-01T00:00:00.000Z&date_to=2026-02-28T23:59:59.999Z", ["bravo.dem"]),
            ("date_from=2026-02-10T20:00:00%2B02:00", ["delta_100%.dem", "charlie.dem", "bravo.dem"]),   # no match date: the date it was added
        ]
        for query, expected in cases:
            with self.subTest(query=query):
                self.assertEqual(self.names(query), (expected, len(expected)))
        self.assertEqual(self.names("sort_key=filename&sort_dir=asc&limit=2&offset=1"), (["bravo.dem", "charlie.dem"], 4))
        ids = self.backend.call("GET", "/api/demos/ids?map_name=de_mirage&limit=1000&offset=0").json()["ids"]
        self.assertEqual(len(ids), 2)
        for query in ("limit=-1", "limit=5000", "offset=x", "sort_dir=up", "min_kills=-1", "date_from=yesterday", "min_kd=nan"):
            with self.subTest(query=query):
                self.assertEqual(self.backend.call("GET", "/api/demos/compact?" + query).status, 400)

    def test_records_remark_delete_and_delete_file(self):
        ids = {i["filename"]: i["id"] for i in self.backend.call("GET", "/api/demos/compact").json()["items"]}
        alpha, bravo = ids["alpha.dem"], ids["bravo.dem"]
        record = self.backend.call("GET", f"/api/demos/{alpha}").json()
        self.assertEqual((record["map_name"], record["total_rounds"], record["players"][0]["name"]), ("de_mirage", 24, "Nova"))
        self.assertEqual(self.backend.call("PATCH", f"/api/demos/{alpha}/remark", json_body={"remark": "clutch r12"}).json(),
                         {"remark": "clutch r12"})
        self.assertEqual(self.backend.call("GET", f"/api/demos/{alpha}/remark").json(), {"remark": "clutch r12"})
        self.assertEqual(self.backend.call("PATCH", f"/api/demos/{alpha}", json_body={"display_name": " Final "}).json()["display_name"], "Final")
        self.assertEqual(self.names("q=clutch"), (["alpha.dem"], 1))
        for method, path, body, status in (("GET", "/api/demos/9999", None, 404), ("GET", "/api/demos/abc", None, 400),
                                           ("PATCH", f"/api/demos/{alpha}/remark", {"remark": 5}, 400),
                                           ("PATCH", f"/api/demos/{alpha}/remark", {"remark": "x" * 5000}, 400),
                                           ("DELETE", "/api/demos/9999", None, 404)):
            with self.subTest(method=method, path=path):
                self.assertEqual(self.backend.call(method, path, json_body=body).status, status)

        summary = self.backend.call("POST", "/api/demos/batch-summary", json_body={"ids": [alpha, 9999, alpha], "summary_only": True}).json()
        self.assertEqual([i["id"] for i in summary["items"]], [alpha])
        self.assertEqual(summary["failed"], [{"id": 9999, "filename": "#9999", "code": "DEMO_FILE_NOT_FOUND",
                                              "params": {"path": "#9999"}}])
        self.assertEqual(self.backend.call("POST", "/api/demos/batch-summary", json_body={"ids": "1"}).status, 400)

        # Deleting the record keeps the file; delete-file removes both.
        self.assertEqual(self.backend.call("DELETE", f"/api/demos/{alpha}").status, 200)
        self.assertTrue((self.folder / "alpha.dem").is_file())
        self.assertEqual(self.backend.call("GET", f"/api/demos/{alpha}").status, 404)
        answer = self.backend.call("POST", f"/api/demos/{bravo}/delete-file").json()
        self.assertTrue(answer["file_removed"])
        self.assertFalse((self.folder / "bravo.dem").exists())
        self.assertEqual(self.names("sort_key=filename&sort_dir=asc")[0], ["charlie.dem", "delta_100%.dem"])
        with self.backend.context.store.read() as conn:
            self.assertEqual(conn.execute("SELECT COUNT(*) FROM demo_players WHERE demo_id IN (?, ?)", (alpha, bravo)).fetchone()[0], 0)


@unittest.skipUnless(kestrix_available() and builder_demos(), "needs kestrix and a builder demo")
class BundledSampleTest(unittest.TestCase):
    def test_first_start_without_watched_folder_holds_the_sample(self):
        bundle = Path(tempfile.mkdtemp(prefix="vantora-bundle-"))
        try:
            sample = builder_demos()[-1]
            shutil.copyfile(sample, bundle / "sample.dem")
            with tempfile.TemporaryDirectory() as data:
                for start in range(2):
                    with InProcessBackend(Path(data), CS2_QUORVIS_BUNDLE_DATA_DIR=str(bundle)) as backend:
                        deadline = time.monotonic() + 30
                        items = []
                        while time.monotonic() < deadline and not items:
                            items = backend.call("GET", "/api/demos/compact").json()["items"]
                            time.sleep(0.05)
                        self.assertEqual([i["filename"] for i in items], ["sample.dem"])
                        self.assertEqual(items[0]["map_name"], header_of(sample)["map_name"])
                        if start == 0:
                            backend.call("DELETE", f"/api/demos/{items[0]['id']}")
                    if start == 0:
                        break
                # Deleted by the user: a later start does not bring it back.
                with InProcessBackend(Path(data), CS2_QUORVIS_BUNDLE_DATA_DIR=str(bundle)) as backend:
                    time.sleep(0.5)
                    self.assertEqual(backend.call("GET", "/api/demos/compact").json()["total"], 0)
        finally:
            shutil.rmtree(bundle, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
