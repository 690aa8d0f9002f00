"""A library database that cannot be read: kept aside, what still reads carried into a new one, told
once, the rest rebuilt by a scan."""

import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import unittest
from contextlib import closing
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import APP_DIR, BackendProcess, InProcessBackend, builder_demos, kestrix_available  # noqa: E402

DATABASE = "vantora-library.sqlite3"


def overwrite_header(path: Path) -> None:
    with open(path, "r+b") as f:
        f.write(b"\x00" * 100)


def overwrite_middle(path: Path) -> None:
    size = path.stat().st_size
    with open(path, "r+b") as f:
        f.seek((size // 2) & ~4095)
        f.write(b"\xab" * 8192)


def overwrite_all(path: Path) -> None:
    path.write_bytes(b"damaged " * (path.stat().st_size // 8))


# (name, damage, the parts of which rows are lost, the card carried over)
DAMAGES = [
    ("header overwritten", overwrite_header, [], True),
    ("pages damaged in the middle", overwrite_middle, ["library"], True),
    ("nothing readable", overwrite_all, ["all"], False),
]
PROJECT_BODY = {"schema_version": 3, "tracks": [{"id": "v1", "clips": [{"id": "c1", "name": "击杀 ✓"}]}]}


def unreadable(database: Path) -> bool:
    try:
        with sqlite3.connect(database) as conn:
            return conn.execute("PRAGMA quick_check").fetchone()[0] != "ok"
    except sqlite3.DatabaseError:
        return True


def run_migration(data: Path) -> subprocess.CompletedProcess:
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env.update(PYTHONNOUSERSITE="1", PYTHONDONTWRITEBYTECODE="1")
    return subprocess.run([sys.executable, "-I", str(APP_DIR / "desktop_data_migration.py"), "--data-dir", str(data)],
                          capture_output=True, text=True, stdin=subprocess.DEVNULL, env=env, timeout=60)


# Starts the store on a data folder (as the server and the data migration do) and kills the
# process with SIGKILL at one point of the recovery: on call number argv[5] of argv[3].argv[4]
# (argv[6] "before" or "after" the call).
KILLED_RECOVERY = """
import importlib, os, signal, sys
sys.path.insert(0, sys.argv[1])
module, name, nth, when = importlib.import_module(sys.argv[3]), sys.argv[4], int(sys.argv[5]), sys.argv[6]
real, calls = getattr(module, name), []

def killing(*args, **kwargs):
    calls.append(name)
    if len(calls) == nth and when == "before":
        os.kill(os.getpid(), signal.SIGKILL)
    result = real(*args, **kwargs)
    if len(calls) == nth and when == "after":
        os.kill(os.getpid(), signal.SIGKILL)
    return result

setattr(module, name, killing)
from store.database import Database
Database.in_data_dir(sys.argv[2])
"""
# (where the recovery is killed, module, function, call number, before or after it)
KILL_POINTS = [
    ("while the editor's rows are carried over", "store.salvage", "_copy_table", 2, "after"),
    ("while the library's rows are carried over", "store.salvage", "_copy_table", 6, "before"),
    ("the new database made, the damaged one not yet kept aside", "store.database", "keep_aside", 1, "before"),
    ("the damaged one kept aside, the new one not yet in its place", "store.database", "keep_aside", 1, "after"),
]


@unittest.skipUnless(kestrix_available() and builder_demos(), "needs kestrix and a builder demo")
class DamagedDatabaseTest(unittest.TestCase):
    def setUp(self):
        self.root = Path(tempfile.mkdtemp(prefix="vantora-recovery-"))
        self.data = self.root / "data"
        self.watch = self.root / "watch"
        self.watch.mkdir()
        self.demo = builder_demos()[-1]
        shutil.copyfile(self.demo, self.watch / "match.dem")

    def tearDown(self):
        shutil.rmtree(self.root, ignore_errors=True)

    def stored_work(self, backend) -> dict:
        """The clip editor's work as its pages read it."""
        projects = [backend.call("GET", f"/api/snipline/projects/{p['id']}").json()
                    for p in backend.call("GET", "/api/snipline/projects").json()["items"]]
        return {"projects": sorted((p["name"], json.dumps(p["body"], sort_keys=True)) for p in projects),
                "snapshots": sorted(len(backend.call("GET", f"/api/snipline/projects/{p['id']}/snapshots").json()["items"])
                                    for p in projects),
                "presets": [p["name"] for p in backend.call("GET", "/api/snipline/presets").json()["items"]]}

    def library_with_one_card(self) -> tuple[Path, dict]:
        """A library holding the demo as a card and the editor's work (stored first), then
        enough pending rows that the file's middle is their table's pages."""
        with InProcessBackend(self.data) as backend:
            for name in ("Highlights", "Aces"):
                project = backend.call("POST", "/api/snipline/projects", json_body={"name": name, "body": PROJECT_BODY})
                self.assertEqual(project.status, 200, project)
            edited = {**PROJECT_BODY, "tracks": []}
            backend.call("PATCH", f"/api/snipline/projects/{project.json()['id']}", json_body={"body": edited})
            backend.call("POST", "/api/snipline/presets", json_body={"name": "Warm", "kind": "color_grade", "body": {"a": 1}})
            backend.call("PUT", "/api/config", json_body={"demo_watch_paths": [str(self.watch)]})
            backend.call("POST", "/api/demos/scan")
            pending = backend.call("GET", "/api/demos/discovered").json()["items"]
            backend.call("POST", "/api/demos/batch-ingest", json_body={"demo_ids": [p["id"] for p in pending]})
            self.assertEqual(backend.call("GET", "/api/demos/compact").json()["total"], 1)
            work = self.stored_work(backend)
            with backend.context.store.transaction() as conn:
                conn.executemany("INSERT INTO discovered (path, filename, folder, header_json, added_at) "
                                 "VALUES (?, 'f.dem', '/f', ?, 'now')",
                                 [(f"/f/{i}.dem", json.dumps("x" * 3000)) for i in range(400)])
            with backend.context.store.read() as conn:
                conn.execute("PRAGMA wal_checkpoint(TRUNCATE)")
        self.assertEqual(work["snapshots"], [0, 1])
        return self.data / DATABASE, work

    def test_start_carries_over_what_reads_keeps_the_damaged_copy_tells_once_and_a_scan_rebuilds(self):
        for name, damage, lost, card_kept in DAMAGES:
            for prepare_with_migration in (False, True):
                with self.subTest(damage=name, migration=prepare_with_migration):
                    shutil.rmtree(self.data, ignore_errors=True)
                    database, work = self.library_with_one_card()
                    damage(database)
                    damaged_bytes = database.read_bytes()
                    self.assertTrue(unreadable(database))
                    if prepare_with_migration:
                        done = run_migration(self.data)
                        self.assertEqual(done.returncode, 0, done.stderr)
                        self.assertIn("kept as", done.stderr)
                    with BackendProcess(self.data) as backend:
                        kept = [p for p in self.data.iterdir()
                                if p.name.startswith(DATABASE + ".damaged-") and not p.name.endswith(("-wal", "-shm"))]
                        self.assertEqual(len(kept), 1)
                        self.assertEqual(kept[0].read_bytes(), damaged_bytes)
                        self.assertEqual(backend.call("GET", "/api/demos/compact").json()["total"], int(card_kept))
                        if card_kept:
                            self.assertEqual(self.stored_work(backend), work)

                        notices = backend.call("GET", "/api/library/notices").json()["notices"]
                        self.assertEqual([n["id"] for n in notices], ["store_recovered"])
                        params = notices[0]["params"]
                        self.assertEqual(params["damaged_copy"], str(kept[0]))
                        self.assertEqual(params["lost"], lost)
                        self.assertEqual(params["carried_over"],
                                         {"projects": 2, "snapshots": 1, "presets": 1, "demos": 1} if card_kept else {})
                        self.assertEqual(backend.call("POST", "/api/library/notices/store_recovered/dismiss").status, 200)
                        self.assertEqual(backend.call("GET", "/api/library/notices").json()["notices"], [])

                        scan = backend.call("POST", "/api/demos/scan").json()
                        self.assertEqual((scan["scanned"], scan["ingested"]), (1, 0 if card_kept else 1))
                        cards = backend.call("GET", "/api/demos/compact").json()["items"]
                        self.assertEqual([(c["filename"], c["status"]) for c in cards], [("match.dem", "loaded")])
                        self.assertTrue(cards[0]["players"])
                        # Rebuilt once: the next scan is an ordinary one again.
                        self.assertNotIn("ingested", backend.call("POST", "/api/demos/scan").json())
                    # Told once: a later start has nothing to tell and keeps the library.
                    with BackendProcess(self.data) as backend:
                        self.assertEqual(backend.call("GET", "/api/library/notices").json()["notices"], [])
                        self.assertEqual(backend.call("GET", "/api/demos/compact").json()["total"], 1)

    def test_a_recovery_killed_midway_is_completed_at_the_next_start(self):
        for where, module, name, nth, when in KILL_POINTS:
            with self.subTest(killed=where):
                shutil.rmtree(self.data, ignore_errors=True)
                database, work = self.library_with_one_card()
                overwrite_header(database)
                damaged_bytes = database.read_bytes()
                killed = subprocess.run([sys.executable, "-c", KILLED_RECOVERY, str(APP_DIR), str(self.data), module,
                                         name, str(nth), when], capture_output=True, text=True, timeout=60)
                self.assertEqual(killed.returncode, -9, killed.stderr)
                with BackendProcess(self.data) as backend:
                    self.assertEqual(self.stored_work(backend), work)
                    notices = backend.call("GET", "/api/library/notices").json()["notices"]
                    self.assertEqual([n["id"] for n in notices], ["store_recovered"])
                    params = notices[0]["params"]
                    self.assertEqual(params["carried_over"], {"projects": 2, "snapshots": 1, "presets": 1, "demos": 1})
                    self.assertEqual(Path(params["damaged_copy"]).read_bytes(), damaged_bytes)
                    self.assertEqual(backend.call("GET", "/api/demos/compact").json()["total"], 1)
                    left = sorted(p.name for p in self.data.iterdir() if p.name.startswith(DATABASE))
                    self.assertEqual([n for n in left if n not in (DATABASE, DATABASE + "-wal", DATABASE + "-shm")],
                                     [Path(params["damaged_copy"]).name])


class KeptCopyReadingTest(unittest.TestCase):
    def test_the_kept_copy_is_read_in_a_folder_of_any_name(self):
        from store.salvage import carry_over
        for name in ("CS2 Quorvis", "da#ta", "data?x", "d%41ta"):   # a name is no address
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                folder = Path(tmp) / name
                folder.mkdir()
                kept = folder / "kept.sqlite3"
                with closing(sqlite3.connect(kept)) as conn, conn:
                    conn.execute("CREATE TABLE documents (id INTEGER PRIMARY KEY, kind TEXT)")
                    conn.execute("INSERT INTO documents (kind) VALUES ('snipline_project')")
                with closing(sqlite3.connect(":memory:", isolation_level=None)) as target:
                    salvage = carry_over(kept, target)
                    self.assertEqual(target.execute("SELECT kind FROM documents").fetchall(), [("snipline_project",)])
                self.assertEqual((salvage.rows, salvage.lost()), ({"documents": 1}, []))
                self.assertEqual(os.listdir(tmp), [name])   # no other file made for it


class DamageTellingTest(unittest.TestCase):
    def test_only_a_damaged_file_counts_as_damage(self):
        from store.database import is_damage
        with tempfile.TemporaryDirectory() as folder:
            path = Path(folder) / "x.sqlite3"
            with sqlite3.connect(path) as conn:
                conn.execute("CREATE TABLE t (x)")
            holder = sqlite3.connect(path, isolation_level=None)
            holder.execute("BEGIN IMMEDIATE")
            errors = {}
            try:
                sqlite3.connect(path, timeout=0, isolation_level=None).execute("BEGIN IMMEDIATE")
            except sqlite3.DatabaseError as error:
                errors["locked by another writer"] = (error, False)
            holder.execute("ROLLBACK")
            holder.close()
            try:
                sqlite3.connect(f"file:{path}?mode=ro", uri=True).execute("INSERT INTO t VALUES (1)")
            except sqlite3.DatabaseError as error:
                errors["opened read-only"] = (error, False)
            overwrite_header(path)
            try:
                sqlite3.connect(path).execute("SELECT * FROM t")
            except sqlite3.DatabaseError as error:
                errors["header overwritten"] = (error, True)
            self.assertEqual(len(errors), 3)
            for name, (error, damage) in errors.items():
                with self.subTest(name, error=str(error)):
                    self.assertEqual(is_damage(error), damage)


if __name__ == "__main__":
    unittest.main()
