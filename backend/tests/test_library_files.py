"""The library and the files on disk: links and deletions, files that go and come back, files
that are no demo, scans that overlap or meet a stalled pool, uploads."""

import os
import shutil
import signal
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import InProcessBackend, builder_demos, fixture_demos, kestrix_available  # noqa: E402


def multipart(files: list[tuple[str, bytes]]) -> tuple[bytes, dict]:
    body = b""
    for name, data in files:
        body += (b"--b0undary\r\nContent-Disposition: form-data; name=\"files\"; filename=\"" + name.encode()
                 + b"\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + b"\r\n")
    body += (b"--b0undary\r\nContent-Disposition: form-data; name=\"source_paths_json\"\r\n\r\n[]\r\n"
             b"--b0undary--\r\n")
    return body, {"Content-Type": "multipart/form-data; boundary=b0undary"}


def at_once(n: int, call) -> list:
    """The answers of ``n`` calls made at the same time."""
    answers = []
    threads = [threading.Thread(target=lambda: answers.append(call())) for _ in range(n)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(300)
    return answers


@unittest.skipUnless(kestrix_available() and builder_demos(), "needs kestrix and a builder demo")
class LibraryFilesBase(unittest.TestCase):
    env: dict = {}

    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="vantora-files-"))
        self.watch = self.root / "watch"
        self.watch.mkdir()
        self.demo = builder_demos()[-1]
        self.data = self.root / "data"
        self.backend = InProcessBackend(self.data, **self.env).__enter__()
        self.call("PUT", "/api/config", json_body={"demo_watch_paths": [str(self.watch)]})

    def tearDown(self):
        self.backend.__exit__(None, None, None)
        shutil.rmtree(self.root, ignore_errors=True)

    def call(self, method, path, status=200, **kwargs):
        answer = self.backend.call(method, path, **kwargs)
        self.assertEqual(answer.status, status, answer)
        return answer.json()

    def scan_and_ingest(self) -> dict:
        self.call("POST", "/api/demos/scan")
        pending = self.call("GET", "/api/demos/discovered?limit=100")["items"]
        self.call("POST", "/api/demos/batch-ingest", json_body={"demo_ids": [p["id"] for p in pending]})
        return self.cards()

    def cards(self) -> dict:
        return {c["filename"]: c for c in self.call("GET", "/api/demos/compact?limit=100")["items"]}


class LinksAndDeletionTest(LibraryFilesBase):
    def test_delete_file_removes_only_regular_files_of_the_library(self):
        elsewhere = self.root / "elsewhere"
        elsewhere.mkdir()
        important = elsewhere / "important.dem"
        shutil.copyfile(self.demo, important)
        (self.watch / "link.dem").symlink_to(important)
        shutil.copyfile(self.demo, self.watch / "own.dem")
        cards = self.scan_and_ingest()
        self.assertEqual(cards["link.dem"]["path"], str(self.watch / "link.dem"))   # where it was found
        self.assertEqual(cards["link.dem"]["status"], "loaded")

        refused = self.backend.call("POST", f"/api/demos/{cards['link.dem']['id']}/delete-file")
        self.assertEqual(refused.status, 409)
        self.assertEqual(refused.json()["detail"]["code"], "DEMO_FILE_NOT_REGULAR")
        self.assertEqual(refused.json()["detail"]["params"], {"path": str(self.watch / "link.dem")})
        self.assertEqual(important.read_bytes(), self.demo.read_bytes())
        self.assertTrue((self.watch / "link.dem").is_symlink())
        self.assertIn("link.dem", self.cards())   # a refusal changes nothing

        # A card whose folder is no longer watched: its file is not the library's to delete.
        self.call("PUT", "/api/config", json_body={"demo_watch_paths": []})
        outside = self.backend.call("POST", f"/api/demos/{cards['own.dem']['id']}/delete-file")
        self.assertEqual((outside.status, outside.json()["detail"]["code"]), (409, "DEMO_FILE_OUTSIDE_LIBRARY"))
        self.assertTrue((self.watch / "own.dem").is_file())
        self.call("PUT", "/api/config", json_body={"demo_watch_paths": [str(self.watch)]})
        self.assertTrue(self.call("POST", f"/api/demos/{cards['own.dem']['id']}/delete-file")["file_removed"])
        self.assertFalse((self.watch / "own.dem").exists())
        self.assertEqual(sorted(self.cards()), ["link.dem"])


