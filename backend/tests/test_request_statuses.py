"""What requests the backend cannot take are answered with: ids that are not ASCII digits or do
not fit, texts with lone surrogates, project bodies with parts of the wrong type, paths too long
for the system, export names that are paths; and a disk without room (507, nothing left behind)."""

import resource
import shutil
import sys
import tempfile
import unittest
import urllib.parse
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support import media  # noqa: E402
from support.harness import BackendProcess, SharedBackendTestCase  # noqa: E402
from support.media import multipart  # noqa: E402

LONG_RELATIVE = "a" * 100_000
LONG_NAME = "/tmp/" + "b" * 300   # one name longer than the file system takes
LONE = "\ud800"                   # sent as the escape \ud800 (the client writes ASCII JSON)


def body(**parts) -> dict:
    return {"schema_version": 3, **parts}


def export(output_path: str, project_body: dict) -> tuple:
    return ("POST", "/api/snipline/export/start", {"project_id": None, "body": project_body, "output_path": output_path})


@unittest.skipUnless(media.have_ffmpeg(), "FFmpeg is not installed")
class RequestStatusTest(SharedBackendTestCase, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.folder = Path(tempfile.mkdtemp(prefix="statuses-"))
        with cls.backend.context.store.transaction() as conn:
            cls.demo_id = conn.execute("INSERT INTO demos (path, filename, added_at) VALUES (?, ?, ?)",
                                       (str(cls.folder / "a.dem"), "a.dem", "2026-01-01T00:00:00Z")).lastrowid
        cls.project_id = cls.backend.call("POST", "/api/snipline/projects", json_body={"name": "P"}).json()["id"]
        source = media.colour_clip(Path(tempfile.mkdtemp(prefix="statuses-media-")) / "red.mp4", "red", seconds=1)
        cls.media_folder = source.parent
        cls.exportable = body(output={"width": 320, "height": 240, "fps": 30},
                              tracks=[{"id": "v1", "type": "video", "clips": [
                                  {"id": "c1", "source_type": "file", "file_path": str(source), "timeline_start": 0,
                                   "trim_in": 0, "trim_out": 1, "meta": {"duration_sec": 1}}]}])

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.folder, ignore_errors=True)
        shutil.rmtree(cls.media_folder, ignore_errors=True)

    def test_the_table_of_refused_requests(self):
        out = str(self.folder / "out.mp4")
        arabic_twelve = urllib.parse.quote("١٢")
        cases = [
            # ids: ASCII digits only, within 64 bits
            (("GET", "/api/snipline/assets?project_id=12345678901234567890", None), 400),
            (("GET", f"/api/snipline/assets?project_id={arabic_twelve}", None), 400),
            (("POST", "/api/snipline/assets/link", {"paths": [str(self.folder / "x.mp4")], "project_id": "١٢"}), 400),
            (("POST", "/api/snipline/assets/link", {"paths": [str(self.folder / "x.mp4")], "project_id": -3}), 400),
            # media paths that are no texts
            (("POST", "/api/snipline/assets/link", {"paths": [["a"]]}), 400),
            (("POST", "/api/snipline/assets/link", {"paths": [str(self.folder / "x.mp4"), {"a": 1}]}), 400),
            # lone surrogates
            (("PUT", "/api/config", {"obs": {"host": LONE}}), 400),
            (("PATCH", f"/api/demos/{self.demo_id}/remark", {"remark": f"a{LONE}b"}), 400),
            (("POST", "/api/snipline/projects", {"name": "x", "body": body(template_id=LONE)}), 400),
            (("PATCH", f"/api/snipline/projects/{self.project_id}", {"body": body(markers=[{"label": LONE}])}), 400),
            # parts of a project body of the wrong type
            (("POST", "/api/snipline/projects", {"name": "x", "body": body(tracks=3)}), 400),
            (("PATCH", f"/api/snipline/projects/{self.project_id}",
              {"body": body(tracks=[{"id": "v1", "type": "video", "clips": [{"speed": "fast"}]}])}), 400),
            (("PATCH", f"/api/snipline/projects/{self.project_id}", {"body": body(overlays=[None])}), 400),
            (("PATCH", f"/api/snipline/projects/{self.project_id}", {"body": body(output={"width": "1920"})}), 400),
            (("PATCH", f"/api/snipline/projects/{self.project_id}",
              {"body": body(audio={"master_volume": 1, "bgm": {"path": ["a"]}})}), 400),
            (export(out, body(tracks=3)), 400),
            (export(out, body(transitions=[{"from": "clip-a"}])), 400),
            # paths too long for the system
            (("POST", "/api/open-folder", {"path": LONG_RELATIVE}), 400),
            (("POST", "/api/reveal-file-in-explorer", {"path": LONG_RELATIVE}), 400),
            (("POST", "/api/open-folder", {"path": LONG_NAME}), 400),
            (("POST", "/api/reveal-file-in-explorer", {"path": LONG_NAME}), 400),
            (("POST", "/api/snipline/storage/migrate", {"destination": LONG_NAME}), 400),
            (export(f"{LONG_NAME}/out.mp4", self.exportable), 400),
            # an export's file name is a name
            (export(str(self.folder / "chosen" / ".." / "x.mp4"), self.exportable), 400),
            (export(out, {**self.exportable, "output": {**self.exportable["output"], "filename": "../x"}}), 400),
            (export(out, {**self.exportable, "output": {**self.exportable["output"], "filename": "sub/x.mp4"}}), 400),
            # times past the timeline's limit: a day of the largest output, which no disk holds
            (export(out, {**self.exportable, "output": {"width": 7680, "height": 4320, "fps": 1000},
                          "tracks": [{**self.exportable["tracks"][0], "clips": [
                              {**self.exportable["tracks"][0]["clips"][0], "trim_out": 1e308}]}]}), 507),
            # what still goes through
            (("PATCH", f"/api/snipline/projects/{self.project_id}",
              {"body": body(template_id="\U0001f600", tracks=[{"id": "v1", "type": "video", "clips": [],
                                                                  "name": None}])}), 200),
            (("GET", f"/api/snipline/assets?project_id={self.project_id}", None), 200),
        ]
        for (method, path, json_body), status in cases:
            with self.subTest(method=method, path=path[:60], body=str(json_body)[:120]):
                answer = self.backend.call(method, path, json_body=json_body)
                self.assertEqual(answer.status, status, answer)
        self.assertFalse((self.folder / "x.mp4").exists())
        self.assertEqual(sorted(p.name for p in self.folder.iterdir()), [], "no export was started")

    def test_a_folder_path_too_long_is_reported_like_any_other_unusable_folder(self):
        for path in (LONG_RELATIVE, LONG_NAME):
            with self.subTest(length=len(path)):
                answer = self.backend.call("POST", "/api/demos/watch-path/inspect", json_body={"path": path})
                self.assertEqual(answer.status, 200, answer)
                self.assertEqual(answer.json()["valid"], False)
                self.assertTrue(answer.json()["error"])


