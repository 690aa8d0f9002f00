"""kestrix in forked processes: after the parent has parsed (so its worker pool exists), a child
made by os.fork() or by a fork-context process pool parses every demo as the parent does, also
when the fork comes while another thread of the parent is inside the module. Every wait on a
child is bounded: a child that hangs fails the test and is killed."""

import concurrent.futures
import hashlib
import multiprocessing
import os
import pickle
import select
import shutil
import signal
import tempfile
import threading
import time
import traceback
import unittest
import warnings

import kestrix

from test_recordings import demo_paths
from test_replay import delta, journal_record, snapshot

DemoParser = kestrix.DemoParser
BUILT_DEMOS = [("events", os.environ.get("KESTRIX_EVENTS_DEMO", "")),
               ("utility", os.environ.get("KESTRIX_UTILITY_DEMO", ""))]
# A child that has not answered by then is taken as hung (a parse here takes milliseconds).
CHILD_SECONDS = 60
# Per-tick columns of both row channels: the usercmd_ prop runs in the whole-file channel beside
# the segmented one, the two as one join on the pool.
TICK_PROPS = ["X", "Y", "Z", "health", "is_alive", "yaw", "active_weapon_name", "balance", "usercmd_forward_move"]


def demos():
    """(name, path) of the recordings and the built demos that exist; the built events match has
    a full packet every 40 ticks, so its parse runs ten segments on the pool."""
    found = demo_paths() + [(name, path) for name, path in BUILT_DEMOS if path and os.path.exists(path)]
    return sorted(found)


def fingerprint(value):
    """A digest of a result's exact text (NaN compares equal to itself here, unlike in ==)."""
    return hashlib.sha256(repr(value).encode()).hexdigest()


def parse_results(parser):
    """What a child must give as its parent did: the events, the per-tick columns and the
    updated fields of one demo, each with its row count."""
    events = parser.parse_events(["all"])
    ticks = parser.parse_ticks(TICK_PROPS)
    return {
        "events": (sum(max(map(len, columns.values()), default=0) for _, columns in events), fingerprint(events)),
        "ticks": (len(ticks["tick"]), fingerprint(ticks)),
        "fields": fingerprint(parser.list_updated_fields()),
    }


def parse_demo(path):
    return parse_results(DemoParser(path))


def reap(pid, deadline, limit):
    """The child's exit code; a child still running at `deadline` is killed and fails."""
    while True:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done == pid:
            return os.waitstatus_to_exitcode(status)
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            raise AssertionError(f"forked child {pid} did not end within {limit} s")
        time.sleep(0.01)


def in_forked_child(work, limit=CHILD_SECONDS):
    """Runs work() in a child made by os.fork() and returns its result. An exception in the
    child fails with the child's traceback; a child that gives no answer within `limit`
    seconds is killed."""
    read_end, write_end = os.pipe()
    with warnings.catch_warnings():
        # The warning is about forking a process that runs other threads: the case under test.
        warnings.simplefilter("ignore", DeprecationWarning)
        pid = os.fork()
    if pid == 0:
        try:
            os.close(read_end)
            try:
                answer = ("ok", work())
            except BaseException:
                answer = ("error", traceback.format_exc())
            with os.fdopen(write_end, "wb") as out:
                out.write(pickle.dumps(answer))
        finally:
            os._exit(0)
    os.close(write_end)
    deadline = time.monotonic() + limit
    chunks = []
    try:
        with os.fdopen(read_end, "rb", buffering=0) as source:
            while True:
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([source], [], [], left)[0]:
                    break
                chunk = source.read(1 << 16)
                if not chunk:
                    break
                chunks.append(chunk)
    finally:
        code = reap(pid, deadline, limit)
    if code != 0 or not chunks:
        raise AssertionError(f"forked child {pid} gave no answer (exit code {code})")
    status, value = pickle.loads(b"".join(chunks))
    if status == "error":
        raise AssertionError("forked child failed:\n" + value)
    return value