class MissingFilesTest(LibraryFilesBase):
    def test_a_scan_marks_a_gone_file_and_its_analysis_stays_readable(self):
        for name in ("analysed.dem", "plain.dem"):
            shutil.copyfile(self.demo, self.watch / name)
        (self.watch / "notes.dem").write_text("not a demo")
        cards = self.scan_and_ingest()
        analysed, plain = cards["analysed.dem"]["id"], cards["plain.dem"]["id"]
        self.call("POST", f"/api/demos/{analysed}/analyze", json_body={"target_players": []})
        kept = {name: (self.watch / name).read_bytes() for name in ("analysed.dem", "plain.dem", "notes.dem")}
        stat = {name: os.stat(self.watch / name) for name in kept}
        for name in kept:
            (self.watch / name).unlink()

        self.call("POST", "/api/demos/scan")
        cards = self.cards()
        for name in kept:
            with self.subTest(name=name):
                self.assertEqual((cards[name]["status"], cards[name]["error_msg"]), ("error", "DEMO_FILE_NOT_FOUND"))
                self.assertEqual(cards[name]["error_params"], {"path": str(self.watch / name)})
        record = self.call("GET", f"/api/demos/{analysed}")
        self.assertTrue(record["result"]["analysis_workspace"]["rounds"])
        summary = self.call("POST", "/api/demos/batch-summary", json_body={"ids": [analysed, plain], "summary_only": True})
        self.assertEqual([i["id"] for i in summary["items"]], [analysed])   # opens from what is stored
        self.assertEqual(summary["failed"], [{"id": plain, "filename": "plain.dem", "code": "DEMO_FILE_NOT_FOUND",
                                              "params": {"path": str(self.watch / "plain.dem")}}])
        again = self.backend.call("POST", f"/api/demos/{plain}/analyze", json_body={})
        self.assertEqual(again.json()["detail"]["params"], {"path": str(self.watch / "plain.dem")})

        for name, data in kept.items():   # back as they were
            (self.watch / name).write_bytes(data)
            os.utime(self.watch / name, ns=(stat[name].st_atime_ns, stat[name].st_mtime_ns))
        self.call("POST", "/api/demos/scan")
        cards = self.cards()
        self.assertEqual((cards["analysed.dem"]["status"], cards["plain.dem"]["status"]), ("done", "loaded"))
        self.assertEqual(cards["plain.dem"]["error_params"], {})
        self.assertEqual(cards["notes.dem"]["error_params"], {"reason": "not_a_demo"})   # read again, not "loaded"


