"""The custom cosmetic plan of a library demo: stored as sent, read back, kept per player, its
loadout kept when a save does not send one, and forgotten with the demo's record."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import InProcessBackend  # noqa: E402

NOVA, TALON = "76561198000000100", "76561198000000105"
AK = {"catalog_id": 4400007, "def_index": 7, "paint_index": 44, "model": "ak47", "type": "weapon",
      "name_en": "AK-47 | Case Hardened", "name_zh": "AK-47 | 表面淬火", "paint_wear": 0.125, "paint_seed": 100}
REDLINE = {**AK, "catalog_id": 2820007, "paint_index": 282, "name_en": "AK-47 | Redline", "name_zh": "AK-47 | 红线",
           "paint_wear": 0.2, "paint_seed": 7}


class CustomPlanTest(unittest.TestCase):
    def setUp(self):
        self.backend = InProcessBackend().__enter__()
        from library import records
        with self.backend.context.store.transaction() as conn:
            self.demo_id = conn.execute("INSERT INTO demos (path, filename, added_at) VALUES (?, ?, ?)",
                                        ("/demos/match.dem", "match.dem", records.now_iso())).lastrowid

    def tearDown(self):
        self.backend.__exit__(None, None, None)

    def call(self, method, path, status=200, **kwargs):
        answer = self.backend.call(method, path, **kwargs)
        self.assertEqual(answer.status, status, answer)
        return answer.json()

    def plan_path(self, steamid=NOVA):
        return f"/api/demos/{self.demo_id}/cosmetics/custom-plan?steamid={steamid}"

    def test_saved_plan_reads_back_per_player(self):
        self.assertEqual(self.call("GET", self.plan_path()), {"plan": None, "applied": False})
        saved = self.call("POST", f"/api/demos/{self.demo_id}/cosmetics/custom-plan", json_body={
            "steamid": NOVA, "replacements": {"t:id:9100": REDLINE}, "originals": {"t:id:9100": {**AK, "item_id": "9100"}},
            "player_loadout": {"agent_t": 4613, "music_kit_t": 3}})
        self.assertTrue(saved["ok"])
        self.assertEqual(saved["failed"], [])
        self.assertEqual([(s["slot_key"], s["original_name_en"], s["replacement_name_en"], s["item_id64"])
                          for s in saved["succeeded"]], [("t:id:9100", "AK-47 | Case Hardened", "AK-47 | Redline", "9100")])
        read = self.call("GET", self.plan_path())
        self.assertTrue(read["applied"])
        self.assertEqual(read["plan"], saved["plan"])
        self.assertEqual(read["plan"]["items"], [{"slot_key": "t:id:9100", "original": {**AK, "item_id": "9100"},
                                                 "replacement": REDLINE}])
        self.assertEqual(read["plan"]["player_loadout"], {"agent_t": 4613, "music_kit_t": 3})
        self.assertIsNone(self.call("GET", self.plan_path(TALON))["plan"])

        # A save without a loadout keeps the stored one; the replacements are the new set.
        again = self.call("POST", f"/api/demos/{self.demo_id}/cosmetics/custom-plan",
                          json_body={"steamid": NOVA, "replacements": {}, "originals": {}})
        self.assertEqual((again["plan"]["items"], again["plan"]["player_loadout"]), ([], {"agent_t": 4613, "music_kit_t": 3}))

        # Removing the record removes its plans.
        self.call("DELETE", f"/api/demos/{self.demo_id}")
        with self.backend.context.store.read() as conn:
            self.assertEqual(conn.execute("SELECT COUNT(*) FROM cosmetic_plans").fetchone()[0], 0)

    def test_bad_plans_are_refused(self):
        path = f"/api/demos/{self.demo_id}/cosmetics/custom-plan"
        cases = [
            ({"steamid": "123", "replacements": {}}, 400),
            ({"steamid": NOVA, "replacements": {"t:id:1": "Redline"}}, 400),
            ({"steamid": NOVA, "replacements": [], "originals": {}}, 400),
            ({"steamid": NOVA, "replacements": {}, "player_loadout": {"agent_t": "x"}}, 400),
            ({"steamid": NOVA, "replacements": {}, "player_loadout": {"sticker": 1}}, 400),
        ]
        for body, status in cases:
            with self.subTest(body=body):
                self.call("POST", path, status=status, json_body=body)
        self.call("GET", f"/api/demos/{self.demo_id}/cosmetics/custom-plan?steamid=abc", status=400)
        self.call("GET", f"/api/demos/999/cosmetics/custom-plan?steamid={NOVA}", status=404)
        self.call("POST", "/api/demos/999/cosmetics/custom-plan", status=404, json_body={"steamid": NOVA})


if __name__ == "__main__":
    unittest.main()
