"""Files written whole or not at all: links planted beside a target are never followed, a write
that fails leaves nothing, a file that must not be replaced is kept."""

import errno
import json
import os
import shutil
import stat
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import InProcessBackend  # noqa: E402

from server.atomic_files import AtomicFile, leftovers, write_atomic  # noqa: E402


class AtomicFileTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="atomic-"))
        self.target = self.folder / "state.json"

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_a_failed_write_keeps_the_old_file_and_leaves_nothing(self):
        write_atomic(self.target, b"old")
        with self.assertRaises(OSError):
            with AtomicFile(self.target) as out:
                out.write(b"half of the new")
                raise OSError(errno.ENOSPC, "No space left on device")
        self.assertEqual(self.target.read_bytes(), b"old")
        self.assertEqual(sorted(os.listdir(self.folder)), ["state.json"])

    def test_modes_replacing_and_keeping(self):
        write_atomic(self.target, b"one")
        self.assertEqual(stat.S_IMODE(self.target.stat().st_mode), 0o600)
        write_atomic(self.target, b"two")
        self.assertEqual(self.target.read_bytes(), b"two")
        with self.assertRaises(FileExistsError):
            write_atomic(self.target, b"three", replace=False)
        self.assertEqual(self.target.read_bytes(), b"two")
        dangling = self.folder / "dangling"
        dangling.symlink_to(self.folder / "nowhere")
        with self.assertRaises(FileExistsError):
            write_atomic(dangling, b"x", replace=False)
        self.assertFalse((self.folder / "nowhere").exists(), "the link was not followed")
        self.assertEqual(sorted(os.listdir(self.folder)), ["dangling", "state.json"])

    def test_what_a_killed_writer_left_is_found_by_its_tag(self):
        left = AtomicFile(self.folder / "out [1].mp4", tag="job7")   # never committed
        other = AtomicFile(self.folder / "out [1].mp4", tag="job8")
        self.assertEqual(leftovers(self.folder / "out [1].mp4", tag="job7"), [left.path])
        other.discard()
        left.discard()
        self.assertEqual(os.listdir(self.folder), [])


class PlantedLinkTest(unittest.TestCase):
    """A project file saved into a folder where someone planted links under the names the save
    could use: the files they point at stay as they were."""

    def test_project_file_export_never_writes_through_a_link(self):
        root = Path(tempfile.mkdtemp(prefix="planted-"))
        try:
            victim = root / "victim.txt"
            victim.write_text("keep me")
            cases = {   # link name → where it points
                "Cup.snipline.part": victim,
                "Cup.snipline": root / "absent.txt",
            }
            with InProcessBackend(root / "data") as backend:
                project = backend.call("POST", "/api/snipline/projects", json_body={"name": "Cup"}).json()
                for name, points_to in cases.items():
                    with self.subTest(link=name):
                        folder = root / name.replace(".", "-")
                        folder.mkdir()
                        (folder / name).symlink_to(points_to)
                        answer = backend.call("POST", f"/api/snipline/projects/{project['id']}/project-file/export",
                                              json_body={"destination": str(folder)})
                        self.assertEqual(answer.status, 200, answer)
                        saved = Path(answer.json()["saved_path"])
                        self.assertFalse(saved.is_symlink())
                        self.assertEqual(json.loads(saved.read_text())["name"], "Cup")
                        self.assertTrue((folder / name).is_symlink(), "the planted link is left alone")
                        self.assertEqual(victim.read_text(), "keep me")
                        self.assertFalse((root / "absent.txt").exists())
        finally:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