class RenamesAndCopiesTest(LibraryFilesBase):
    def test_a_card_follows_its_file_and_a_copy_is_shown_as_one(self):
        shutil.copyfile(self.demo, self.watch / "match.dem")
        (card,) = self.scan_and_ingest().values()
        self.call("POST", f"/api/demos/{card['id']}/analyze", json_body={"target_players": []})
        with self.backend.context.store.transaction() as conn:   # as an earlier version made it: known by its analysis
            conn.execute("UPDATE demos SET content_fingerprint = NULL")
        (self.watch / "sub").mkdir()
        outside = self.root / "elsewhere.dem"
        old = self.watch / "match.dem"
        steps = [("renamed", self.watch / "final.dem", True), ("moved into a subfolder", self.watch / "sub" / "final.dem", True),
                 ("moved out of the watched folder", outside, False), ("moved back under another name", self.watch / "back.dem", True)]
        for step, new, watched in steps:
            with self.subTest(step):
                os.rename(old, new)
                old = new
                self.assertEqual(self.call("POST", "/api/demos/scan")["discovered_count"], 0)
                self.assertEqual(self.call("GET", "/api/demos/discovered")["total"], 0)
                (moved,) = self.cards().values()
                self.assertEqual(moved["id"], card["id"])
                if not watched:
                    self.assertEqual((moved["status"], moved["error_msg"]), ("error", "DEMO_FILE_NOT_FOUND"))
                    continue
                self.assertEqual((moved["filename"], moved["path"], moved["status"], moved["copy_of"]),
                                 (new.name, str(new), "done", None))
                self.assertTrue(self.call("GET", f"/api/demos/{card['id']}")["result"]["analysis_workspace"]["rounds"])
                again = self.call("POST", f"/api/demos/{card['id']}/analyze", json_body={"target_players": []})
                self.assertTrue(again["cached"])   # its analysis went with it

        # A copy and a link of the file: cards of their own, each shown as a copy of the first.
        shutil.copyfile(old, self.watch / "copy.dem")
        (self.watch / "link.dem").symlink_to(old)
        cards = self.scan_and_ingest()
        first = {"id": card["id"], "filename": old.name, "path": str(old)}
        self.assertEqual({name: c["copy_of"] for name, c in cards.items()},
                         {old.name: None, "copy.dem": first, "link.dem": first})
        self.assertEqual(self.call("GET", f"/api/demos/{cards['copy.dem']['id']}")["copy_of"], first)


class NotADemoTest(LibraryFilesBase):
    FILES = [
        # (name, content, reason)
        ("notes.dem", b"these are my notes, not a recording\n" * 20, "not_a_demo"),
        ("empty.dem", b"", "empty_file"),
        ("noise.dem", bytes((i * 7919 + 13) % 251 for i in range(5000)), "not_a_demo"),
        ("header.dem", b"PBDEMS2\x00" + bytes((i * 31 + 7) % 256 for i in range(4000)), "damaged_header"),
    ]
    TEXTS = {"not_a_demo": "not a demo file", "empty_file": "empty file", "damaged_header": "damaged header"}

    def test_each_card_says_why_and_offers_no_analysis(self):
        for name, content, _ in self.FILES:
            (self.watch / name).write_bytes(content)
        self.call("POST", "/api/demos/scan")
        cards = self.cards()
        summary = self.call("POST", "/api/demos/batch-summary",
                            json_body={"ids": [c["id"] for c in cards.values()], "summary_only": True})
        self.assertEqual(summary["items"], [])
        failed = {f["filename"]: f for f in summary["failed"]}
        opened = self.call("POST", "/api/demo/open-local", json_body={"paths": [str(self.watch / n) for n, _, _ in self.FILES]})
        self.assertEqual(opened["uploads"], [])
        opened_failed = {f["filename"]: f for f in opened["failed"]}
        for name, _, reason in self.FILES:
            with self.subTest(name=name):
                card = cards[name]
                self.assertEqual((card["status"], card["error_msg"], card["error_params"]),
                                 ("error", "DEMO_INSPECTION_FAILED", {"reason": reason}))
                self.assertTrue(card["error_text"].startswith(self.TEXTS[reason]), card["error_text"])
                self.assertEqual((failed[name]["code"], failed[name]["params"]), ("DEMO_INSPECTION_FAILED", {"reason": reason}))
                self.assertEqual(opened_failed[name]["params"]["reason"], reason)


