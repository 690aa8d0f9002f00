"""The clip editor's media on the real backend: linking files with what ffprobe reads, byte-range
streams, waveforms, preview segments and sound, relinking, uploads, references, project files,
presets, the proxy cache, the editor's folder, fonts, the FFmpeg checks and the file choosers."""

import json
import os
import shutil
import stat
import sys
import tempfile
import time
import unittest
import uuid
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support import media  # noqa: E402
from support.media import multipart  # noqa: E402
from support.harness import InProcessBackend, SharedBackendTestCase  # noqa: E402


@unittest.skipUnless(media.have_ffmpeg(), "FFmpeg is not installed")
class MediaTest(SharedBackendTestCase, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tmp = tempfile.TemporaryDirectory(prefix="snipline-media-")
        d = Path(cls.tmp.name)
        cls.files = {
            "mp4": media.pattern_clip(d / "pattern.mp4"),
            "webm": media.pattern_clip(d / "pattern.webm", codec="libvpx", extra=("-b:v", "300k")),
            "avi": media.pattern_clip(d / "legacy.avi", seconds=5, codec="mpeg4"),
            "mp3": media.tone(d / "song.mp3", seconds=2),
            "png": media.picture(d / "sticker.png"),
            "gif": media.animated_gif(d / "loop.gif"),
        }
        cls.files["damaged"] = media.damaged(d / "damaged.mp4", cls.files["mp4"])
        cls.projects = {n: cls.backend.call("POST", "/api/snipline/projects", json_body={
            "name": f"media {n}", "body": {"schema_version": 3}}).json()["id"] for n in range(1, 10)}

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.tmp.cleanup()

    def ok(self, method, path, body=None, **kw):
        answer = self.backend.call(method, path, json_body=body, **kw)
        self.assertEqual(answer.status, 200, answer)
        return answer.json()

    def link(self, *paths, project=1):
        """Links ``paths`` to the test's project ``project`` (None: to no project)."""
        return self.ok("POST", "/api/snipline/assets/link", {"paths": [str(p) for p in paths],
                                                             "project_id": self.projects.get(project)})

    def test_linked_media_carry_what_ffprobe_reads(self):
        keys = ["mp4", "webm", "avi", "mp3", "png", "gif"]
        items = self.link(*(self.files[k] for k in keys))["items"]
        by_name = {i["name"]: i for i in items}
        for key in keys:
            with self.subTest(file=key):
                record = by_name[self.files[key].name]
                facts = media.probe(self.files[key])
                video = next((s for s in facts["streams"] if s["codec_type"] == "video"), None)
                audio = next((s for s in facts["streams"] if s["codec_type"] == "audio"), None)
                self.assertEqual(record["kind"], {"mp3": "audio", "png": "image", "gif": "image"}.get(key, "video"))
                self.assertEqual(record["has_audio"], audio is not None and key not in ("png", "gif"))
                if key in ("mp4", "webm", "avi", "mp3"):
                    self.assertAlmostEqual(record["duration_sec"], float(facts["format"]["duration"]), places=2)
                if video is not None:
                    self.assertEqual((record["width"], record["height"]), (video["width"], video["height"]))
                    self.assertEqual(record["codec_name"], video["codec_name"])
                if key in ("mp4", "webm", "avi"):
                    num, den = video["avg_frame_rate"].split("/")
                    self.assertAlmostEqual(record["fps"], int(num) / int(den), places=2)
                    self.assertEqual(record["audio_codec_name"], audio["codec_name"])
                self.assertEqual(record["is_looping_animation"], key == "gif")
                # Only the MPEG-4 Part 2 video in AVI needs preview segments.
                self.assertEqual(record["preview_proxy_required"], key == "avi")
                self.assertEqual(record["preview_proxy_mode"], "segmented" if key == "avi" else "direct")
        listed = self.ok("GET", f"/api/snipline/assets?project_id={self.projects[1]}&limit=500")["items"]
        self.assertTrue({i["id"] for i in items} <= {i["id"] for i in listed})
        meta = self.ok("GET", f"/api/snipline/assets/{by_name['pattern.mp4']['id']}/metadata")
        self.assertEqual((meta["width"], meta["height"], meta["codec_name"]), (320, 240, "h264"))

    def test_link_refuses_what_it_cannot_use_and_links_the_rest(self):
        folder = Path(self.tmp.name)
        text = folder / "notes.txt"
        text.write_text("hello")
        empty = folder / "empty.mp4"
        empty.write_bytes(b"")
        cases = [
            ("relative/clip.mp4", 400, "absolute"),
            (str(folder / "missing.mp4"), 404, "not found"),
            (str(text), 415, "not a media file"),
            (str(empty), 422, "empty"),
            (str(self.files["damaged"]), 422, "damaged.mp4"),
            ("", 400, "empty"),
        ]
        for path, status, words in cases:
            with self.subTest(path=path):
                answer = self.backend.call("POST", "/api/snipline/assets/link",
                                           json_body={"paths": [path], "project_id": self.projects[2]})
                self.assertEqual(answer.status, status, answer)
                self.assertIn(words, answer.json()["detail"].lower())
        nowhere = self.backend.call("POST", "/api/snipline/assets/link", json_body={"paths": [str(self.files["mp4"])],
                                                                                    "project_id": 999999})
        self.assertEqual((nowhere.status, nowhere.json()["detail"]), (404, "Project not found"))
        mixed = self.link(self.files["mp4"], str(self.files["damaged"]), project=2)
        self.assertEqual([i["name"] for i in mixed["items"]], ["pattern.mp4"])
        self.assertEqual([f["path"] for f in mixed["failed"]], [str(self.files["damaged"])])
        refused = self.link(str(self.files["damaged"]), str(text), project=2)   # several, none linked: each has its reason
        self.assertEqual(refused["items"], [])
        self.assertEqual([(f["path"], f["status"]) for f in refused["failed"]],
                         [(str(self.files["damaged"]), 422), (str(text), 415)])
        self.assertIn("not a media file", refused["failed"][1]["error"].lower())
        again = self.link(self.files["mp4"], project=2)["items"][0]
        self.assertEqual(again["id"], mixed["items"][0]["id"], "linking a file twice keeps one asset")

    def test_streams_answer_exact_byte_ranges(self):
        asset = self.link(self.files["webm"], project=3)["items"][0]
        data = self.files["webm"].read_bytes()
        url = f"/api/snipline/assets/{asset['id']}/stream"
        whole = self.backend.call("GET", url)
        self.assertEqual((whole.status, whole.body), (200, data))
        self.assertEqual(whole.headers["accept-ranges"], "bytes")
        self.assertEqual(whole.headers["content-type"], "video/webm")
        size = len(data)
        for header, first, last in [("bytes=100-199", 100, 199), ("bytes=-50", size - 50, size - 1),
                                    (f"bytes={size - 10}-", size - 10, size - 1), ("bytes=0-999999999", 0, size - 1)]:
            with self.subTest(range=header):
                part = self.backend.call("GET", url, headers={"Range": header})
                self.assertEqual(part.status, 206)
                self.assertEqual(part.body, data[first:last + 1])
                self.assertEqual(part.headers["content-range"], f"bytes {first}-{last}/{size}")
                self.assertEqual(int(part.headers["content-length"]), last - first + 1)
        beyond = self.backend.call("GET", url, headers={"Range": f"bytes={size}-"})
        self.assertEqual((beyond.status, beyond.headers["content-range"]), (416, f"bytes */{size}"))
        head = self.backend.call("HEAD", url)
        self.assertEqual((head.status, head.body, int(head.headers["content-length"])), (200, b"", size))

    def test_waveform_of_a_tone_follows_its_loudness(self):
        path = Path(self.tmp.name) / "quiet-then-loud.wav"
        media.ffmpeg("-f", "lavfi", "-i", "aevalsrc='if(lt(t,1),0.1,0.8)*sin(2*PI*300*t)':s=48000:d=2", str(path))
        asset = self.link(path, project=4)["items"][0]
        tile = self.ok("GET", f"/api/snipline/assets/{asset['id']}/waveform?buckets=20")
        self.assertEqual(len(tile["peaks"]), 20)
        self.assertAlmostEqual(tile["end_sec"], 2.0, places=1)
        first, second = tile["peaks"][:9], tile["peaks"][11:]
        self.assertTrue(all(abs(p - 0.1) < 0.03 for p in first), first)
        self.assertTrue(all(abs(p - 0.8) < 0.05 for p in second), second)
        part = self.ok("GET", f"/api/snipline/assets/{asset['id']}/waveform?buckets=8&start_sec=1.25&end_sec=1.75")
        self.assertEqual((part["start_sec"], part["end_sec"]), (1.25, 1.75))
        self.assertTrue(all(abs(p - 0.8) < 0.05 for p in part["peaks"]))
        url = f"/api/snipline/assets/{asset['id']}/waveform?buckets=20"
        whole = self.ok("GET", f"{url}&start_sec=-1e308&end_sec=1e308")   # times beyond the source: the source
        self.assertEqual((whole["start_sec"], whole["peaks"]), (0.0, tile["peaks"]))
        past = self.ok("GET", f"{url}&start_sec=1e308")
        self.assertLessEqual(past["start_sec"], 2.01)
        self.assertEqual(past["peaks"], [0.0] * 20)
        image = self.link(self.files["png"], project=4)["items"][0]
        self.assertEqual(self.backend.call("GET", f"/api/snipline/assets/{image['id']}/waveform").status, 400)

    def test_preview_segments_of_a_source_the_web_view_cannot_play(self):
        asset = self.link(self.files["avi"], project=5)["items"][0]
        self.assertEqual((asset["preview_segment_step_sec"], asset["preview_proxy_version"]), (4.0, "seg720-v1"))
        url = f"/api/snipline/assets/{asset['id']}/preview/request"
        answer = self.ok("POST", url, {"time_sec": 4.5, "look_ahead_sec": 12, "priority": "interactive", "retry": False})
        deadline = time.monotonic() + 30
        while answer["status"] != "ready" and time.monotonic() < deadline:
            time.sleep(0.25)
            answer = self.ok("POST", url, {"time_sec": 4.5, "look_ahead_sec": 0, "priority": "interactive"})
        self.assertEqual((answer["status"], answer["requested_segment"]), ("ready", 1))
        self.assertEqual(answer["segment_start_sec"], 4.0)
        self.assertAlmostEqual(answer["segment_end_sec"], asset["duration_sec"], places=3)
        segment = self.backend.call("GET", answer["segment_url"])
        self.assertEqual((segment.status, segment.headers["content-type"]), (200, "video/webm"))
        saved = Path(self.tmp.name) / "segment.webm"
        saved.write_bytes(segment.body)
        facts = media.probe(saved)
        video = facts["streams"][0]
        self.assertEqual((video["codec_name"], video["width"], video["height"]), ("vp8", 320, 240))
        self.assertEqual(len(facts["streams"]), 1, "segments carry no sound")
        self.assertAlmostEqual(float(facts["format"]["duration"]), asset["duration_sec"] - 4, delta=0.1)
        # Where the pattern shows the same frame: the segment starts at source second 4.
        self.assertTrue(media.near(media.pixel(saved, 0.0, 20, 20), media.pixel(self.files["avi"], 4.0, 20, 20), 60))
        self.assertEqual(self.backend.call("POST", url, json_body={"time_sec": 0, "priority": "urgent"}).status, 400)
        self.assertEqual(self.backend.call("POST", url, json_body={"time_sec": "soon"}).status, 400)

    def test_preview_sound_is_the_source_or_an_opus_copy(self):
        alac = Path(self.tmp.name) / "lossless.m4a"
        media.ffmpeg("-f", "lavfi", "-i", "sine=f=500:d=1:sample_rate=48000", "-c:a", "alac", str(alac))
        items = self.link(self.files["mp4"], alac, project=6)["items"]
        video, song = items
        self.assertEqual((song["preview_proxy_required"], song["preview_proxy_version"]), (True, "audio-v1"))
        direct = self.backend.call("GET", f"/api/snipline/assets/{video['id']}/preview/audio")
        self.assertEqual(direct.body, self.files["mp4"].read_bytes())
        for url in (f"/api/snipline/assets/{song['id']}/preview/audio?v=audio-v1",
                    f"/api/snipline/assets/{song['id']}/stream?preview=audio-v1"):
            with self.subTest(url=url):
                copy = self.backend.call("GET", url)
                self.assertEqual((copy.status, copy.headers["content-type"]), (200, "audio/webm"))
                saved = Path(self.tmp.name) / "copy.webm"
                saved.write_bytes(copy.body)
                self.assertEqual(media.probe(saved)["streams"][0]["codec_name"], "opus")

    def test_relink_checks_kind_and_identity(self):
        folder = Path(self.tmp.name) / "relink"
        folder.mkdir(exist_ok=True)
        original = shutil.copy(self.files["mp4"], folder / "take.mp4")
        asset = self.link(original, project=7)["items"][0]
        moved = folder / "moved" / "take again.mp4"
        moved.parent.mkdir(exist_ok=True)
        os.replace(original, moved)
        listed = {i["id"]: i for i in self.ok("GET", f"/api/snipline/assets?project_id={self.projects[7]}")["items"]}
        self.assertEqual((listed[asset["id"]]["source_status"], listed[asset["id"]]["source_available"]), ("missing", False))
        for path, code in [(self.files["webm"], "SNIPLINE_ASSET_IDENTITY_MISMATCH"), (self.files["mp3"], "SNIPLINE_ASSET_TYPE_MISMATCH")]:
            with self.subTest(path=path.name):
                answer = self.backend.call("POST", f"/api/snipline/assets/{asset['id']}/relink", json_body={"path": str(path)})
                self.assertEqual(answer.status, 409)
                self.assertEqual(answer.json()["detail"]["code"], code)
        relinked = self.ok("POST", f"/api/snipline/assets/{asset['id']}/relink", {"path": str(moved)})
        self.assertEqual((relinked["file_path"], relinked["source_status"]), (str(moved), "available"))
        moved.write_bytes(self.files["webm"].read_bytes())   # another file under the same name
        listed = {i["id"]: i for i in self.ok("GET", f"/api/snipline/assets?project_id={self.projects[7]}")["items"]}
        self.assertEqual(listed[asset["id"]]["source_status"], "changed")

    def test_uploads_stay_inside_the_editor_folder_and_carry_their_play_time(self):
        recorded = Path(self.tmp.name) / "voice.webm"
        media.ffmpeg("-f", "lavfi", "-i", "sine=f=220:d=1.5:sample_rate=48000", "-c:a", "libopus", "-f", "webm", str(recorded))
        body, headers = multipart("file", "../../evil/voiceover-2026.webm", recorded.read_bytes(), "audio/webm")
        answer = self.backend.call("POST", f"/api/snipline/assets/generated?project_id={self.projects[8]}"
                                   "&client_duration_sec=1.500", body=body, headers=headers)
        self.assertEqual(answer.status, 200, answer)
        asset = answer.json()
        folder = Path(self.backend.context.data_dir) / "snipline" / "generated"
        self.assertEqual(Path(asset["file_path"]).parent, folder)
        self.assertTrue(asset["file_path"].endswith("-voiceover-2026.webm"))
        self.assertEqual((asset["kind"], asset["origin_type"], asset["storage_mode"]), ("audio", "generated", "managed"))
        self.assertAlmostEqual(asset["duration_sec"], 1.5, delta=0.1)
        self.ok("DELETE", f"/api/snipline/assets/{asset['id']}")
        self.assertFalse(Path(asset["file_path"]).exists(), "a deleted upload leaves no file")
        body, headers = multipart("file", "notes.txt", b"plain text")
        self.assertEqual(self.backend.call("POST", "/api/snipline/assets/generated", body=body, headers=headers).status, 415)

    def test_the_reference_case_reports_its_codes_and_keeps_the_project(self):
        from snipline import references
        body = {
            "schema_version": 3,
            "tracks": [
                {"id": "v1", "type": "video", "clips": [{"id": "clip-a", "source_type": "recorded_clip", "source_id": 42},
                                                       {"id": "clip-a", "source_type": "file", "file_path": ""}]},
                {"id": "v1", "type": "audio", "clips": []},
            ],
            "overlays": [{"id": "overlay-a", "type": "webm", "asset_path": ""},
                         {"id": "overlay-a", "type": "text", "text": {"content": "x"}}],
            "markers": [{"id": "marker-a", "time_sec": 1}, {"id": "marker-a", "time_sec": 2}],
        }
        codes = sorted({p["code"] for p in references.problems(body, {7}, set())})
        self.assertEqual(codes, ["duplicate_clip_id", "duplicate_marker_id", "duplicate_overlay_id", "duplicate_track_id",
                                 "missing_file_path", "missing_overlay_asset_path", "unresolved_source_id"])
        answer = self.ok("POST", "/api/snipline/assets/validate", {"body": body})
        self.assertTrue(answer["ok"])
        self.assertEqual(answer["codes"], codes)
        gone = {**body, "audio": {"bgm": {"path": "/nowhere/theme.mp3", "asset_id": 3}}}
        items = self.ok("POST", "/api/snipline/assets/validate", {"body": gone})["items"]
        self.assertEqual(items, [{"path": "/nowhere/theme.mp3", "name": "theme.mp3", "kind": "bgm", "reference": "bgm",
                                  "source_id": None}])

    def test_project_files_round_trip_with_offline_media(self):
        asset = self.link(self.files["mp4"], project=None)["items"][0]
        kept = Path(self.tmp.name) / "kept.mp3"
        shutil.copy(self.files["mp3"], kept)
        song = self.link(kept, project=None)["items"][0]
        body = {"schema_version": 3, "tracks": [{"id": "v1", "type": "video", "clips": [
            {"id": "c1", "source_type": "file", "file_path": asset["file_path"], "meta": {"asset_id": asset["id"]}}]}],
            "audio": {"master_volume": 1, "bgm": {"path": str(kept), "asset_id": song["id"]}}}
        project = self.ok("POST", "/api/snipline/projects", {"name": 'Cup: "final" 1/2', "body": body})
        folder = Path(self.tmp.name) / "project-files"
        folder.mkdir(exist_ok=True)
        saved = self.ok("POST", f"/api/snipline/projects/{project['id']}/project-file/export", {"destination": str(folder)})
        self.assertEqual(Path(saved["saved_path"]).parent, folder)
        self.assertEqual((saved["asset_count"], Path(saved["saved_path"]).name), (2, "Cup_ _final_ 1_2.snipline"))
        offered = self.ok("POST", f"/api/snipline/projects/{project['id']}/project-file/export", {"destination": ""})
        download = self.backend.call("GET", offered["download_url"])
        self.assertEqual(json.loads(download.body)["body"], body)
        kept.unlink()   # one source is gone on the "other machine"
        upload, headers = multipart("file", "cup.snipline", Path(saved["saved_path"]).read_bytes())
        imported = self.backend.call("POST", "/api/snipline/projects/project-file/import", body=upload, headers=headers).json()
        self.assertEqual((imported["asset_count"], imported["offline_asset_count"]), (2, 1))
        new_video = imported["body"]["tracks"][0]["clips"][0]["meta"]["asset_id"]
        new_song = imported["body"]["audio"]["bgm"]["asset_id"]
        self.assertNotIn(new_song, (song["id"],))
        records = {i["id"]: i for i in self.ok("GET", "/api/snipline/assets?limit=5000")["items"]}
        self.assertEqual(records[new_video]["source_status"], "available")
        self.assertEqual(records[new_song]["source_status"], "missing")
        bad, headers = multipart("file", "old.snipline", json.dumps({"format": "snipline-project", "version": 1,
                                                                     "body": {"schema_version": 2}}).encode())
        refused = self.backend.call("POST", "/api/snipline/projects/project-file/import", body=bad, headers=headers)
        self.assertEqual((refused.status, refused.json()["detail"]["code"]), (422, "SNIPLINE_PROJECT_VERSION_UNSUPPORTED"))

    def test_presets_change_the_body_and_warn_about_what_they_cannot(self):
        body = {"schema_version": 3, "tracks": [{"id": "v1", "type": "video", "clips": [
            {"id": "a", "timeline_start": 0, "trim_in": 0, "trim_out": 2},
            {"id": "b", "timeline_start": 2, "trim_in": 0, "trim_out": 2},
            {"id": "c", "timeline_start": 4.02, "trim_in": 0, "trim_out": 2}]}],
            "overlays": [{"id": "t", "type": "text", "text": {"content": "GG", "font_size": 30}}]}
        grade = self.ok("POST", "/api/snipline/presets", {"name": "Warm", "kind": "color_grade",
                                                         "body": {"brightness": 150, "contrast": 10, "saturation": 0, "filter_preset": "warm"}})
        rhythm = self.ok("POST", "/api/snipline/presets", {"name": "Beat", "kind": "transition_rhythm",
                                                          "body": {"default_type": "dip", "default_duration_sec": 0.3,
                                                                   "flash_every_n": 2, "flash_type": "flash"}})
        bundle = self.ok("POST", "/api/snipline/presets", {"name": "All", "kind": "packaging_bundle", "body": {
            "text_styles": [{"font_size": 64, "align": "left", "fill_color": "#ABCDEF"}],
            "audio_mix": {"master_volume": 1.4, "bgm": {"path": "/gone.mp3"}}}})
        graded = self.ok("POST", f"/api/snipline/presets/{grade['id']}/apply", {"project_id": None, "project_body": body, "scope": "project"})
        self.assertEqual([c["color"] for c in graded["project_body"]["tracks"][0]["clips"]],
                         [{"brightness": 100, "contrast": 10, "saturation": 0, "filter_preset": "warm"}] * 3)
        joined = self.ok("POST", f"/api/snipline/presets/{rhythm['id']}/apply", {"project_body": body})["project_body"]
        self.assertEqual([(t["from"]["id"], t["to"]["id"], t["type"]) for t in joined["transitions"]], [("a", "b", "dip"), ("b", "c", "flash")])
        packed = self.ok("POST", f"/api/snipline/presets/{bundle['id']}/apply", {"project_body": body})
        text = packed["project_body"]["overlays"][0]["text"]
        self.assertEqual((text["content"], text["font_size"], text["align"], text["fill_color"]), ("GG", 64, "left", "#abcdef"))
        self.assertEqual(packed["project_body"]["audio"]["master_volume"], 1.4)
        self.assertEqual([w["kind"] for w in packed["warnings"]], ["audio_mix"])
        self.assertEqual(body["tracks"][0]["clips"][0].get("color"), None, "the sent body is not changed in place")
        self.assertEqual(self.backend.call("POST", "/api/snipline/presets/999999/apply", json_body={"project_body": body}).status, 404)
        odd = {**body, "overlays": [{"id": "t", "type": "text", "text": {"content": "GG", "font_size": 30.5}}]}
        refused = self.backend.call("POST", f"/api/snipline/presets/{bundle['id']}/apply", json_body={"project_body": odd})
        self.assertEqual((refused.status, refused.json()["detail"]["params"]["field"]), (422, "overlays[0].text.font_size"))

    def test_fonts_are_served_by_face_id(self):
        for face in ("msyh.ttc", "msyhbd.ttc", "NotoSansSC-Medium.ttf", "impact.ttf"):
            with self.subTest(face=face):
                answer = self.backend.call("GET", f"/api/snipline/fonts/{face}")
                self.assertEqual(answer.status, 200)
                self.assertIn(answer.body[:4], (b"OTTO", b"\x00\x01\x00\x00", b"true"), "one face, not a collection")
        for face in ("nope.ttf", "..%2F..%2Fetc%2Fpasswd"):
            self.assertEqual(self.backend.call("GET", f"/api/snipline/fonts/{face}").status, 404)

    def test_ffmpeg_checks_report_debians_tools(self):
        check = self.ok("GET", "/api/config/ffmpeg-check")
        self.assertEqual((check["ok"], check["reason"], check["tweenforge_available"]), (True, "", False))
        self.assertEqual(check["path"], media.FFMPEG)
        self.assertTrue(check["version"])
        self.assertEqual(self.ok("POST", "/api/config/detect-ffmpeg")["ffmpeg_path"], media.FFMPEG)
        encoders = self.ok("POST", "/api/config/detect-encoder")
        self.assertTrue(encoders["libx264_available"])
        self.assertEqual(encoders["selected"], next((h["codec"] for h in encoders["hw"] if h["probe_ok"]), "libx264"))
        self.assertTrue(self.ok("GET", "/api/config/quick-check")["ffmpeg_ok"])

    def test_proxy_cache_and_its_resolution(self):
        asset = self.link(self.files["avi"], project=9)["items"][0]
        url = f"/api/snipline/assets/{asset['id']}/preview/request"
        for _ in range(120):
            if self.ok("POST", url, {"time_sec": 0, "look_ahead_sec": 0})["status"] == "ready":
                break
            time.sleep(0.25)
        state = self.ok("GET", "/api/snipline/proxy-cache")
        self.assertGreaterEqual(state["proxy_files"], 1)
        self.assertEqual((state["resolution"], state["orphan_files"]), (720, 0))
        self.assertGreaterEqual(state["proxy_required_assets"], 1)
        changed = self.ok("PATCH", "/api/snipline/proxy-cache/settings", {"resolution": 540})
        self.assertEqual(changed["resolution"], 540)
        moved = self.ok("GET", f"/api/snipline/assets?project_id={self.projects[9]}")["items"][0]
        self.assertEqual(moved["preview_proxy_version"], "seg540-v1", "a new size is a new version")
        self.assertEqual(self.backend.call("PATCH", "/api/snipline/proxy-cache/settings", json_body={"resolution": 333}).status, 400)
        self.ok("PATCH", "/api/snipline/proxy-cache/settings", {"resolution": 720})
        self.ok("POST", url, {"time_sec": 0, "look_ahead_sec": 0})
        cleared = self.ok("POST", "/api/snipline/proxy-cache/clear")
        self.assertGreaterEqual(cleared["removed_files"], 0)
        self.assertEqual(self.ok("GET", "/api/snipline/proxy-cache")["proxy_files"], 0)


@unittest.skipUnless(media.have_ffmpeg(), "FFmpeg is not installed")
class FolderAndChooserTest(unittest.TestCase):
    def test_moving_the_editor_folder_carries_uploads_along(self):
        with InProcessBackend() as backend:
            recorded = Path(backend.data_dir) / "v.webm"
            media.ffmpeg("-f", "lavfi", "-i", "sine=d=0.5:sample_rate=48000", "-c:a", "libopus", "-f", "webm", str(recorded))
            body, headers = multipart("file", "voice.webm", recorded.read_bytes())
            asset = backend.call("POST", "/api/snipline/assets/generated", body=body, headers=headers).json()
            info = backend.call("GET", "/api/snipline/storage").json()
            self.assertEqual((info["custom"], info["path"]), (False, str(Path(backend.data_dir) / "snipline")))
            target = Path(backend.data_dir).parent / f"moved-{uuid.uuid4().hex[:6]}"
            try:
                job = backend.call("POST", "/api/snipline/storage/migrate", json_body={"destination": str(target)}).json()
                for _ in range(100):
                    job = backend.call("GET", f"/api/snipline/storage/migrate/{job['job_id']}").json()
                    if job["status"] in ("done", "failed", "cancelled"):
                        break
                    time.sleep(0.1)
                self.assertEqual((job["status"], job["path"]), ("done", str(target)))
                moved = backend.call("GET", "/api/snipline/assets").json()["items"][0]
                self.assertEqual(Path(moved["file_path"]).parent, target / "generated")
                self.assertEqual(moved["source_status"], "available")
                self.assertFalse(Path(asset["file_path"]).exists())
                self.assertEqual(backend.call("GET", "/api/config").json()["snipline_assets_dir"], str(target))
                inside = backend.call("POST", "/api/snipline/storage/migrate", json_body={"destination": str(target / "sub")})
                self.assertEqual(inside.status, 400)
            finally:
                shutil.rmtree(target, ignore_errors=True)

    def test_choosers_need_a_display_and_read_the_dialogs_answer(self):
        folder = Path(tempfile.mkdtemp(prefix="picker-"))
        try:
            script = folder / "fake-dialog"
            log = folder / "argv.json"
            script.write_text("#!/usr/bin/env python3\nimport json, sys\n"
                              f"json.dump(sys.argv[1:], open({str(log)!r}, 'w'))\n"
                              "import os\n"
                              "if os.environ.get('PICKER_CANCELS'): sys.exit(1)\n"
                              "if '--directory' in sys.argv: print('/media/Clips')\n"
                              "else: print('/media/a.mp4'); print('/media/b b.mp3')\n")
            script.chmod(script.stat().st_mode | stat.S_IEXEC)
            saved = {k: os.environ.get(k) for k in ("DISPLAY", "WAYLAND_DISPLAY", "VANTORA_PICKER", "PICKER_CANCELS")}
            try:
                os.environ.pop("DISPLAY", None)
                os.environ.pop("WAYLAND_DISPLAY", None)
                os.environ["VANTORA_PICKER"] = str(script)
                with InProcessBackend() as backend:
                    refused = backend.call("POST", "/api/file-picker", json_body={"file_type": "snipline_asset"})
                    self.assertEqual(refused.status, 503)
                    self.assertIn("display", refused.json()["detail"])
                    os.environ["DISPLAY"] = ":99"
                    picked = backend.call("POST", "/api/file-picker", json_body={"file_type": "snipline_asset", "multiple": True}).json()
                    self.assertEqual(picked["paths"], ["/media/a.mp4", "/media/b b.mp3"])
                    argv = json.loads(log.read_text())
                    self.assertIn("--multiple", argv)
                    media_filter = next(a for a in argv if a.startswith("--file-filter=Media"))
                    self.assertIn("*.mp4", media_filter)
                    self.assertIn("*.MP4", media_filter)
                    single = backend.call("POST", "/api/file-picker", json_body={"file_type": "audio"}).json()
                    self.assertEqual((single["path"], single["paths"]), ("/media/a.mp4", ["/media/a.mp4"]))
                    self.assertEqual(backend.call("POST", "/api/directory-picker").json()["path"], "/media/Clips")
                    os.environ["PICKER_CANCELS"] = "1"
                    closed = backend.call("POST", "/api/file-picker", json_body={"file_type": "any"}).json()
                    self.assertEqual((closed["path"], closed["paths"], closed["cancelled"]), (None, [], True))
            finally:
                for key, value in saved.items():
                    if value is None:
                        os.environ.pop(key, None)
                    else:
                        os.environ[key] = value
        finally:
            shutil.rmtree(folder, ignore_errors=True)


@unittest.skipUnless(media.have_ffmpeg(), "FFmpeg is not installed")
class LeftoversTest(unittest.TestCase):
    """What a backend killed in the middle of uploads, previews and exports left in the editor's
    folder is gone when the next one starts; the user's own files and every asset's stay."""

    def test_what_a_killed_backend_left_goes_at_the_next_start(self):
        with tempfile.TemporaryDirectory(prefix="snipline-leftovers-") as root:
            voice = media.tone(Path(root) / "voice.wav", seconds=1)
            data = Path(root) / "data"
            with InProcessBackend(data) as backend:
                form, headers = multipart("file", "voice.wav", voice.read_bytes(), "audio/wav")
                kept = backend.call("POST", "/api/snipline/assets/generated", body=form, headers=headers).json()
            editor = data / "snipline"
            left = {   # a killed upload (probed, never stored; its copy half written), a segment, an export
                "generated/0123456789ab-voice.wav": voice.read_bytes(),
                "generated/.0123456789ab-voice.webm.k2x9.part": b"half",
                "proxies/" + "0" * 32 + "/seg720-v1/.3.webm.a1b2.part": b"half",
                "work/export-0123456789ab-x1y2/graph.txt": b"[0:v]null[v]",
            }
            own = {"notes.txt": b"mine", "generated/my notes.txt": b"mine", "generated/abcdef012345": b"mine too"}
            for rel, data_bytes in {**left, **own}.items():
                (editor / rel).parent.mkdir(parents=True, exist_ok=True)
                (editor / rel).write_bytes(data_bytes)
            (editor / "generated" / "fedcba987654-linked.wav").symlink_to(voice)
            with InProcessBackend(data) as backend:
                (asset,) = backend.call("GET", "/api/snipline/assets").json()["items"]
                self.assertEqual((asset["id"], asset["source_status"]), (kept["id"], "available"))
            files = sorted(str(p.relative_to(editor)) for p in editor.rglob("*") if not p.is_dir())
            self.assertEqual(files, sorted([str(Path(kept["file_path"]).relative_to(editor)), *own,
                                            "generated/fedcba987654-linked.wav"]))


if __name__ == "__main__":
    unittest.main()
