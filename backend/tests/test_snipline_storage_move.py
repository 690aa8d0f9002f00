"""Moving the clip editor's folder: uploads made while the copy runs, a configuration that cannot
be written, a backend killed in the middle, what of the user's own stays where it was, and a
move asked for while an export runs."""

import errno
import shutil
import signal
import stat
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path
from unittest import mock

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support import media  # noqa: E402
from support.harness import BackendProcess, InProcessBackend  # noqa: E402
from support.media import multipart  # noqa: E402

from snipline.folder_gate import FolderGate  # noqa: E402

# Enough small files in the proxy cache that the copy takes seconds (each is written whole and
# flushed to disk), so that requests can arrive while it runs.
FILLER_FILES = 2500


def fill(editor: Path, count: int = FILLER_FILES) -> None:
    folder = editor / "proxies" / "filler" / "seg720-v1"
    folder.mkdir(parents=True)
    for n in range(count):
        (folder / f"{n}.webm").write_bytes(b"\x1a\x45\xdf\xa3" * 1024)


def upload(backend, voice: Path, name: str):
    body, headers = multipart("file", name, voice.read_bytes(), "audio/wav")
    return backend.call("POST", "/api/snipline/assets/generated", body=body, headers=headers, timeout=120)


def move(backend, destination: Path) -> dict:
    answer = backend.call("POST", "/api/snipline/storage/migrate", json_body={"destination": str(destination)})
    assert answer.status == 200, answer
    return answer.json()


def job_of(backend, job: dict) -> dict:
    return backend.call("GET", f"/api/snipline/storage/migrate/{job['job_id']}").json()


def copying(backend, job: dict) -> dict:
    """The job once it copies (some files done, not all)."""
    deadline = time.monotonic() + 60
    while time.monotonic() < deadline:
        now = job_of(backend, job)
        if now["stage"] == "copying" and 0 < now["copied_files"] < now["total_files"]:
            return now
        if now["status"] not in ("queued", "running"):
            raise AssertionError(f"the move ended before it was seen copying: {now}")
        time.sleep(0.01)
    raise AssertionError("the move did not start copying")


def finished(backend, job: dict) -> dict:
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        now = job_of(backend, job)
        if now["status"] not in ("queued", "running", "cancelling"):
            return now
        time.sleep(0.05)
    raise AssertionError("the move did not end")


def assets(backend) -> list[dict]:
    return backend.call("GET", "/api/snipline/assets").json()["items"]


