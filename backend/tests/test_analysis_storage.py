"""What is stored of an analysis and how each path reads it: answers are put together from the
stored parts and equal the analysis as data; an answer in English is made once and kept;
rosters, cards and the 2D replay read no player part."""

import json
import os
import shutil
import sqlite3
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import InProcessBackend, kestrix_available  # noqa: E402

MATCH_DEMO = os.environ.get("VANTORA_MATCH_DEMO", "")


@unittest.skipUnless(kestrix_available() and Path(MATCH_DEMO).is_file(), "needs the builder's match demo")
class StoredAnalysisTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from analysis.job import analyse_demo
        cls.demo = Path(MATCH_DEMO)
        cls.expected = analyse_demo(MATCH_DEMO)["answer"]   # the analysis as data, in a worker's words

    def setUp(self):
        self.backend = InProcessBackend().__enter__()
        self.ctx = self.backend.context

    def tearDown(self):
        self.backend.__exit__(None, None, None)

    def analyse(self, targets=(), locale="zh"):
        answer = self.backend.call("POST", f"/api/demo/parse-multi?filename=m&path={self.demo}",
                                   json_body={"target_players": list(targets), "locale": locale})
        self.assertEqual(answer.status, 200, answer)
        return answer.json()

    @staticmethod
    def comparable(answer):
        """The answer without what differs between two analyses of one demo."""
        out = json.loads(json.dumps(answer))
        out.pop("cached", None)
        for key in ("demo_fingerprint", "map_transform"):
            out["analysis_workspace"].pop(key, None)
        return out

    def test_answers_are_put_together_from_the_stored_parts(self):
        first = self.analyse()
        second = self.analyse()
        self.assertEqual((first["cached"], second["cached"]), (False, True))
        self.assertEqual(self.comparable(first), self.comparable(self.expected))
        self.assertEqual(self.comparable(second), self.comparable(first))
        self.assertEqual(list(second["players"]), list(self.expected["players"]))
        # One player asked for, by key or by name in any case; an unknown one gives everyone.
        key, player = next(iter(self.expected["players"].items()))
        name = player["match_meta"]["target_player"]
        for targets in ([key], [name.upper()]):
            self.assertEqual(list(self.analyse(targets)["players"]), [key])
        self.assertEqual(list(self.analyse(["nobody"])["players"]), list(self.expected["players"]))
        # Kept in parts beside a small record.
        with self.ctx.store.read() as conn:
            parts = {r[0] for r in conn.execute("SELECT part FROM analysis_parts WHERE path = ? AND language = 'zh'",
                                                (str(self.demo),))}
            record = json.loads(conn.execute("SELECT result_json FROM analysis_results WHERE path = ?",
                                             (str(self.demo),)).fetchone()[0])
        self.assertEqual(parts, {"head", "rounds", "checks", *(f"player:{k}" for k in self.expected["players"])})
        self.assertEqual(set(record), {"match_meta", "summary", "roster"})

    def test_an_english_answer_is_made_once_and_kept(self):
        from analysis import answer_language, answer_parts
        zh = self.analyse()
        made = []
        real = answer_parts.localized

        def counted(parts, language):
            made.append(language)
            return real(parts, language)
        answer_parts.localized = counted
        try:
            en = self.analyse(locale="en")
            again = self.analyse(locale="en")
        finally:
            answer_parts.localized = real
        self.assertEqual(made, ["en"])
        self.assertEqual(self.comparable(en), self.comparable(answer_language.localized(zh, "en")))
        self.assertEqual(again, en)
        self.assertNotEqual(self.comparable(en), self.comparable(zh))   # the texts are another language's

    def test_rosters_and_cards_read_no_answer_part(self):
        from analysis import cache
        from library.catalog import ingest_paths
        ingest_paths(self.ctx, [self.demo])
        (card,) = self.backend.call("GET", "/api/demos/compact?limit=10").json()["items"]
        self.backend.call("POST", f"/api/demos/{card['id']}/analyze", json_body={"target_players": []})
        real = cache.cached_parts

        def refused(*_args, **_kwargs):
            raise AssertionError("an answer part was read")
        cache.cached_parts = refused
        try:
            players = self.backend.call("GET", f"/api/demos/{card['id']}/players").json()
            opened = self.backend.call("POST", "/api/demo/open-local", json_body={"paths": [str(self.demo)]}).json()
            cards = self.backend.call("GET", "/api/demos/compact?limit=10").json()["items"]
        finally:
            cache.cached_parts = real
        self.assertEqual(len(players["players"]), len(self.expected["analysis_workspace"]["players"]))
        self.assertEqual(players["match_meta"]["map_name"], self.expected["match_meta"]["map_name"])
        self.assertEqual({p["player_key"] for p in opened["uploads"][0]["players"]},
                         {p["player_key"] for p in self.expected["analysis_workspace"]["players"]})
        self.assertEqual(cards[0]["status"], "done")
        # The card with its result carries the stored answer as the analysis path answers it.
        record = self.backend.call("GET", f"/api/demos/{card['id']}").json()
        self.assertEqual(self.comparable(record["result"]), self.comparable(self.expected))


    def test_what_does_not_read_back_is_analysed_again_and_stored_anew(self):
        from library.catalog import ingest_paths
        ingest_paths(self.ctx, [self.demo])
        (card,) = self.backend.call("GET", "/api/demos/compact?limit=10").json()["items"]
        key = next(iter(self.expected["players"]))
        path = str(self.demo)
        damages = [
            ("a player's part cut short", "UPDATE analysis_parts SET body = substr(body, 1, length(body) - 9) "
             "WHERE path = ? AND language = 'zh' AND part = ?", (path, f"player:{key}")),
            ("the head cut short", "UPDATE analysis_parts SET body = substr(body, 1, 50) "
             "WHERE path = ? AND part = 'head'", (path,)),
            ("the rounds changed in place", "UPDATE analysis_parts SET body = CAST(replace(CAST(body AS TEXT), ':', ';') "
             "AS BLOB) WHERE path = ? AND part = 'rounds'", (path,)),
            ("a player's part gone", "DELETE FROM analysis_parts WHERE path = ? AND part = ?", (path, f"player:{key}")),
            ("the record not JSON", "UPDATE analysis_results SET result_json = substr(result_json, 1, 40) "
             "WHERE path = ?", (path,)),
            ("the player keys not JSON", "UPDATE analysis_results SET players_json = '[\"steamid:' WHERE path = ?",
             (path,)),
        ]
        analyse = lambda: self.backend.call("POST", f"/api/demos/{card['id']}/analyze",  # noqa: E731
                                            json_body={"target_players": []})
        self.assertEqual(analyse().status, 200)
        for name, statement, values in damages:
            with self.subTest(name):
                with self.ctx.store.transaction() as conn:
                    self.assertEqual(conn.execute(statement, values).rowcount, 1)
                listed = self.backend.call("GET", "/api/demos/compact?limit=10")
                record = self.backend.call("GET", f"/api/demos/{card['id']}")
                self.assertEqual((listed.status, record.status), (200, 200))
                listed.json(), record.json()   # whole JSON texts, whatever was damaged
                again = analyse()
                self.assertEqual(again.status, 200, again)
                self.assertFalse(again.json()["cached"])
                self.assertEqual(self.comparable(again.json()), self.comparable(self.expected))
                stored_anew = analyse()
                self.assertTrue(stored_anew.json()["cached"])
                self.assertEqual(self.comparable(self.backend.call("GET", f"/api/demos/{card['id']}").json()["result"]),
                                 self.comparable(self.expected))

    def test_replay_facts_that_do_not_read_back_are_made_again(self):
        self.analyse()
        with self.ctx.store.transaction() as conn:
            conn.execute("UPDATE analysis_results SET replay_json = '{\"rounds\": [' WHERE path = ?", (str(self.demo),))
        answer = self.backend.call("POST", "/api/demo/recoil-pattern", json_body={"demo_path": str(self.demo)})
        self.assertEqual(answer.status, 200, answer)
        self.assertTrue(answer.json()["weapons"])   # the sprays, from replay facts made again
        with self.ctx.store.read() as conn:
            replay = conn.execute("SELECT replay_json FROM analysis_results WHERE path = ?", (str(self.demo),)).fetchone()
        self.assertIsInstance(json.loads(replay[0]), dict)


