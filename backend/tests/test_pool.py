"""The parse pool: results, exceptions across the process boundary, time-outs and dead workers."""

import os
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support import harness  # noqa: E402,F401

from server.pool import ParsePool, PoolStopped, PoolTimeout, WorkerError  # noqa: E402


class Unpicklable(Exception):
    def __reduce__(self):
        raise TypeError("cannot pickle this")


def echo(value, *, times=1):
    return [value] * times, os.getpid()


def fail_plainly():
    raise ValueError("bad round number 99")


def fail_unpicklably():
    raise Unpicklable("ClassMapperNotFoundFirstPass")


def sleep_for(seconds):
    time.sleep(seconds)
    return seconds


def die():
    os._exit(3)


class ParsePoolTest(unittest.TestCase):
    def setUp(self):
        self.pool = ParsePool(2)

    def tearDown(self):
        self.pool.shutdown()

    def test_results_and_exceptions(self):
        value, pid = self.pool.run(echo, "x", times=3, timeout=60)
        self.assertEqual(value, ["x", "x", "x"])
        self.assertNotEqual(pid, os.getpid())
        with self.assertRaises(ValueError) as caught:
            self.pool.run(fail_plainly, timeout=60)
        self.assertIn("99", str(caught.exception))
        with self.assertRaises(WorkerError) as caught:
            self.pool.run(fail_unpicklably, timeout=60)
        self.assertEqual(str(caught.exception), "ClassMapperNotFoundFirstPass")
        self.assertEqual(caught.exception.kind, "Unpicklable")

    def test_time_out_and_dead_worker_leave_a_working_pool(self):
        start = time.monotonic()
        with self.assertRaises(PoolTimeout):
            self.pool.run(sleep_for, 60, timeout=0.5)
        self.assertLess(time.monotonic() - start, 30)
        self.assertEqual(self.pool.run(echo, 1, timeout=60)[0], [1])
        with self.assertRaises(PoolStopped):
            self.pool.run(die, timeout=60)
        self.assertEqual(self.pool.run(echo, 2, timeout=60)[0], [2])
        future = self.pool.submit(die)
        with self.assertRaises(Exception):
            future.result(timeout=60)
        self.assertEqual(self.pool.submit(echo, 3).result(timeout=60)[0], [3])

    def test_shutdown_stops_running_work(self):
        future = self.pool.submit(sleep_for, 60)
        time.sleep(0.5)
        start = time.monotonic()
        self.pool.shutdown()
        with self.assertRaises(Exception):
            future.result(timeout=30)
        self.assertLess(time.monotonic() - start, 15)
        with self.assertRaises(PoolStopped):
            self.pool.run(echo, 1, timeout=5)


if __name__ == "__main__":
    unittest.main()
