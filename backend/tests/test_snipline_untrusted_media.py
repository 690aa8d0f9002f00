"""What the clip editor's backend takes as media and as project files when neither can be
trusted: identities that are paths, files served only once the backend linked them, project
files checked whole, FIFOs and huge numbers that must not hang it, pictures and fonts larger
than an export takes, playlists posing as videos, and files cut short."""

import json
import os
import shutil
import struct
import sys
import tempfile
import tracemalloc
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support import media  # noqa: E402
from support.harness import BackendProcess, SharedBackendTestCase, InProcessBackend  # noqa: E402
from support.media import multipart  # noqa: E402

from snipline.assets import identity  # noqa: E402
from snipline.fonts import font_metrics  # noqa: E402

PROMPT_SECONDS = 2.0   # a request that reads nothing large answers within this, also on a busy machine
HEX = set("0123456789abcdef")


def document(*entries, body=None) -> bytes:
    return json.dumps({"format": "snipline-project", "version": 1, "name": "Imported",
                       "body": body or {"schema_version": 3}, "assets": list(entries)}).encode()


def entry(ident, path, uid, kind="video", **info):
    return {"id": ident, "asset_uid": uid, "kind": kind, "name": Path(str(path)).name, "file_path": str(path),
            "file_size": 1000, "info": {"kind": kind, **info}}


def import_file(backend, data: bytes, **kw):
    body, headers = multipart("file", "project.snipline", data)
    return backend.call("POST", "/api/snipline/projects/project-file/import", body=body, headers=headers, **kw)


def assets_of(backend, project_id, **kw) -> list[dict]:
    query = "" if project_id is None else f"&project_id={project_id}"
    answer = backend.call("GET", f"/api/snipline/assets?limit=5000{query}", **kw)
    assert answer.status == 200, answer
    return answer.json()["items"]


def sfnt(units=1000, ascender=800, descender=-200) -> bytes:
    """A font with nothing but a head and an hhea table."""
    head = bytearray(54)
    struct.pack_into(">H", head, 18, units)
    hhea = bytearray(36)
    struct.pack_into(">hh", hhea, 4, ascender, descender)
    offset = 12 + 16 * 2
    directory = struct.pack(">4sIII", b"head", 0, offset, 54) + struct.pack(">4sIII", b"hhea", 0, offset + 56, 36)
    return struct.pack(">4sHHHH", b"\x00\x01\x00\x00", 2, 32, 1, 0) + directory + bytes(head) + b"\0\0" + bytes(hhea)


