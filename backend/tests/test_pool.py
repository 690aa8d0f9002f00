"""The parse pool: results, exceptions across the process boundary, time-outs and dead workers."""

import os
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support import harness  # noqa: E402,F401

from server.pool import WORKER_NICENESS, ParsePool, PoolStopped, PoolTimeout, WorkerDied, WorkerError  # noqa: E402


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


def die_after(seconds):
    time.sleep(seconds)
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
        with self.assertRaises(WorkerDied):
            self.pool.run(die, timeout=60)
        self.assertEqual(self.pool.run(echo, 2, timeout=60)[0], [2])
        with self.assertRaises(WorkerDied):
            self.pool.submit(die).result(timeout=60)
        self.assertEqual(self.pool.submit(echo, 3).result(timeout=60)[0], [3])

    def test_a_lost_worker_fails_only_its_own_job(self):
        """One job's worker dies, another's runs out of time: the jobs beside them finish on
        their own workers, which stay the same processes."""
        pool = ParsePool(4)
        try:
            pool.run(echo, 0, timeout=60)
            calm = [pool.submit(sleep_and_report, 2.0), pool.submit(sleep_and_report, 2.0)]
            doomed, slow = pool.submit(die_after, 0.5), pool.submit(sleep_for, 60, timeout=1.0)
            with self.assertRaises(WorkerDied):
                doomed.result(timeout=60)
            with self.assertRaises(PoolTimeout):
                slow.result(timeout=60)
            survivors = {future.result(timeout=60) for future in calm}
            self.assertEqual(len(survivors), 2)
            self.assertTrue(survivors <= set(pool.worker_pids()))
        finally:
            pool.shutdown()

    def test_stalled_workers_are_replaced_after_their_time_limit(self):
        pool = ParsePool(2)
        try:
            stalled = {f.result(timeout=60) for f in [pool.submit(sleep_and_report, 0.3) for _ in range(4)]}
            self.assertEqual(len(stalled), 2)
            for pid in stalled:
                os.kill(pid, signal.SIGSTOP)
            jobs = [pool.submit(echo, i, timeout=1.0) for i in range(2)]
            for job in jobs:
                with self.assertRaises(PoolTimeout):
                    job.result(timeout=60)
            for pid in stalled:
                self.assertFalse(_alive(pid))   # stopped processes are ended, not left behind
            self.assertEqual(pool.run(echo, 7, timeout=60)[0], [7])
        finally:
            pool.shutdown()

    def test_the_time_limit_counts_from_the_start_of_the_job(self):
        pool = ParsePool(1)
        try:
            busy = pool.submit(sleep_for, 1.5, timeout=10)
            waiting = pool.submit(echo, "queued", timeout=1.0)   # waits 1.5 s, runs in no time
            self.assertEqual(waiting.result(timeout=60)[0], ["queued"])
            self.assertEqual(busy.result(timeout=60), 1.5)
        finally:
            pool.shutdown()

    def test_running_names_the_job_of_each_busy_worker(self):
        self.assertEqual(self.pool.running(), {})
        with tempfile.TemporaryDirectory() as folder:
            go = Path(folder) / "go"
            held, short = self.pool.submit(wait_for_file, str(go)), self.pool.submit(echo, 1)
            self.assertEqual(short.result(timeout=60)[0], [1])
            deadline = time.monotonic() + 60
            while not self.pool.running() and time.monotonic() < deadline:
                time.sleep(0.01)
            running = self.pool.running()
            self.assertEqual(list(running.values()), ["wait_for_file"])
            go.touch()
            self.assertEqual(list(running), [held.result(timeout=60)])   # the pid of the worker that ran it
        self.assertEqual(self.pool.running(), {})

    def test_workers_run_below_the_servers_priority(self):
        """A parse fills every core; the server's threads must still get one at once."""
        own = os.nice(0)
        self.assertEqual(self.pool.run(os.nice, 0, timeout=60), min(19, own + WORKER_NICENESS))
        self.assertEqual(os.nice(0), own)   # the server itself keeps its priority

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


class KilledOwnerTest(unittest.TestCase):
    def test_workers_end_when_their_server_is_killed(self):
        # A process standing in for the server starts the pool's workers, prints their ids and
        # waits; once it is killed outright, none of its workers may stay behind.
        owner_script = textwrap.dedent("""
            import os, sys, time
            sys.path[:0] = sys.argv[1:]
            from server.pool import ParsePool
            import test_pool
            pool = ParsePool(2)
            ids = {pool.run(test_pool.sleep_and_report, 0.3, timeout=60) for _ in range(6)}
            print(" ".join(map(str, sorted(ids))), flush=True)
            time.sleep(120)
        """)
        here = Path(__file__).resolve().parent
        # The owner gets a session of its own, so that whatever it leaves behind can be found
        # and ended afterwards, and none of the test's own output streams, which a process left
        # behind would hold open.
        owner = subprocess.Popen([sys.executable, "-c", owner_script, str(here), *sys.path],
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                 start_new_session=True)
        try:
            line = owner.stdout.readline()
            workers = [int(word) for word in line.split()]
            self.assertTrue(workers, "the owner reported no workers")
            self.assertTrue(all(_alive(pid) for pid in workers))
            owner.send_signal(signal.SIGKILL)
            owner.wait(30)
            deadline = time.monotonic() + 20
            while any(_alive(pid) for pid in workers) and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertEqual([pid for pid in workers if _alive(pid)], [])
        finally:
            try:
                os.killpg(owner.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            owner.wait(30)
            owner.stdout.close()


def wait_for_file(path):
    while not os.path.exists(path):
        time.sleep(0.01)
    return os.getpid()


def sleep_and_report(seconds):
    time.sleep(seconds)
    return os.getpid()


def _alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


if __name__ == "__main__":
    unittest.main()