class OverlappingScansTest(LibraryFilesBase):
    def test_concurrent_scans_and_ingests_count_each_file_once(self):
        demos = fixture_demos() + builder_demos()
        for i, demo in enumerate(demos):
            shutil.copyfile(demo, self.watch / f"{i}-{demo.name}")
        answers = at_once(4, lambda: self.call("POST", "/api/demos/scan"))
        self.assertEqual(sum(a["discovered_count"] for a in answers), len(demos))
        pending = self.call("GET", "/api/demos/discovered?limit=100")
        self.assertEqual(pending["total"], len(demos))

        # A double click: the later calls wait for the first and answer its outcome, never
        # "not found" for a demo the first call was ingesting.
        ids = [p["id"] for p in pending["items"]]
        results = at_once(3, lambda: self.call("POST", "/api/demos/batch-ingest", json_body={"demo_ids": ids}))
        self.assertEqual([(r["ingested"], r["failed"]) for r in results], [(len(demos), [])] * 3)
        self.assertEqual(len(self.cards()), len(demos))
        # An id that was never pending is still not found.
        unknown = self.call("POST", "/api/demos/batch-ingest", json_body={"demo_ids": [max(ids) + 1000]})
        self.assertEqual([f["code"] for f in unknown["failed"]], ["DEMO_FILE_NOT_FOUND"])


class StalledPoolTest(LibraryFilesBase):
    env = {"VANTORA_PARSE_TIMEOUT_SCALE": "0.03", "VANTORA_PARSE_WORKERS": "2"}   # a header may take 0.9 s

    def test_a_time_out_is_no_verdict_and_the_next_scan_reads_the_files(self):
        demos = fixture_demos() + builder_demos()
        for i, demo in enumerate(demos):
            shutil.copyfile(demo, self.watch / f"{i}-{demo.name}")
        pool = self.backend.context.pool
        from library import inspection
        for future in [pool.submit(inspection.warm_up) for _ in range(8)]:
            future.result(timeout=60)
        stalled = pool.worker_pids()
        self.assertEqual(len(stalled), 2)
        for pid in stalled:
            os.kill(pid, signal.SIGSTOP)
        try:
            scan = self.call("POST", "/api/demos/scan")
        finally:
            for pid in stalled:
                try:
                    os.kill(pid, signal.SIGCONT)
                except ProcessLookupError:
                    pass
        self.assertEqual((scan["discovered_count"], scan["deferred"]), (0, len(demos)))
        self.assertEqual(self.cards(), {})   # no failed card
        time.sleep(0.2)
        again = self.call("POST", "/api/demos/scan")
        self.assertEqual((again["discovered_count"], again["deferred"]), (len(demos), 0))
        self.assertEqual(self.cards(), {})


class UploadsTest(LibraryFilesBase):
    def test_the_same_demo_is_stored_once_and_unused_uploads_go_at_start(self):
        data = self.demo.read_bytes()
        body, headers = multipart([("first.dem", data)])
        first = self.call("POST", "/api/demo/upload-multiple", body=body, headers=headers)["uploads"]
        body, headers = multipart([("again.dem", data), ("copy.dem", data)])
        again = self.call("POST", "/api/demo/upload-multiple", body=body, headers=headers)["uploads"]
        self.assertEqual({u["path"] for u in first + again}, {first[0]["path"]})
        self.assertEqual([u["filename"] for u in again], ["again.dem", "copy.dem"])
        folder = Path(self.backend.data_dir) / "uploads"
        self.assertEqual([p.name for p in folder.iterdir()], [Path(first[0]["path"]).name])

        other = fixture_demos()[0].read_bytes() if fixture_demos() else data + b"\x00"
        body, headers = multipart([("other.dem", other)])
        unused = self.call("POST", "/api/demo/upload-multiple", body=body, headers=headers)
        self.call("POST", f"/api/demo/parse-multi?filename=first.dem&path={first[0]['path']}", json_body={})
        (folder / "upload-left-by-a-stop.part").write_bytes(b"x")
        stored = {p.name for p in folder.iterdir()}
        self.assertEqual(len(stored), 3)

        self.backend.__exit__(None, None, None)
        self.backend = InProcessBackend(self.data).__enter__()   # a restart
        self.assertEqual([p.name for p in folder.iterdir()], [Path(first[0]["path"]).name])   # the analysed one stays
        self.assertTrue(unused["uploads"] or unused["failed"])


if __name__ == "__main__":
    unittest.main()
