"""Plain storage: editor projects and snapshots, presets, montage drafts, recorded clips."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import InProcessBackend  # noqa: E402


class StorageTest(unittest.TestCase):
    def setUp(self):
        self.backend = InProcessBackend().__enter__()

    def tearDown(self):
        self.backend.__exit__(None, None, None)

    def ok(self, method, path, body=None):
        answer = self.backend.call(method, path, json_body=body)
        self.assertEqual(answer.status, 200, answer)
        return answer.json()

    def test_project_round_trip_with_snapshots(self):
        body = {"schema_version": 3, "tracks": [{"id": "v1", "clips": [{"id": "c1", "start": 0.5, "name": "击杀 ✓"}]}]}
        created = self.ok("POST", "/api/snipline/projects", {"name": " Highlights ", "body": body})
        pid = created["id"]
        self.assertEqual((created["name"], created["body"]), ("Highlights", body))
        self.assertEqual(self.ok("GET", f"/api/snipline/projects/{pid}")["body"], body)

        edited = {**body, "tracks": []}
        self.assertEqual(self.ok("PATCH", f"/api/snipline/projects/{pid}", {"name": "Renamed", "body": edited})["body"], edited)
        self.ok("PATCH", f"/api/snipline/projects/{pid}", {"name": "Renamed", "body": edited})   # unchanged: no snapshot
        snapshots = self.ok("GET", f"/api/snipline/projects/{pid}/snapshots")["items"]
        self.assertEqual(len(snapshots), 1)
        restored = self.ok("POST", f"/api/snipline/projects/{pid}/snapshots/{snapshots[0]['id']}/restore")
        self.assertEqual(restored["body"], body)
        self.assertEqual(self.ok("GET", f"/api/snipline/projects/{pid}")["body"], body)
        self.assertEqual(len(self.ok("GET", f"/api/snipline/projects/{pid}/snapshots")["items"]), 2)

        copy = self.ok("POST", "/api/snipline/projects", {"name": "Copy", "duplicate_from": pid})
        self.assertEqual(copy["body"], body)
        listing = self.ok("GET", "/api/snipline/projects?limit=50&offset=0")
        self.assertEqual(sorted(i["name"] for i in listing["items"]), ["Copy", "Renamed"])
        self.assertEqual(self.ok("POST", "/api/snipline/projects/batch-delete", {"ids": [pid, 999]})["deleted"], 1)
        self.assertEqual(self.backend.call("GET", f"/api/snipline/projects/{pid}").status, 404)
        self.assertEqual(self.backend.call("GET", f"/api/snipline/projects/{pid}/snapshots").status, 404)
        with self.backend.context.store.read() as conn:   # the snapshots went with the project
            self.assertEqual(conn.execute("SELECT COUNT(*) FROM documents WHERE parent_id = ?", (pid,)).fetchone()[0], 0)

    def test_refusals_of_bad_documents(self):
        pid = self.ok("POST", "/api/snipline/projects", {"name": "P"})["id"]
        other = self.ok("POST", "/api/snipline/projects", {"name": "Q"})["id"]
        self.ok("PATCH", f"/api/snipline/projects/{other}", {"name": "Q", "body": {"schema_version": 3, "tracks": []}})
        foreign = self.ok("GET", f"/api/snipline/projects/{other}/snapshots")["items"][0]["id"]
        cases = [
            ("PATCH", f"/api/snipline/projects/{pid}", {"body": [1]}, 400),
            ("POST", "/api/snipline/projects", {"name": 5}, 400),
            ("POST", "/api/snipline/projects", {"duplicate_from": 777}, 404),
            ("POST", f"/api/snipline/projects/{pid}/snapshots/{foreign}/restore", None, 404),
            ("POST", "/api/snipline/presets", {"name": "x", "kind": "sound"}, 400),
            ("POST", "/api/snipline/presets", {"name": " ", "kind": "color_grade"}, 400),
            ("POST", "/api/montage/projects", {"project_id": 4242, "name": "x"}, 404),
            ("PATCH", "/api/recorded-clips/1/duration", {"duration_sec": -1}, 400),
            ("DELETE", "/api/recorded-clips/1", None, 404),
        ]
        for method, path, body, status in cases:
            with self.subTest(method=method, path=path, body=body):
                self.assertEqual(self.backend.call(method, path, json_body=body).status, status)

    def test_project_bodies_outside_the_contract_are_refused_on_create_and_save(self):
        def body(output=None, audio=None, clip=None, overlay=None, **top):
            return {"schema_version": 3, "output": {"width": 1920, "height": 1080, "fps": 60, **(output or {})},
                    "audio": {"master_volume": 1, **(audio or {})},
                    "tracks": [{"id": "v1", "type": "video", "clips": [{"id": "c", "timeline_start": 0, **(clip or {})}]}],
                    "overlays": [{"id": "t", "type": "text", "text": {"content": "GG", "font_size": 48}, **(overlay or {})}], **top}
        refused = [
            ("width below its range", body(output={"width": 100}), "SNIPLINE_PROJECT_INVALID", "output.width"),
            ("height above its range", body(output={"height": 4322}), "SNIPLINE_PROJECT_INVALID", "output.height"),
            ("a frame rate that is no integer", body(output={"fps": 59.94}), "SNIPLINE_PROJECT_INVALID", "output.fps"),
            ("blur below 4", body(output={"blur_amount": 3}), "SNIPLINE_PROJECT_INVALID", "output.blur_amount"),
            ("blur above 80", body(output={"blur_amount": 81}), "SNIPLINE_PROJECT_INVALID", "output.blur_amount"),
            ("master volume above 2", body(audio={"master_volume": 2.5}), "SNIPLINE_PROJECT_INVALID", "audio.master_volume"),
            ("a crop thinner than 0.05", body(clip={"crop": {"x": 0, "y": 0, "width": 0.04, "height": 1}}),
             "SNIPLINE_PROJECT_INVALID", "tracks[0].clips[0].crop"),
            ("a crop past the source's edge", body(overlay={"crop": {"x": 0.9, "y": 0, "width": 0.5, "height": 1}}),
             "SNIPLINE_PROJECT_INVALID", "overlays[0].crop"),
            ("a text size that is no integer", body(overlay={"text": {"content": "GG", "font_size": 48.5}}),
             "SNIPLINE_PROJECT_INVALID", "overlays[0].text.font_size"),
            ("another schema", {**body(), "schema_version": 2}, "SNIPLINE_PROJECT_VERSION_UNSUPPORTED", None),
            ("a retired field", body(clip={"canvas_fit": None}), "SNIPLINE_LEGACY_PROJECT_FIELDS_UNSUPPORTED", None),
        ]
        pid = self.ok("POST", "/api/snipline/projects", {"name": "Good", "body": body()})["id"]
        for name, bad, code, field in refused:
            for method, path in (("POST", "/api/snipline/projects"), ("PATCH", f"/api/snipline/projects/{pid}")):
                with self.subTest(case=name, method=method):
                    answer = self.backend.call(method, path, json_body={"name": "Bad", "body": bad})
                    self.assertEqual(answer.status, 422, answer)
                    detail = answer.json()["detail"]
                    self.assertEqual((detail["code"], detail["params"].get("field")), (code, field))
                    self.assertTrue(detail["message"])
        stored = self.ok("GET", f"/api/snipline/projects/{pid}")
        self.assertEqual((stored["name"], stored["body"]), ("Good", body()), "a refused save changes nothing")
        self.assertEqual(self.ok("GET", f"/api/snipline/projects/{pid}/snapshots")["items"], [])
        self.assertEqual(self.ok("GET", "/api/snipline/projects")["total"], 1, "a refused create makes nothing")

        # The edges of every range are kept; an odd size is the export's concern, not storage's.
        edges = body(output={"width": 321, "height": 4320, "fps": 1000, "blur_amount": 80}, audio={"master_volume": 2},
                     clip={"crop": {"x": 0.95, "y": 0, "width": 0.05, "height": 1}},
                     overlay={"text": {"content": "GG", "font_size": 1000.0}})
        self.assertEqual(self.ok("PATCH", f"/api/snipline/projects/{pid}", {"name": "Good", "body": edges})["body"], edges)
        # Open references are reported by the asset check, never refused here.
        duplicates = {**body(), "markers": [{"id": "m", "time_sec": 1}, {"id": "m", "time_sec": 2}],
                      "tracks": [{"id": "v1", "type": "video", "clips": [{"id": "c", "source_type": "file", "file_path": ""}]},
                                 {"id": "v1", "type": "audio", "clips": [{"id": "c", "source_type": "recorded_clip", "source_id": 42}]}]}
        self.ok("PATCH", f"/api/snipline/projects/{pid}", {"name": "Good", "body": duplicates})
        self.assertEqual(self.ok("PATCH", f"/api/snipline/projects/{pid}", {"name": "Renamed"})["body"], duplicates,
                         "a rename keeps the body")

    def test_presets_drafts_and_recorded_clips(self):
        preset = self.ok("POST", "/api/snipline/presets", {"name": "Warm", "kind": "color_grade",
                                                           "body": {"brightness": 10, "apply_to": "v1_main"}, "source_project_id": None})
        self.assertEqual(self.ok("GET", "/api/snipline/presets?limit=200")["items"],
                         [{**preset, "body": {"brightness": 10, "apply_to": "v1_main"}}])
        self.ok("DELETE", f"/api/snipline/presets/{preset['id']}")
        self.assertEqual(self.ok("GET", "/api/snipline/presets")["items"], [])

        draft = {"project_id": None, "name": "Week 1", "recorded_clip_ids": [3, 1], "bgm_path": "/m/theme.mp3",
                 "output_filename": "week1.mp4", "transitions": [{"kind": "fade", "duration": 0.4}]}
        saved = self.ok("POST", "/api/montage/projects", draft)
        self.assertEqual(saved["body"], draft)
        listing = self.ok("GET", "/api/montage/projects?limit=100&offset=0")
        self.assertEqual(listing["total"], 1)
        self.assertEqual({k: listing["items"][0][k] for k in ("id", "name", "clip_count", "has_bgm", "output_filename")},
                         {"id": saved["id"], "name": "Week 1", "clip_count": 2, "has_bgm": True, "output_filename": "week1.mp4"})
        updated = self.ok("POST", "/api/montage/projects", {**draft, "project_id": saved["id"], "name": "Week 1b"})
        self.assertEqual(updated["id"], saved["id"])
        self.assertEqual(self.ok("GET", f"/api/montage/projects/{saved['id']}")["body"]["name"], "Week 1b")
        self.ok("DELETE", f"/api/montage/projects/{saved['id']}")
        self.assertEqual(self.backend.call("GET", f"/api/montage/projects/{saved['id']}").status, 404)

        self.assertEqual(self.ok("GET", "/api/recorded-clips"), {"items": [], "total": 0})
        with self.backend.context.store.transaction() as conn:
            conn.execute("INSERT INTO recorded_clips (path, body_json, duration_sec, created_at) VALUES (?, ?, ?, ?)",
                         ("/nowhere/clip.mp4", '{"title": "r3"}', 6.5, "2026-01-01T00:00:00Z"))
        clips = self.ok("GET", "/api/recorded-clips")["items"]
        self.assertEqual((clips[0]["title"], clips[0]["output_path"], clips[0]["duration_sec"]), ("r3", "/nowhere/clip.mp4", 6.5))
        self.ok("PATCH", f"/api/recorded-clips/{clips[0]['id']}/duration", {"duration_sec": 7.25})
        self.assertEqual(self.ok("GET", "/api/recorded-clips")["items"][0]["duration_sec"], 7.25)
        self.assertEqual(self.ok("POST", "/api/recorded-clips/purge-missing"), {"purged": 1})
        self.assertEqual(self.ok("GET", "/api/recorded-clips")["total"], 0)


if __name__ == "__main__":
    unittest.main()
