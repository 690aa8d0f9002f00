"""Inventory and cosmetic props as event fields: the builder's cosmetics match gives what it
scripted, and on the recordings every resolved player gets consistent inventory values."""

import os
import struct
import unittest

import kestrix

from test_kestrix import DEMO_DIR, RECORDINGS

COSMETICS = os.environ.get("KESTRIX_COSMETICS_DEMO", "")

PROPS = [
    "inventory", "inventory_as_ids", "inventory_as_bitmask", "inventory_weapon_cosmetics",
    "active_weapon_skin", "weapon_skin_id", "weapon_paint_seed", "weapon_float", "weapon_stickers",
    "glove_paint_id", "glove_paint_seed", "glove_paint_float", "glove_skin", "agent_skin",
]


def f32(x):
    """The value of a Python float narrowed to single precision."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def rows(columns):
    names = list(columns)
    return [dict(zip(names, values)) for values in zip(*columns.values())]


@unittest.skipUnless(COSMETICS and os.path.exists(COSMETICS), "no cosmetics demo")
class CosmeticsMatch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        parsed = kestrix.DemoParser(COSMETICS).parse_event("weapon_fire", player=PROPS)
        cls.rows = {(r["tick"], r["user_name"]): r for r in rows(parsed)}

    def test_scripted_finish_stickers_gloves_and_inventory(self):
        row = self.rows[(3, "Aurora")]
        self.assertEqual(row["user_inventory"], ["AK-47", "knife", "Flashbang", "Flashbang", "C4 Explosive"])
        self.assertEqual(row["user_inventory_as_ids"], [7, 42, 43, 43, 49])
        self.assertEqual(row["user_inventory_as_bitmask"], (1 << 7) | (1 << 42) | (1 << 43) | (1 << 49))
        expected = {
            "user_active_weapon_skin": "Fire Serpent",
            "user_weapon_skin_id": 180,
            "user_weapon_paint_seed": 661,
            "user_weapon_float": f32(0.0123),
            "user_glove_paint_id": 10088,
            "user_glove_paint_seed": 12,
            "user_glove_paint_float": f32(0.33),
            "user_glove_skin": "Unhinged",
            "user_agent_skin": "customplayer_t_map_based",
        }
        for field, value in expected.items():
            with self.subTest(field=field):
                self.assertEqual(row[field], value)
        self.assertEqual(row["user_weapon_stickers"], [
            {"id": 5, "name": "Blue Snowflake", "wear": 0.25, "x": f32(0.1), "y": f32(-0.2)},
            {"id": 7, "name": "Polar Bears", "wear": 0.0, "x": 0.0, "y": 0.0},
        ])
        rifle = row["user_inventory_weapon_cosmetics"][0]
        self.assertEqual([c["item_def_index"] for c in row["user_inventory_weapon_cosmetics"]], [7, 42, 43, 49])
        self.assertEqual((rifle["paint_kit"], rifle["paint_seed"], rifle["stattrak_counter"]), (180, 661, 1337))
        self.assertEqual((rifle["item_id_high"], rifle["item_id_low"], rifle["item_account_id"]), (1, 123456, 39734273))
        self.assertEqual(rifle["original_owner_xuid"], 76561198000000001)
        self.assertEqual(rifle["custom_name"], "Vantora Fire")
        self.assertIn({"definition_index": 299, "raw_value": struct.unpack("<f", struct.pack("<I", 36))[0],
                       "raw_value_bits": 36}, rifle["attributes"])

    def test_players_without_cosmetics(self):
        birch = self.rows[(3, "Birch")]
        self.assertEqual(birch["user_inventory"], ["AK-47", "knife"], "the bomb is Aurora's")
        self.assertEqual(self.rows[(7, "Birch")]["user_inventory"], ["knife"], "the rifle came back without an index")
        self.assertEqual([c["item_def_index"] for c in birch["user_inventory_weapon_cosmetics"]], [7, 42, 49, 9999])
        self.assertEqual(birch["user_weapon_paint_seed"], 0)
        self.assertIsNone(birch["user_weapon_float"])
        self.assertIsNone(birch["user_agent_skin"])
        dead = self.rows[(3, "Iris")]
        self.assertEqual((dead["user_inventory"], dead["user_inventory_as_ids"], dead["user_inventory_as_bitmask"]),
                         ([], [], 0))
        self.assertEqual(dead["user_inventory_weapon_cosmetics"], [])

    def test_agent_stays_the_first_real_one(self):
        self.assertEqual([self.rows[(t, "Aurora")]["user_agent_skin"] for t in (3, 5, 7)],
                         ["customplayer_t_map_based"] + ["customplayer_tm_professional_varf5"] * 2)


class Recordings(unittest.TestCase):
    def test_inventory_fields_agree_with_each_other(self):
        checked = present = 0
        for name in RECORDINGS:
            path = os.path.join(DEMO_DIR, name + ".dem")
            if not os.path.exists(path):
                continue
            present += 1
            parser = kestrix.DemoParser(path)
            if "player_hurt" not in parser.list_game_events():
                continue
            with self.subTest(recording=name):
                for row in rows(parser.parse_event("player_hurt", player=PROPS)):
                    if row["user_name"] is None:
                        self.assertIsNone(row["user_inventory"])
                        continue
                    checked += 1
                    ids = row["user_inventory_as_ids"]
                    self.assertEqual(len(ids), len(row["user_inventory"]))
                    self.assertEqual(row["user_inventory_as_bitmask"], sum({1 << (i % 64) for i in ids}))
                    carried = [c["item_def_index"] for c in row["user_inventory_weapon_cosmetics"]]
                    self.assertLessEqual(set(ids), set(carried))
                    self.assertTrue(row["user_agent_skin"] is None or row["user_agent_skin"].startswith("customplayer_"))
        if not present:
            self.skipTest(f"no recordings in {DEMO_DIR!r}")
        if checked == 0:
            self.fail("no resolved player in any recording")


if __name__ == "__main__":
    unittest.main()