@unittest.skipUnless(media.have_ffmpeg(), "FFmpeg is not installed")
class StorageMoveTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="snipline-move-"))
        self.voice = media.tone(self.root / "voice.wav", seconds=1)

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def test_uploads_during_the_copy_are_all_available_afterwards(self):
        with InProcessBackend(self.root / "data") as backend:
            self.assertEqual(upload(backend, self.voice, "before.wav").status, 200)
            editor = Path(backend.call("GET", "/api/snipline/storage").json()["path"])
            fill(editor)
            # What is the user's own in that folder: a file, a link among the uploads, a folder.
            (editor / "notes.txt").write_text("mine")
            (editor / "generated" / "pointer.wav").symlink_to(self.voice)
            (editor / "my-folder").mkdir()
            (editor / "proxies" / "filler" / "seg720-v1" / ".7.webm.k2x9.part").write_bytes(b"half")   # a killed write's
            target = self.root / "moved"
            job = move(backend, target)
            copying(backend, job)
            answers = []
            during = [threading.Thread(target=lambda n=n: answers.append(upload(backend, self.voice, f"during-{n}.wav")))
                      for n in range(2)]
            for thread in during:
                thread.start()
            self.assertEqual(finished(backend, job)["status"], "done")
            for thread in during:
                thread.join(60)
            self.assertEqual([a.status for a in answers], [200, 200])

            items = assets(backend)
            self.assertEqual(len(items), 3)
            for item in items:
                self.assertEqual(item["source_status"], "available", item)
                self.assertEqual(Path(item["file_path"]).parent, target / "generated")
            self.assertEqual(len(list((target / "proxies" / "filler" / "seg720-v1").iterdir())), FILLER_FILES)
            modes = {stat.S_IMODE(p.stat().st_mode) for p in [target, *target.rglob("*")] if p.is_dir()}
            self.assertEqual(modes, {0o700})
            self.assertEqual({stat.S_IMODE(p.stat().st_mode) for p in target.rglob("*") if p.is_file()}, {0o600})
            self.assertEqual(sorted(p.name for p in target.rglob(".*")), [], "no temporary file or mark left")
            self.assertEqual(sorted(str(p.relative_to(editor)) for p in editor.rglob("*")),
                             ["generated", "generated/pointer.wav", "my-folder", "notes.txt"])
            self.assertTrue((editor / "generated" / "pointer.wav").is_symlink())

    def test_a_configuration_that_cannot_be_written_leaves_every_asset_where_it_was(self):
        with InProcessBackend(self.root / "data") as backend:
            self.assertEqual(upload(backend, self.voice, "voice.wav").status, 200)
            before = assets(backend)
            target = self.root / "moved"
            full = OSError(errno.ENOSPC, "No space left on device")
            with mock.patch.object(backend.context.config, "_write", side_effect=full):
                job = finished(backend, move(backend, target))
            self.assertEqual(job["status"], "failed")
            self.assertIn("No space left", job["error"])
            after = assets(backend)
            self.assertEqual([(a["file_path"], a["source_status"]) for a in after],
                             [(a["file_path"], "available") for a in before])
            self.assertEqual(backend.call("GET", "/api/config").json().get("snipline_assets_dir", ""), "")
            self.assertFalse(target.exists(), "the copy went with the failed move")

    def test_a_move_cut_short_by_a_killed_backend_can_be_made_again(self):
        data = self.root / "data"
        target = self.root / "moved"
        with BackendProcess(data) as backend:
            self.assertEqual(upload(backend, self.voice, "voice.wav").status, 200)
            fill(Path(backend.call("GET", "/api/snipline/storage").json()["path"]))
            copying(backend, move(backend, target))
            backend.process.send_signal(signal.SIGKILL)
            backend.process.wait(10)
        with BackendProcess(data) as backend:
            self.assertEqual([a["source_status"] for a in assets(backend)], ["available"], "the old folder is in use")
            self.assertFalse(target.exists(), "the partial copy went at the next start")
            job = finished(backend, move(backend, target))
            self.assertEqual(job["status"], "done", job)
            (item,) = assets(backend)
            self.assertEqual((item["source_status"], Path(item["file_path"]).parent), ("available", target / "generated"))
            self.assertEqual(len(list((target / "proxies" / "filler" / "seg720-v1").iterdir())), FILLER_FILES)
            self.assertEqual(sorted(p.name for p in target.rglob(".*")), [], "the partial copy was replaced")
            self.assertFalse((data / "snipline").exists())


class FolderGateTest(unittest.TestCase):
    def test_a_move_waits_for_an_export_without_holding_the_other_writes(self):
        gate = FolderGate()
        with gate.writing():
            export_ends = gate.kept()   # the export's work folder, used until its job ends
        moved = threading.Event()

        def move():
            with gate.moving() as alone:
                if alone:
                    moved.set()
        mover = threading.Thread(target=move, daemon=True)
        mover.start()
        for _ in range(10):   # uploads, previews and fonts while the move waits
            wrote = threading.Event()

            def write():
                with gate.writing():
                    wrote.set()
            threading.Thread(target=write, daemon=True).start()
            self.assertTrue(wrote.wait(5), "a write waited for the export")
            time.sleep(0.02)
        self.assertFalse(moved.is_set(), "the move waits for the export")
        export_ends()
        mover.join(5)
        self.assertTrue(moved.is_set(), "the move had the folder once the export ended")


if __name__ == "__main__":
    unittest.main()
