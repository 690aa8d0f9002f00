"""The media process layer's stop: no child outlives it and the ledger is gone once it returns; and
the groups a killed backend left are ended at the next start only while they are still its own."""

import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path
from unittest import mock

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support import harness  # noqa: E402,F401

from media import processes  # noqa: E402
from media.processes import MediaProcesses, MediaStopped  # noqa: E402


def _alive(pid: int) -> bool:
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


class StopWhileStartingTest(unittest.TestCase):
    def test_a_child_started_during_the_stop_is_ended_before_the_stop_returns(self):
        """The launcher has started the child but its caller has not noted it yet when the stop
        comes: the stop waits for it, ends it, and leaves no ledger to be written later (a data
        folder removed right after the stop must not see new files)."""
        launched, release = threading.Event(), threading.Event()
        pids = []

        class HeldFuture(concurrent.futures.Future):
            def result(self, timeout=None):
                child = super().result(timeout)
                pids.append(child.pid)
                launched.set()
                release.wait(10)
                return child

        with tempfile.TemporaryDirectory() as folder:
            ledger = Path(folder) / "media-processes.json"
            media = MediaProcesses(ledger=ledger)
            outcome = []

            def start():
                try:
                    outcome.append(media.spawn(["sleep", "30"]))
                except MediaStopped as stopped:
                    outcome.append(stopped)

            with mock.patch.object(processes, "Future", HeldFuture):
                starter = threading.Thread(target=start)
                starter.start()
                self.assertTrue(launched.wait(10))
                stopper = threading.Thread(target=media.stop_all)
                stopper.start()
                stopper.join(0.3)
                self.assertTrue(stopper.is_alive(), "the stop returned while a child was being started")
                release.set()
                stopper.join(10)
                self.assertFalse(stopper.is_alive())
                self.assertFalse(_alive(pids[0]), "the child outlived the stop")
                self.assertFalse(ledger.exists())
                self.assertEqual(sorted(os.listdir(folder)), [])
                starter.join(10)
            self.assertIsInstance(outcome[0], MediaStopped)
            self.assertFalse(ledger.exists())
            with self.assertRaises(MediaStopped):
                media.spawn(["sleep", "30"])



class MemoryLimitTest(unittest.TestCase):
    def test_a_child_holding_more_than_its_limit_is_ended_as_a_failed_run(self):
        media = MediaProcesses()
        try:
            hog = "import time; data = b'x' * (256 << 20); time.sleep(60)"
            run = media.run([sys.executable, "-c", hog], timeout=30, memory_limit=64 << 20)
            self.assertNotEqual(run.returncode, 0)
            self.assertIn("took more than 64 MB of memory", run.stderr_tail(1))
            within = media.run([sys.executable, "-c", "data = b'x' * (16 << 20)"], timeout=30, memory_limit=256 << 20)
            self.assertEqual((within.returncode, within.stderr), (0, b""))
        finally:
            media.stop_all()


class LeftoverGroupsTest(unittest.TestCase):
    def test_a_noted_group_is_ended_only_when_its_process_is_the_one_noted(self):
        with tempfile.TemporaryDirectory() as folder:
            tool = Path(folder) / "ffmpeg"   # a process that looks like one of ours
            tool.symlink_to("/bin/sleep")
            ledger = Path(folder) / "media-processes.json"
            cases = [   # what the ledger says of the process's start → whether it is ended
                ("the same start", lambda pid: {"started": {str(pid): processes.process_start(pid)}}, True),
                ("another start: its number was reused", lambda pid: {"started": {str(pid): "other-boot:1"}}, False),
                ("no start noted", lambda pid: {}, False),
            ]
            for name, noted, ended in cases:
                with self.subTest(name):
                    child = subprocess.Popen([str(tool), "30"], process_group=0)
                    try:
                        ledger.write_text(json.dumps({"backend_pid": 1, "groups": [child.pid], **noted(child.pid)}))
                        MediaProcesses(ledger=ledger)
                        try:
                            child.wait(0.5)
                        except subprocess.TimeoutExpired:
                            pass
                        self.assertEqual(child.poll() is not None, ended)
                        self.assertFalse(ledger.exists())
                    finally:
                        child.kill()
                        child.wait()


if __name__ == "__main__":
    unittest.main()
