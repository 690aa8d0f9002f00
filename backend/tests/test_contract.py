"""What the desktop shell relies on: runtime state, the exit question, shutdown, data migration."""

import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import APP_DIR, BackendProcess, InProcessBackend, fixture_demos, kestrix_available  # noqa: E402

INSTANCE = "test-instance-7f3a"


def parse_for(seconds: float, path: str) -> int:
    """Runs in the parse pool: whole parses of one demo, one after another, for a while."""
    import kestrix
    deadline = time.monotonic() + seconds
    rows = 0
    while time.monotonic() < deadline:
        rows += len(kestrix.DemoParser(path).parse_ticks(["X", "Y", "Z"])["tick"])
    return rows


def timed(call):
    start = time.perf_counter()
    answer = call()
    return answer, time.perf_counter() - start


class RuntimeStateTest(unittest.TestCase):
    def test_stop_signals_in_a_burst_end_the_process(self):
        with BackendProcess() as backend:
            for _ in range(50):   # a second signal arriving while the first is handled
                backend.process.send_signal(signal.SIGTERM)
            self.assertEqual(backend.process.wait(18), 0)

    def test_raw_answer_holds_the_instance_id_and_closes(self):
        with BackendProcess() as backend:
            answer = backend.call("GET", "/api/app/runtime-state")
            self.assertEqual(answer.status, 200)
            self.assertIn(INSTANCE.encode(), answer.body)
            self.assertEqual(answer.headers["connection"], "close")
            exit_answer = backend.call("POST", f"/api/app/prepare-exit?instance_id={INSTANCE}")
            self.assertEqual(exit_answer.json(), {"instance_id": INSTANCE, "allowed": True, "message": ""})

    @unittest.skipUnless(kestrix_available() and fixture_demos(), "needs kestrix and the recordings")
    def test_answers_within_100_ms_while_a_parse_runs(self):
        demo = str(max(fixture_demos(), key=lambda p: p.stat().st_size))
        with InProcessBackend() as backend:
            ctx = backend.context
            ctx.pool.run(parse_for, 0.0, demo, timeout=120)   # workers started, module loaded
            with ctx.activity.running("analysis", Path(demo).name):
                future = ctx.pool.submit(parse_for, 4.0, demo)
                time.sleep(0.5)
                latencies = []
                while not future.done() and len(latencies) < 40:
                    for method, path in (("GET", "/api/app/runtime-state"),
                                         ("POST", f"/api/app/prepare-exit?instance_id={INSTANCE}")):
                        answer, seconds = timed(lambda: backend.call(method, path))
                        self.assertEqual(answer.status, 200)
                        latencies.append(seconds)
                    time.sleep(0.05)
                self.assertFalse(future.done(), "the parse ended before the measurement")
                self.assertGreater(future.result(timeout=60), 0)
            self.assertGreaterEqual(len(latencies), 10)
            self.assertLess(max(latencies), 0.100, f"latencies {sorted(latencies)[-5:]}")

    def test_prepare_exit_refuses_while_results_are_written(self):
        with InProcessBackend() as backend:
            ctx = backend.context
            entered, release = threading.Event(), threading.Event()

            def write_results():
                with ctx.activity.writing("analysis", "14090.dem"), ctx.store.transaction() as conn:
                    conn.execute("INSERT INTO meta (key, value) VALUES ('probe', 'x')")
                    entered.set()
                    release.wait(10)

            writer = threading.Thread(target=write_results)
            writer.start()
            self.assertTrue(entered.wait(10))
            try:
                for locale, word in (("zh", "正在保存"), ("en", "being saved")):
                    answer = backend.call("POST", f"/api/app/prepare-exit?instance_id={INSTANCE}",
                                          headers={"X-CS2-Quorvis-Locale": locale}).json()
                    self.assertEqual(answer["instance_id"], INSTANCE)
                    self.assertFalse(answer["allowed"])
                    self.assertIn(word, answer["message"])
                    self.assertIn("14090.dem", answer["message"])
                # Only writes block the exit; a running parse alone does not.
                with ctx.activity.running("analysis", "other.dem"):
                    self.assertIn("other.dem", json.dumps(backend.call("GET", "/api/app/runtime-state").json()))
            finally:
                release.set()
                writer.join(10)
            answer = backend.call("POST", f"/api/app/prepare-exit?instance_id={INSTANCE}").json()
            self.assertTrue(answer["allowed"])


