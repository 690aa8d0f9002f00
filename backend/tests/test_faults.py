"""Bad luck: a disk that fills during a write, a parse worker killed under an analysis."""

import os
import resource
import shutil
import signal
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import BackendProcess, InProcessBackend, kestrix_available  # noqa: E402

MATCH_DEMO = Path(os.environ.get("VANTORA_MATCH_DEMO", "/nonexistent"))
LONG_DEMO = Path(os.environ.get("VANTORA_LONG_DEMO", "/nonexistent"))
# Files the backend writes may not grow past this: the empty library fits, an uploaded demo or a
# stored analysis of the builder's match does not (as on a disk that is full).
FILE_LIMIT = 192 * 1024


def multipart(name: str, data: bytes) -> tuple[bytes, dict]:
    body = (b"--b0undary\r\nContent-Disposition: form-data; name=\"files\"; filename=\"" + name.encode()
            + b"\"\r\n\r\n" + data + b"\r\n--b0undary--\r\n")
    return body, {"Content-Type": "multipart/form-data; boundary=b0undary"}


@unittest.skipUnless(kestrix_available() and MATCH_DEMO.is_file() and LONG_DEMO.is_file(), "needs the builder demos")
class FullDiskTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="vantora-full-"))
        self.watch = self.root / "watch"
        self.watch.mkdir()
        shutil.copyfile(MATCH_DEMO, self.watch / "match.dem")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def leftovers(self, data: Path) -> list[str]:
        return sorted(str(p.relative_to(data)) for p in data.rglob("*") if p.suffix == ".part" or p.parent.name == "tmp")

    def test_failed_writes_leave_the_card_as_stored_and_no_partial_file(self):
        data = self.root / "data"
        with BackendProcess(data, limits={resource.RLIMIT_FSIZE: FILE_LIMIT}) as backend:
            # An upload that does not fit, held in memory and spooled to the data folder.
            for name, content in (("match.dem", MATCH_DEMO.read_bytes()), ("long.dem", LONG_DEMO.read_bytes()[:9 << 20])):
                with self.subTest(upload=name):
                    body, headers = multipart(name, content)
                    answer = backend.call("POST", "/api/demo/upload-multiple", body=body, headers=headers)
                    if answer.status == 200:
                        failed = answer.json()["failed"]
                        self.assertEqual([(f["filename"], f["code"]) for f in failed], [(name, "DEMO_PREPARE_FAILED")])
                        self.assertIn("too large", failed[0]["error"].lower())
                    else:
                        self.assertEqual(answer.status, 507)
                        self.assertIn("could not be stored", answer.json()["detail"])
                    self.assertEqual(self.leftovers(data), [])

            backend.call("PUT", "/api/config", json_body={"demo_watch_paths": [str(self.watch)]})
            backend.call("POST", "/api/demos/scan")
            ids = [p["id"] for p in backend.call("GET", "/api/demos/discovered").json()["items"]]
            self.assertEqual(backend.call("POST", "/api/demos/batch-ingest", json_body={"demo_ids": ids}).json()["ingested"], 1)
            card = backend.call("GET", "/api/demos/compact").json()["items"][0]
            answer = backend.call("POST", f"/api/demos/{card['id']}/analyze", json_body={}, timeout=240)
            self.assertEqual(answer.status, 507, answer)
            self.assertEqual(answer.json()["detail"]["code"], "DEMO_ANALYSIS_SAVE_FAILED")
            after = backend.call("GET", "/api/demos/compact").json()["items"][0]
            self.assertEqual((after["status"], after["has_result"]), ("loaded", False))   # not left "parsing"
            self.assertEqual(backend.call("GET", f"/api/demos/{card['id']}").json().get("result"), None)
            self.assertEqual(self.leftovers(data), [])
        # With room again, the same card is analysed and stored.
        with BackendProcess(data) as backend:
            answer = backend.call("POST", f"/api/demos/{card['id']}/analyze", json_body={}, timeout=240)
            self.assertEqual(answer.status, 200)
            self.assertEqual(backend.call("GET", "/api/demos/compact").json()["items"][0]["status"], "done")


@unittest.skipUnless(kestrix_available() and LONG_DEMO.is_file(), "needs the long builder demo")
class KilledWorkerTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="vantora-killed-", dir=LONG_DEMO.parent))
        self.demos = []
        for i in range(3):
            os.link(LONG_DEMO, self.folder / f"long-{i}.dem")
            self.demos.append(self.folder / f"long-{i}.dem")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_only_the_analysis_whose_worker_died_fails(self):
        with InProcessBackend(VANTORA_PARSE_WORKERS="3") as backend:
            from library import inspection
            pool = backend.context.pool
            # The backend's own warm-up jobs at start must be over first, or one of them could sit
            # on a held worker in place of an analysis.
            for thread in threading.enumerate():
                if thread.name == "library-start":
                    thread.join(120)
            for future in [pool.submit(inspection.warm_up) for _ in range(6)]:
                future.result(timeout=60)
            answers = {}

            def analyse(demo):
                answers[demo.name] = backend.call("POST", f"/api/demo/parse-multi?filename={demo.name}&path={demo}",
                                                  json_body={}, timeout=240)

            # The workers are held still while the three analyses reach them, so none can
            # finish before one of them is killed (an analysis takes well under a second). The
            # activity opens before its parse is handed over: the kill waits until each of the
            # three workers has an analysis in hand.
            workers = pool.worker_pids()
            self.assertEqual(len(workers), 3)
            for pid in workers:
                os.kill(pid, signal.SIGSTOP)
            victim = None
            try:
                threads = [threading.Thread(target=analyse, args=(demo,)) for demo in self.demos]
                for thread in threads:
                    thread.start()
                deadline = time.monotonic() + 60
                while time.monotonic() < deadline:
                    analysing = sorted(pid for pid, job in pool.running().items() if job == "analyse_demo")
                    if len(analysing) == 3:
                        break
                    time.sleep(0.001)
                self.assertEqual(analysing, sorted(workers), pool.running())
                victim = workers[1]
                os.kill(victim, signal.SIGKILL)
                self.assertEqual(answers, {}, "an analysis ended before the worker was killed")
            finally:
                for pid in workers:
                    if pid != victim:
                        os.kill(pid, signal.SIGCONT)
            for thread in threads:
                thread.join(240)
            statuses = sorted(a.status for a in answers.values())
            self.assertEqual(statuses, [200, 200, 503])
            lost = next(name for name, a in answers.items() if a.status == 503)
            self.assertEqual(answers[lost].json()["detail"]["code"], "DEMO_ANALYSIS_FAILED")
            self.assertNotIn(victim, pool.worker_pids())
            # Not a verdict on the demo: asked again, it is analysed.
            again = backend.call("POST", f"/api/demo/parse-multi?filename={lost}&path={self.folder / lost}",
                                 json_body={}, timeout=240)
            self.assertEqual(again.status, 200)


if __name__ == "__main__":
    unittest.main()