# Files the backend writes may not grow past this (as on a disk that is full): the empty
# library fits, the upload and the large project below do not.
FILE_LIMIT = 192 * 1024


@unittest.skipUnless(media.have_ffmpeg(), "FFmpeg is not installed")
class FullDiskTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="statuses-full-"))
        self.data = self.root / "data"

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def test_uploads_and_saves_that_do_not_fit_are_507_and_leave_nothing(self):
        large = body(markers=[{"id": f"mk-{n:012d}", "time_sec": n, "label": "x" * 40, "color": "#f59e0b"}
                              for n in range(4000)])
        with BackendProcess(self.data) as backend:   # with room: a project too large for the limit below
            project = backend.call("POST", "/api/snipline/projects", json_body={"name": "Big", "body": large}).json()
        voice = media.tone(self.root / "voice.wav", seconds=4)
        destination = self.root / "files"
        destination.mkdir()
        with BackendProcess(self.data, limits={resource.RLIMIT_FSIZE: FILE_LIMIT}) as backend:
            form, headers = multipart("file", "voice.wav", voice.read_bytes(), "audio/wav")
            answer = backend.call("POST", "/api/snipline/assets/generated", body=form, headers=headers)
            self.assertEqual(answer.status, 507, answer)
            generated = self.data / "snipline" / "generated"
            self.assertEqual(sorted(generated.iterdir()) if generated.exists() else [], [], "no partial upload")
            self.assertEqual(backend.call("GET", "/api/snipline/assets").json()["items"], [])

            changed = {**large, "markers": large["markers"][::-1] + large["markers"][:500]}
            answer = backend.call("PATCH", f"/api/snipline/projects/{project['id']}", json_body={"body": changed})
            self.assertEqual(answer.status, 507, answer)
            stored = backend.call("GET", f"/api/snipline/projects/{project['id']}").json()["body"]
            self.assertEqual(len(stored["markers"]), 4000, "the stored project is as it was")

            answer = backend.call("POST", f"/api/snipline/projects/{project['id']}/project-file/export",
                                  json_body={"destination": str(destination)})
            self.assertEqual(answer.status, 507, answer)
            self.assertEqual(sorted(destination.iterdir()), [], "no partial project file")


if __name__ == "__main__":
    unittest.main()