class ForkedChildrenParse(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.demos = demos()
        # The parent parses first: its pool and workers exist at every fork below.
        cls.parsers = {name: DemoParser(path) for name, path in cls.demos}
        cls.expected = {name: parse_results(parser) for name, parser in cls.parsers.items()}

    def setUp(self):
        if not self.demos:
            self.skipTest("no demo present")

    def test_parent_results_hold_rows(self):
        # Guards the comparisons below against equal empty results.
        self.assertIn("events", self.expected, "the built events match is absent")
        for name, result in self.expected.items():
            with self.subTest(demo=name):
                self.assertGreater(result["ticks"][0], 0)
        self.assertGreater(self.expected["events"]["events"][0], 0)

    def test_os_fork_child_parses_as_parent(self):
        def child():
            # Objects made in the child and the parent's objects (their mappings are inherited).
            return ({name: parse_demo(path) for name, path in self.demos},
                    {name: parse_results(parser) for name, parser in self.parsers.items()})

        fresh, inherited = in_forked_child(child)
        self.assertEqual(fresh, self.expected)
        self.assertEqual(inherited, self.expected)

    def test_child_of_a_child_parses_as_parent(self):
        # The child parses, so it has a pool of its own when it forks again.
        def child():
            first = {name: parse_demo(path) for name, path in self.demos}
            # The grandchild's time runs out first, so a hung one is killed by its own parent.
            second = in_forked_child(lambda: {name: parse_demo(path) for name, path in self.demos},
                                     CHILD_SECONDS / 2)
            return first, second

        first, second = in_forked_child(child)
        self.assertEqual(first, self.expected)
        self.assertEqual(second, self.expected)

    def test_fork_context_process_pool_parses_as_parent(self):
        names = [name for name, _ in self.demos]
        paths = [path for _, path in self.demos]
        executor = concurrent.futures.ProcessPoolExecutor(2, mp_context=multiprocessing.get_context("fork"))
        try:
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", DeprecationWarning)
                futures = [executor.submit(parse_demo, path) for path in paths * 2]
            deadline = time.monotonic() + CHILD_SECONDS
            got = [future.result(timeout=max(0.0, deadline - time.monotonic())) for future in futures]
        except BaseException as error:
            # A hung worker would keep the executor from shutting down: end the workers first.
            for process in multiprocessing.active_children():
                process.kill()
            executor.shutdown(wait=False, cancel_futures=True)
            if isinstance(error, concurrent.futures.TimeoutError):
                self.fail(f"the pool's forked workers gave no answer within {CHILD_SECONDS} s")
            raise
        executor.shutdown(wait=True)
        self.assertEqual(dict(zip(names * 2, got)), self.expected)
        self.assertEqual(got[:len(names)], got[len(names):])


class ForkWhileAThreadIsInTheModule(unittest.TestCase):
    """Forks while another thread of the parent parses, decodes a smoke journal or streams a
    replay round (the last two run without the interpreter lock, so the fork lands in their
    native work); every child parses, decodes and streams as the parent does."""

    FORKS = 12

    def setUp(self):
        path = dict(BUILT_DEMOS)["events"]
        if not path or not os.path.exists(path):
            self.skipTest("built events match absent")
        self.folder = tempfile.mkdtemp(prefix="kestrix-fork-")
        self.demo = path
        self.parser = DemoParser(path)
        self.replay = os.path.join(self.folder, "replay.parquet")
        ticks = list(range(0, 400))
        self.parser.write_replay_parquet(self.replay, ["X", "Y", "Z", "health", "yaw"], ticks, [1] * len(ticks))
        self.sample_ticks = ticks
        records = [journal_record(0, snapshot(0, [(16, 16, 16)]))]
        records += [journal_record(i, delta(1, [(i % 512, i % 2)])) for i in range(1, 400)]
        self.journal = b"".join(records)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def module_work(self):
        return {
            "parse": parse_results(DemoParser(self.demo)),
            "smoke": fingerprint(DemoParser.decode_smoke_voxel_journal(self.journal, len(self.journal), [0, 0, 0])),
            "stream": fingerprint(DemoParser.read_replay_parquet_round_binary(self.replay, 0, self.sample_ticks, "{}")),
        }

    def test_children_forked_during_module_calls_work(self):
        expected = self.module_work()
        stop = threading.Event()
        calls = [0]
        failures = []

        def busy():
            try:
                while not stop.is_set():
                    self.parser.parse_events(["all"])
                    DemoParser.decode_smoke_voxel_journal(self.journal, len(self.journal), [0, 0, 0])
                    DemoParser.read_replay_parquet_round_binary(self.replay, 0, self.sample_ticks, "{}")
                    calls[0] += 1
            except BaseException as error:  # reported by the test thread
                failures.append(error)

        thread = threading.Thread(target=busy)
        thread.start()
        answers = []
        try:
            while calls[0] == 0 and thread.is_alive():
                time.sleep(0.001)
            for _ in range(self.FORKS):
                answers.append(in_forked_child(self.module_work))
                time.sleep(0.003)  # lets the other thread move on to another call before the next fork
        finally:
            stop.set()
            thread.join(CHILD_SECONDS)
        self.assertFalse(thread.is_alive())
        self.assertEqual(failures, [])
        self.assertGreater(calls[0], 0)
        self.assertEqual(len(answers), self.FORKS)
        for i, answer in enumerate(answers):
            self.assertEqual(answer, expected, f"fork {i}")


if __name__ == "__main__":
    unittest.main()