class CheckpointLaterTest(unittest.TestCase):
    """A large write (a whole match's analysis) commits without copying its pages into the
    database file; a background checkpoint does that soon after."""

    def test_the_written_pages_reach_the_database_file(self):
        from store.database import Database
        with tempfile.TemporaryDirectory(prefix="vantora-checkpoint-") as folder:
            store = Database(Path(folder) / "library.sqlite3")
            store.ensure_schema("CREATE TABLE IF NOT EXISTS blobs (name TEXT PRIMARY KEY, body BLOB NOT NULL);")
            body = os.urandom(1 << 20) * 8
            keeper = store.connect()   # an open connection: no close of the last one checkpoints
            try:
                with store.transaction(checkpoint_later=True) as conn:
                    conn.execute("INSERT INTO blobs VALUES (?, ?)", ("part", body))
                with store.read() as conn:   # committed at once
                    self.assertEqual(conn.execute("SELECT body FROM blobs").fetchone()[0], body)
                copy = Path(folder) / "file-alone.sqlite3"
                deadline = time.monotonic() + 30
                while True:   # the database file alone, without its log, holds the row once checkpointed
                    shutil.copyfile(store.path, copy)
                    try:
                        alone = sqlite3.connect(copy)
                        row = alone.execute("SELECT body FROM blobs").fetchone()
                        alone.close()
                    except sqlite3.Error:
                        row = None
                    if row is not None or time.monotonic() > deadline:
                        break
                    time.sleep(0.05)
            finally:
                keeper.close()
            self.assertEqual(row[0] if row else None, body)


if __name__ == "__main__":
    unittest.main()