@unittest.skipUnless(media.have_ffmpeg(), "FFmpeg is not installed")
class UntrustedMediaTest(SharedBackendTestCase, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tmp = tempfile.TemporaryDirectory(prefix="snipline-untrusted-")
        d = cls.dir = Path(cls.tmp.name)
        cls.clip = media.pattern_clip(d / "clip.mp4", seconds=2)
        cls.song = media.tone(d / "song.wav", seconds=2)

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.tmp.cleanup()

    def new_project(self) -> int:
        return self.backend.call("POST", "/api/snipline/projects", json_body={
            "name": "untrusted", "body": {"schema_version": 3}}).json()["id"]

    def counts(self) -> tuple[int, int]:
        with self.backend.context.store.read() as conn:
            return (conn.execute("SELECT COUNT(*) FROM snipline_assets").fetchone()[0],
                    conn.execute("SELECT COUNT(*) FROM documents").fetchone()[0])

    def test_identities_that_are_paths_write_and_read_nothing_outside(self):
        outside = self.dir / "outside"
        outside.mkdir()
        (outside / "secrets.env").write_bytes(bytes(range(100, 200)))
        editor = Path(self.backend.context.data_dir) / "snipline"
        sound = {"has_audio": True, "browser_playable": False, "duration_sec": 2.0}
        imported = import_file(self.backend, document(
            entry(1, self.song, os.path.relpath(outside / "secrets", editor / "waveforms"), "audio", **sound),
            entry(2, self.song, str(outside / "sound"), "audio", **sound),
            entry(3, self.clip, os.path.relpath(outside / "segments", editor / "proxies"), "video",
                  browser_playable=False, duration_sec=2.0)))
        self.assertEqual(imported.status, 200, imported)
        items = assets_of(self.backend, imported.json()["id"])
        self.assertEqual(len(items), 3)
        for item in items:
            with self.subTest(asset=item["id"]):
                self.assertEqual((len(item["asset_uid"]), set(item["asset_uid"]) <= HEX), (32, True))
                self.assertFalse(item["source_available"])
                base = f"/api/snipline/assets/{item['id']}"
                for method, path, body in [("GET", f"{base}/waveform?buckets=64", None), ("GET", f"{base}/preview/audio", None),
                                           ("POST", f"{base}/preview/request", {"time_sec": 0, "look_ahead_sec": 8}),
                                           ("GET", f"{base}/stream", None)]:
                    answer = self.backend.call(method, path, json_body=body)
                    self.assertNotEqual(answer.status, 200, (path, answer))
        self.assertEqual(sorted(p.name for p in outside.iterdir()), ["secrets.env"], "nothing was written outside")

    def test_an_imported_file_is_served_only_once_linked_and_as_what_it_holds(self):
        notes = self.dir / "notes.mp4"
        notes.write_text("password=hunter2\n" * 20)
        config = Path(self.backend.context.data_dir) / "cs2-quorvis.config.json"
        self.assertEqual(self.backend.call("PUT", "/api/config", json_body={"obs": {"password": "hunter2"}}).status, 200)
        claims = {"mime_type": "image/png", "width": 64, "height": 64}
        imported = import_file(self.backend, document(
            entry(1, notes, identity(notes), "image", **claims),
            entry(2, config, identity(config), "image", **claims),
            entry(3, self.clip, identity(self.clip), "video", **claims)))
        self.assertEqual(imported.status, 200, imported)
        self.assertEqual((imported.json()["asset_count"], imported.json()["offline_asset_count"]), (3, 2))
        by_path = {i["file_path"]: i for i in assets_of(self.backend, imported.json()["id"])}
        for path in (notes, config):
            with self.subTest(path=path.name):
                item = by_path[str(path)]
                self.assertEqual((item["source_status"], item["source_available"]), ("missing", False))
                answer = self.backend.call("GET", f"/api/snipline/assets/{item['id']}/stream")
                self.assertNotEqual(answer.status, 200)
                self.assertNotIn(b"hunter2", answer.body)
                clip = {"id": "c", "source_type": "file", "file_path": str(path), "meta": {"asset_id": item["id"]}}
                body = {"schema_version": 3, "tracks": [{"id": "v1", "type": "video", "clips": [clip]}]}
                codes = self.backend.call("POST", "/api/snipline/assets/validate", json_body={"body": body}).json()["codes"]
                self.assertIn("unresolved_asset_id", codes, "an offline asset resolves no reference")
        real = by_path[str(self.clip)]
        self.assertEqual((real["source_status"], real["kind"], real["mime_type"]), ("available", "video", "video/mp4"))
        answer = self.backend.call("GET", f"/api/snipline/assets/{real['id']}/stream")
        self.assertEqual((answer.status, answer.headers["content-type"]), (200, "video/mp4"))
        self.assertEqual(answer.body, self.clip.read_bytes())

    def test_damaged_project_files_are_refused_whole_and_the_media_list_still_answers(self):
        good = entry(1, self.dir / "gone.mp4", "1" * 32, duration_sec=2.0)
        text = document(good, entry(2, self.clip, "2" * 32)).decode()
        cases = [
            ("NaN in a probe", text.replace('"kind": "video"}}]', '"kind": "video", "duration_sec": NaN}}]'), ""),
            ("NUL in a path", document(good, entry(2, "/tmp/a\x00b.mp4", "2" * 32)), "assets[1].file_path"),
            ("a list as an id", document(good, {**entry(2, self.clip, "2" * 32), "id": [1]}), "assets[1].id"),
            ("a size that is no number", document(good, {**entry(2, self.clip, "2" * 32), "file_size": "big"}),
             "assets[1].file_size"),
            ("a width that is a text", document(good, entry(2, self.clip, "2" * 32, width="wide")), "assets[1].info.width"),
            ("an identity that is a number", document(good, entry(2, self.clip, 7)), "assets[1].asset_uid"),
            ("a kind of its own", document(good, entry(2, self.clip, "2" * 32, kind="script")), "assets[1].kind"),
            ("an entry that is a number", document(good, 3), "assets[1]"),
            ("an asset list that is an object", document().replace(b'"assets": []', b'"assets": {}'), "assets"),
        ]
        for label, data, field in cases:
            with self.subTest(label):
                before = self.counts()
                answer = import_file(self.backend, data.encode() if isinstance(data, str) else data)
                self.assertEqual(answer.status, 400, answer)
                self.assertEqual(answer.json()["detail"]["code"], "SNIPLINE_PROJECT_FILE_INVALID")
                self.assertEqual(answer.json()["detail"]["params"]["field"], field)
                self.assertEqual(self.counts(), before, "a refused import stores nothing")
                self.assertEqual(self.backend.call("GET", "/api/snipline/assets?limit=5000").status, 200)

    def test_a_stored_record_that_cannot_be_shown_is_listed_unavailable(self):
        project_id = self.new_project()
        rows = [("../../escape", '{"kind": "video"}', str(self.clip)), ("3" * 32, '{"duration_sec": NaN}', str(self.clip)),
                ("4" * 32, '{"kind": "video"}', "/tmp/a\x00b.mp4"), ("5" * 32, "not json", str(self.clip))]
        with self.backend.context.store.transaction() as conn:
            for uid, info, path in rows:
                conn.execute("INSERT INTO snipline_assets (project_id, asset_uid, origin_type, name, kind, file_path, file_size,"
                             " file_mtime, storage_mode, info_json, created_at, updated_at) VALUES"
                             " (?, ?, 'local_file', 'odd', 'video', ?, 1, 0, 'linked', ?, '', '')", (project_id, uid, path, info))
        items = assets_of(self.backend, project_id)
        self.assertEqual(len(items), len(rows))
        for item in items:
            self.assertEqual((item["source_status"], item["source_available"]), ("missing", False))
            self.assertEqual(self.backend.call("GET", f"/api/snipline/assets/{item['id']}/stream").status, 409)

    def test_pictures_and_fonts_larger_than_an_export_takes_are_refused_at_link(self):
        wide = media.picture(self.dir / "wide.png", size="8200x8")
        widest = media.picture(self.dir / "widest.png", size="8192x8")
        font = self.dir / "huge.ttf"
        with open(font, "wb") as f:
            f.write(sfnt())
            f.truncate((64 << 20) + 1)   # sparse: a header and then nothing, as a planted file would be
        small = self.dir / "small.ttf"
        small.write_bytes(sfnt())
        project_id = self.new_project()
        cases = [(wide, "SNIPLINE_ASSET_PICTURE_TOO_LARGE", {"width": 8200, "height": 8, "max_side": 8192}),
                 (font, "SNIPLINE_ASSET_FONT_TOO_LARGE", {"max_mb": 64})]
        for path, code, params in cases:
            with self.subTest(path=path.name):
                answer = self.backend.call("POST", "/api/snipline/assets/link", json_body={"paths": [str(path)],
                                                                                           "project_id": project_id})
                self.assertEqual(answer.status, 422, answer)
                self.assertEqual(answer.json()["detail"]["code"], code)
                self.assertLessEqual(params.items(), answer.json()["detail"]["params"].items())
        linked = self.backend.call("POST", "/api/snipline/assets/link", json_body={"paths": [str(widest), str(small)],
                                                                                   "project_id": project_id}).json()
        self.assertEqual([i["name"] for i in linked["items"]], ["widest.png", "small.ttf"])
        body = {"schema_version": 3, "output": {"width": 320, "height": 240, "fps": 25},
                "tracks": [{"id": "v1", "type": "video", "clips": []}, {"id": "a1", "type": "audio", "clips": []}],
                "overlays": [{"id": "ov-1", "type": "sticker", "timeline_start": 0, "duration": 1, "asset_path": str(wide)}]}
        refused = self.backend.call("POST", "/api/snipline/export/start", json_body={
            "project_id": None, "body": body, "output_path": str(self.dir / "out" / "wide.mp4")})
        self.assertEqual((refused.status, refused.json()["detail"]["code"]), (422, "SNIPLINE_ASSET_PICTURE_TOO_LARGE"))

    def test_font_metrics_read_the_tables_not_the_file(self):
        font = self.dir / "sparse.ttf"
        with open(font, "wb") as f:
            f.write(sfnt(2048, 1900, -500))
            f.truncate(256 << 20)
        tracemalloc.start()
        try:
            metrics = font_metrics(font)
            _, peak = tracemalloc.get_traced_memory()
        finally:
            tracemalloc.stop()
        self.assertEqual(metrics, (2048, 1900, 500))
        self.assertLess(peak, 1 << 20, "the font was read into memory")

    def test_a_playlist_posing_as_a_video_is_refused(self):
        segment = self.dir / "segment.ts"
        media.ffmpeg("-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=2", "-c:v", "libx264", "-f", "mpegts", str(segment))
        playlist = self.dir / "holiday.mp4"
        playlist.write_text(f"#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nfile://{segment}\n#EXT-X-ENDLIST\n")
        listing = self.dir / "joined.mp4"
        listing.write_text(f"ffconcat version 1.0\nfile '{self.clip}'\n")
        project_id = self.new_project()
        for path in (playlist, listing):
            with self.subTest(path=path.name):
                answer = self.backend.call("POST", "/api/snipline/assets/link", json_body={"paths": [str(path)],
                                                                                           "project_id": project_id})
                self.assertEqual(answer.status, 422, answer)
                self.assertEqual(answer.json()["detail"]["code"], "SNIPLINE_ASSET_PLAYLIST_REFUSED")
                body = {"schema_version": 3, "output": {"width": 320, "height": 240, "fps": 25},
                        "tracks": [{"id": "v1", "type": "video", "clips": [
                            {"id": "c", "source_type": "file", "file_path": str(path), "timeline_start": 0, "trim_in": 0,
                             "trim_out": 2, "meta": {"duration_sec": 2}}]}, {"id": "a1", "type": "audio", "clips": []}]}
                refused = self.backend.call("POST", "/api/snipline/export/start", json_body={
                    "project_id": None, "body": body, "output_path": str(self.dir / "out" / f"{path.stem}.mp4")})
                self.assertEqual((refused.status, refused.json()["detail"]["code"]), (422, "SNIPLINE_ASSET_PLAYLIST_REFUSED"))

    def test_a_file_cut_short_is_linked_at_its_real_length(self):
        cut = media.cut_short(self.dir / "cut.mp4", seconds=30, cut_at=8)
        self.assertEqual(float(media.probe(cut)["format"]["duration"]), 30.0, "the header still promises 30 s")
        answer = self.backend.call("POST", "/api/snipline/assets/link", json_body={"paths": [str(cut)],
                                                                                   "project_id": self.new_project()})
        self.assertEqual(answer.status, 200, answer)
        self.assertAlmostEqual(answer.json()["items"][0]["duration_sec"], 8.0, delta=0.5)


@unittest.skipUnless(media.have_ffmpeg(), "FFmpeg is not installed")
class NothingHangsTest(unittest.TestCase):
    """On a backend of its own: a request that hung would hold it until it is killed."""

    def setUp(self):
        self.dir = Path(tempfile.mkdtemp(prefix="snipline-hangs-"))
        self.fifos = []

    def tearDown(self):
        for fifo in self.fifos:   # a reader still waiting on one is let go
            try:
                os.close(os.open(fifo, os.O_WRONLY | os.O_NONBLOCK))
            except OSError:
                pass
        shutil.rmtree(self.dir, ignore_errors=True)

    def fifo(self, path: Path) -> Path:
        os.mkfifo(path)
        self.fifos.append(path)
        return path

    def test_a_fifo_named_by_a_project_file_or_put_in_place_of_a_link_never_blocks(self):
        with BackendProcess() as backend:
            project_id = backend.call("POST", "/api/snipline/projects", json_body={"name": "p", "body": {"schema_version": 3}}).json()["id"]
            linked = media.pattern_clip(self.dir / "linked.mp4", seconds=1)
            asset = backend.call("POST", "/api/snipline/assets/link", json_body={"paths": [str(linked)],
                                                                                 "project_id": project_id}).json()["items"][0]
            linked.unlink()
            self.fifo(linked)
            imported = import_file(backend, document(entry(1, self.fifo(self.dir / "pipe.mp4"), "0" * 32)),
                                   timeout=PROMPT_SECONDS)
            self.assertEqual(imported.status, 200, imported)
            statuses = {i["file_path"]: i["source_status"] for i in assets_of(backend, None, timeout=PROMPT_SECONDS)}
            self.assertEqual(statuses[str(linked)], "changed")
            self.assertEqual(statuses[str(self.dir / "pipe.mp4")], "missing")
            for path in ("stream", "waveform", "preview/audio"):
                answer = backend.call("GET", f"/api/snipline/assets/{asset['id']}/{path}", timeout=PROMPT_SECONDS)
                self.assertEqual(answer.status, 409, (path, answer))
            relinked = backend.call("POST", f"/api/snipline/assets/{asset['id']}/relink", json_body={"path": str(linked)},
                                    timeout=PROMPT_SECONDS)
            self.assertEqual(relinked.status, 400, relinked)

    def test_a_huge_look_ahead_is_clamped_to_the_source(self):
        with BackendProcess() as backend:
            clip = media.pattern_clip(self.dir / "clip.mp4", seconds=6)
            asset = backend.call("POST", "/api/snipline/assets/link", json_body={"paths": [str(clip)]}).json()["items"][0]
            url = f"/api/snipline/assets/{asset['id']}/preview/request"
            for _ in range(240):   # the shown segment first, so that the next request waits for nothing
                if backend.call("POST", url, json_body={"time_sec": 0, "look_ahead_sec": 0}).json()["status"] == "ready":
                    break
            for body in ({"time_sec": 0, "look_ahead_sec": 1e300}, {"time_sec": 1e300, "look_ahead_sec": 1e300}):
                with self.subTest(body=body):
                    answer = backend.call("POST", url, json_body=body, timeout=PROMPT_SECONDS)
                    self.assertEqual(answer.status, 200, answer)
            self.assertEqual(backend.call("GET", "/api/snipline/assets", timeout=PROMPT_SECONDS).status, 200)


if __name__ == "__main__":
    unittest.main()