@unittest.skipUnless(kestrix_available() and fixture_demos(), "needs kestrix and the recordings")
class ShutdownDuringIngestTest(unittest.TestCase):
    COPIES = 160

    def test_shutdown_ends_in_time_and_leaves_the_store_consistent(self):
        source = min(fixture_demos(), key=lambda p: p.stat().st_size)
        with tempfile.TemporaryDirectory(prefix="vantora-watch-") as watch, \
                tempfile.TemporaryDirectory(prefix="vantora-data-") as data:
            for i in range(self.COPIES):
                shutil.copyfile(source, Path(watch) / f"copy-{i:03d}.dem")
            with BackendProcess(Path(data)) as backend:
                backend.call("PUT", "/api/config", json_body={"demo_watch_paths": [watch]})
                self.assertEqual(backend.call("POST", "/api/demos/scan").json()["scanned"], self.COPIES)
                ids = [item["id"] for item in backend.call("GET", "/api/demos/discovered?limit=1000").json()["items"]]
                self.assertEqual(len(ids), self.COPIES)
                ingest = threading.Thread(target=lambda: self._quietly(
                    lambda: backend.call("POST", "/api/demos/batch-ingest", json_body={"demo_ids": ids}, timeout=120)))
                ingest.start()
                deadline = time.monotonic() + 60
                while time.monotonic() < deadline:
                    if backend.call("GET", "/api/demos/compact?limit=1").json()["total"] > 0:
                        break
                    time.sleep(0.05)
                busy = backend.call("GET", "/api/app/runtime-state").json()["busy"]
                self.assertIn("ingest", [b["kind"] for b in busy])
                start = time.monotonic()
                self.assertEqual(backend.call("POST", "/api/app/shutdown").status, 200)
                backend.process.wait(18)
                self.assertLess(time.monotonic() - start, 18)
                self.assertEqual(backend.process.returncode, 0)
                ingest.join(30)
            with sqlite3.connect(Path(data) / "vantora-library.sqlite3") as conn:
                library = [r[0] for r in conn.execute("SELECT path FROM demos")]
                pending = [r[0] for r in conn.execute("SELECT path FROM discovered")]
                orphans = conn.execute("SELECT COUNT(*) FROM demo_players WHERE demo_id NOT IN (SELECT id FROM demos)").fetchone()[0]
                failed = conn.execute("SELECT COUNT(*) FROM demos WHERE status = 'error'").fetchone()[0]
                rosterless = conn.execute("SELECT COUNT(*) FROM demos WHERE status = 'loaded' AND id NOT IN "
                                          "(SELECT demo_id FROM demo_players)").fetchone()[0]
            self.assertLess(len(library), self.COPIES, "the stop came after the ingest finished")
            self.assertEqual(sorted(library + pending), sorted(str(p) for p in Path(watch).resolve().glob("*.dem")))
            self.assertEqual(orphans, 0)
            self.assertEqual(failed, 0, "the stop marked good demos as failed")
            self.assertEqual(rosterless, 0)
            with BackendProcess(Path(data)) as again:   # the stopped store opens and answers
                self.assertEqual(again.call("GET", "/api/demos/compact?limit=1").json()["total"], len(library))

    @staticmethod
    def _quietly(call):
        try:
            call()
        except OSError:
            pass   # the connection dies with the server


LONG_DEMO = os.environ.get("VANTORA_LONG_DEMO", "")


def analysis_routes_present() -> bool:
    try:
        import analysis.routes  # noqa: F401
        return True
    except ImportError:
        return False


@unittest.skipUnless(kestrix_available() and Path(LONG_DEMO).is_file() and analysis_routes_present(),
                     "needs kestrix, the analysis area and the long builder demo")
