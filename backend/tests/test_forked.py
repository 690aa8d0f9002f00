"""Calls run beside the caller in a forked copy: the copy's result, the caller's own call
whenever the copy does not deliver, and no copy left behind — neither when its result is never
asked for nor when the caller dies."""

import os
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support import harness  # noqa: E402,F401

from server.forked import ForkedCall  # noqa: E402
from server.pool import ParsePool  # noqa: E402

CALLER = os.getpid()


def where(value):
    return value, os.getpid()


def fails_everywhere():
    raise ValueError("bad round number 99")


def fails_in_the_copy():
    if os.getpid() != CALLER:
        raise ValueError("only the copy fails")
    return os.getpid()


def dies_in_the_copy():
    if os.getpid() != CALLER:
        os._exit(3)
    return os.getpid()


def unpicklable_result():
    return lambda: os.getpid()


def record_pid_and_wait(path):
    Path(path).write_text(str(os.getpid()))
    time.sleep(60)
    return "too late"


def fork_and_wait(path):
    """A pool job whose forked copy is still running when the job is ended."""
    with ForkedCall(record_pid_and_wait, path) as call:
        return call.result()


def gone(pid: int, within: float = 10.0) -> bool:
    """Whether the process ends (or is only a zombie) within ``within`` seconds."""
    deadline = time.monotonic() + within
    while True:
        try:
            state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
        except (FileNotFoundError, ProcessLookupError):
            return True
        if state == "Z":
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)


def pid_written(path: Path, within: float = 10.0) -> int:
    deadline = time.monotonic() + within
    while time.monotonic() < deadline:
        if path.is_file() and path.read_text():
            return int(path.read_text())
        time.sleep(0.02)
    raise AssertionError("the copy never started")


@unittest.skipUnless(hasattr(os, "fork"), "needs fork")
class ForkedCallTest(unittest.TestCase):
    def test_the_copy_makes_the_call(self):
        with ForkedCall(where, {"rounds": [1, 2]}) as call:
            value, pid = call.result()
        self.assertEqual(value, {"rounds": [1, 2]})
        self.assertNotEqual(pid, os.getpid())

    def test_the_caller_makes_the_call_when_the_copy_does_not_deliver(self):
        cases = [("the call raised in the copy", fails_in_the_copy), ("the copy died", dies_in_the_copy)]
        for name, fn in cases:
            with self.subTest(name), ForkedCall(fn) as call:
                self.assertEqual(call.result(), os.getpid())
        with ForkedCall(unpicklable_result) as call:   # a result the copy cannot send
            self.assertEqual(call.result()(), os.getpid())

    def test_an_error_is_the_callers_own(self):
        with ForkedCall(fails_everywhere) as call:
            with self.assertRaisesRegex(ValueError, "bad round number 99"):
                call.result()

    def test_without_fork_the_call_runs_when_asked_for(self):
        fork = os.fork
        del os.fork
        try:
            call = ForkedCall(where, 7)
        finally:
            os.fork = fork
        self.assertEqual(call.result(), (7, os.getpid()))

    def test_a_copy_whose_result_is_not_asked_for_is_ended(self):
        with tempfile.TemporaryDirectory() as folder:
            marker = Path(folder) / "pid"
            start = time.monotonic()
            with ForkedCall(record_pid_and_wait, str(marker)):
                pid = pid_written(marker)
            self.assertTrue(gone(pid, within=0))
            self.assertLess(time.monotonic() - start, 30)
            with self.assertRaises(ChildProcessError):   # and reaped: no zombie of ours is left
                os.waitpid(pid, os.WNOHANG)

    def test_the_copy_ends_with_its_caller(self):
        with tempfile.TemporaryDirectory() as folder:
            marker = Path(folder) / "pid"
            script = textwrap.dedent(f"""
                import os, sys, time
                sys.path.insert(0, {str(Path(__file__).resolve().parent)!r})
                from support import harness
                from test_forked import pid_written, record_pid_and_wait
                from server.forked import ForkedCall
                from pathlib import Path
                call = ForkedCall(record_pid_and_wait, {str(marker)!r})
                pid_written(Path({str(marker)!r}))
                os._exit(0)   # the caller dies without ending its copy
            """)
            subprocess.run([sys.executable, "-c", script], check=True, timeout=60)
            self.assertTrue(gone(pid_written(marker)), "the copy outlived its caller")


@unittest.skipUnless(hasattr(os, "fork"), "needs fork")
class CopiesOfParseWorkersTest(unittest.TestCase):
    def test_a_workers_copy_ends_with_the_job(self):
        """However the pool ends a job that is waiting for its copy (the job's time limit, the
        pool's shutdown at the server's stop), the copy goes with it and nothing waits for it."""
        cases = [("time limit", 3, lambda pool: None), ("shutdown", None, lambda pool: pool.shutdown())]
        for name, limit, end in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                pool = ParsePool(1)
                try:
                    marker = Path(folder) / "pid"
                    job = pool.submit(fork_and_wait, str(marker), timeout=limit)
                    copy = pid_written(marker, within=30)
                    start = time.monotonic()
                    end(pool)
                    with self.assertRaises(Exception):
                        job.result(timeout=30)
                    self.assertLess(time.monotonic() - start, 20)
                    self.assertTrue(gone(copy), "the worker's copy outlived its job")
                finally:
                    pool.shutdown()


if __name__ == "__main__":
    unittest.main()
