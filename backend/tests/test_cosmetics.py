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


class DemoItemsTest(unittest.TestCase):
    """The demo's items per player as the analysis answers them, from the parser's item rows."""

    @staticmethod
    def row(steamid, item_id, def_index, paint=0, seed=0, wear=0):
        return {"steamid": int(steamid), "item_id": item_id, "def_index": def_index, "paint_index": paint,
                "paint_seed": seed, "paint_wear": wear, "custom_name": ""}

    def test_each_item_once_however_often_the_list_repeats(self):
        from cosmetics.items import demo_items
        # A long demo hands over the end-of-match list again and again: the same two items of
        # Nova's 169 times, an item without asset id twice, and Talon's own rifle once.
        listing = [self.row(NOVA, 9100, 7, 44, 100, 0x3E000000), self.row(NOVA, 9101, 507, 38, 5)]
        skins = listing * 169 + [self.row(NOVA, 0, 1, 0), self.row(NOVA, 0, 1, 0), self.row(TALON, 9100, 7, 282, 7)]
        items = demo_items(skins, {NOVA: {2, 3}, TALON: {3}})
        self.assertEqual([(i["item_id"], i["def_index"]) for i in items[NOVA]], [("9100", 7), ("9101", 507), ("0", 1)])
        self.assertEqual([(i["item_id"], i["paint_index"]) for i in items[TALON]], [("9100", 282)])
        self.assertEqual(items[NOVA][0]["paint_wear"], 0.125)


if __name__ == "__main__":
    unittest.main()