class DuringAnalysisTest(unittest.TestCase):
    """Real analyses of several copies of a long demo keep the parse pool busy for seconds."""

    COPIES = 6

    def setUp(self):
        # Hard links: distinct library demos without copying 40 MB each.
        self.watch = Path(tempfile.mkdtemp(prefix="vantora-long-", dir=Path(LONG_DEMO).parent))
        for i in range(self.COPIES):
            os.link(LONG_DEMO, self.watch / f"long-{i}.dem")

    def tearDown(self):
        shutil.rmtree(self.watch, ignore_errors=True)

    def library(self, backend):
        backend.call("PUT", "/api/config", json_body={"demo_watch_paths": [str(self.watch)]})
        backend.call("POST", "/api/demos/scan")
        ids = [i["id"] for i in backend.call("GET", "/api/demos/discovered?limit=100").json()["items"]]
        ingest = backend.call("POST", "/api/demos/batch-ingest", json_body={"demo_ids": ids}).json()
        self.assertEqual(ingest["ingested"], self.COPIES, ingest)
        return backend.call("GET", "/api/demos/compact?limit=100").json()["items"]

    def start_analyses(self, backend, items, answers):
        def analyse(item):
            try:
                answers.append(backend.call("POST", f"/api/demos/{item['id']}/analyze", timeout=240, json_body={
                    "target_players": [p["player_key"] for p in item["players"]], "locale": "en",
                    "freeze_to_death_rounds": None}).status)
            except OSError:
                answers.append(None)   # the server went away (shutdown)
        threads = [threading.Thread(target=analyse, args=(item,)) for item in items]
        for thread in threads:
            thread.start()
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            busy = backend.call("GET", "/api/app/runtime-state").json()["busy"]
            if any(b["kind"] == "analysis" for b in busy):
                return threads
            time.sleep(0.02)
        self.fail("no analysis started")

    def test_runtime_state_and_prepare_exit_answer_within_100_ms(self):
        with BackendProcess() as backend:
            items = self.library(backend)
            answers = []
            threads = self.start_analyses(backend, items, answers)
            latencies, refused = [], 0
            while any(t.is_alive() for t in threads) and len(latencies) < 200:
                state, seconds = timed(lambda: backend.call("GET", "/api/app/runtime-state"))
                self.assertIn(INSTANCE.encode(), state.body)
                latencies.append(seconds)
                answer, seconds = timed(lambda: backend.call("POST", f"/api/app/prepare-exit?instance_id={INSTANCE}"))
                latencies.append(seconds)
                refused += answer.json()["allowed"] is False
                time.sleep(0.02)
            for thread in threads:
                thread.join(240)
            self.assertEqual(answers, [200] * self.COPIES)
            self.assertGreaterEqual(len(latencies), 20, "the analyses ended before the measurement")
            self.assertLess(max(latencies), 0.100, f"slowest answers {sorted(latencies)[-5:]}")

    def test_shutdown_during_analysis_ends_in_time(self):
        with tempfile.TemporaryDirectory(prefix="vantora-data-") as data:
            with BackendProcess(Path(data)) as backend:
                items = self.library(backend)
                answers = []
                threads = self.start_analyses(backend, items, answers)
                start = time.monotonic()
                self.assertEqual(backend.call("POST", "/api/app/shutdown").status, 200)
                backend.process.wait(18)
                self.assertLess(time.monotonic() - start, 18)
                self.assertEqual(backend.process.returncode, 0)
                for thread in threads:
                    thread.join(30)
                self.assertLess(answers.count(200), self.COPIES, "every analysis finished before the stop")
            with BackendProcess(Path(data)) as again:
                for item in again.call("GET", "/api/demos/compact?limit=100").json()["items"]:
                    record = again.call("GET", f"/api/demos/{item['id']}").json()
                    # A finished analysis is whole in the store; an interrupted one left nothing.
                    self.assertEqual(item["has_result"], "result" in record, item["filename"])
                    self.assertIn(item["status"], ("loaded", "done"), item["filename"])


class MigrationTest(unittest.TestCase):
    def run_migration(self, *args):
        env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        env.update(PYTHONNOUSERSITE="1", PYTHONDONTWRITEBYTECODE="1")
        return subprocess.run([sys.executable, "-I", str(APP_DIR / "desktop_data_migration.py"), *args],
                              capture_output=True, text=True, stdin=subprocess.DEVNULL, env=env, timeout=60)

    def test_exit_codes(self):
        with tempfile.TemporaryDirectory() as appdata:
            data = Path(appdata) / "CS2 Quorvis" / "data"
            done = self.run_migration("--appdata", appdata)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertTrue((data / "vantora-library.sqlite3").is_file())
            self.assertEqual(self.run_migration("--appdata", appdata).returncode, 0)   # again: nothing to do

            with sqlite3.connect(data / "vantora-library.sqlite3") as conn:
                conn.execute("PRAGMA user_version = 999")
            newer = self.run_migration("--appdata", appdata)
            self.assertEqual(newer.returncode, 3)
            self.assertTrue(newer.stderr.startswith("desktop data migration refused:"), newer.stderr)
            self.assertIn("999", newer.stderr)

            blocker = Path(appdata) / "file"
            blocker.write_text("not a folder")
            failed = self.run_migration("--data-dir", str(blocker / "data"))
            self.assertEqual(failed.returncode, 1)
            self.assertIn("Not a directory", failed.stderr)


if __name__ == "__main__":
    unittest.main()
