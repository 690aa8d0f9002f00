"""parse_grenades, parse_infernos, parse_utility_effects and parse_item_drops on the builder's
utility match (every row exact) and on the recordings (shapes, compared with what the demo
library decodes of the same projectile entities)."""

import inspect
import math
import os
import tempfile
import unittest

import kestrix

from test_kestrix import module_exception
from test_recordings import demo_paths, reference_of

UTILITY = os.environ.get("KESTRIX_UTILITY_DEMO", "")
ZOO = os.environ.get("KESTRIX_ZOO_DEMO", "")

AURORA, BIRCH, DUNE, FJORD, GARNET = (76561198000000001, 76561198000000002, 76561198000000004,
                                      76561198000000006, 76561198000000007)
FIXED_KEYS = ["grenade_type", "grenade_entity_id", "x", "y", "z", "tick", "steamid", "name"]
TWELVE = ["m_firePositions", "m_fireParentPositions", "m_bFireIsBurning", "m_fireCount", "m_nFireEffectTickBegin",
          "m_nFireLifetime", "m_VoxelFrameData", "m_nVoxelFrameDataSize", "m_nVoxelUpdate", "m_vSmokeDetonationPos",
          "m_bDidSmokeEffect", "m_nSmokeEffectTickBegin"]

# The grenade rows of the utility match: (type, entity, tick, x, y, z, steamid, name); the held
# grenade ("CHEGrenade") only with grenades on. The decoy (thrown by a bot, who has no player
# record) and the grenade without an owner have none.
HE, FLASH, HELD = "CHEGrenadeProjectile", "CFlashbangProjectile", "CHEGrenade"
SMOKE, MOLOTOV = "CSmokeGrenadeProjectile", "CMolotovProjectile"
GRENADE_ROWS = [
    (HE, 401, 10, 100, 600, 50, BIRCH, "Birch"), (FLASH, 402, 10, -400, 40, 8, FJORD, "Fjord"),
    (FLASH, 403, 10, -410, 44, 9, GARNET, "Garnet"), (HELD, 406, 10, None, None, None, DUNE, "Dune"),
    (HE, 401, 11, 110, 610, 60, BIRCH, "Birch"), (FLASH, 402, 11, -390, 42, 10, FJORD, "Fjord"),
    (FLASH, 403, 11, -410, 44, 9, GARNET, "Garnet"), (HELD, 406, 11, None, None, None, DUNE, "Dune"),
    (HE, 401, 12, 120, 620, 40, BIRCH, "Birch"), (HELD, 406, 12, None, None, None, DUNE, "Dune"),
    (SMOKE, 400, 20, -500, 520, 10, AURORA, "Aurora"), (SMOKE, 400, 21, -505, 522, 4, AURORA, "Aurora"),
    (SMOKE, 400, 22, -505, 522, 4, AURORA, "Aurora"), (SMOKE, 400, 23, -505, 522, 4, AURORA, "Aurora"),
    (SMOKE, 400, 24, -505, 522, 4, AURORA, "Aurora"),
    (MOLOTOV, 404, 30, 30, 40, 50, 76561198000000003, "Cobalt"),
    (MOLOTOV, 404, 31, 20, 30, 40, 76561198000000003, "Cobalt"),
]
CELLS_2 = [[10.0, 20.0, 30.0], [12.0, 22.0, 30.0]]
CELLS_3 = CELLS_2 + [[14.0, 24.0, 30.0]]
PARENTS_2 = [[10.0, 20.0, 30.0]] * 2
PARENTS_3 = [[10.0, 20.0, 30.0]] * 3
# The fire's rows at every tick with an entity update while it burns: tick, count, positions,
# burning, lifetime.
FIRE_ROWS = [
    (32, 2, CELLS_2, [True, True], 7.0), (33, 3, CELLS_3, [True, True, True], 7.0),
    (34, 3, CELLS_3, [True, True, True], 6.5), (64, 3, CELLS_3, [True, True, True], 6.0),
    (70, 3, CELLS_3, [False, True, True], 6.0), (100, 3, CELLS_3, [False, True, True], 5.5),
    (101, 3, CELLS_3, [False, True, True], 5.0),
]


def rounded(value):
    return None if value is None else round(value, 2)


def grenade_table(rows):
    """The expected parse_grenades dictionary of these rows."""
    return {
        "grenade_type": [r[0] for r in rows], "grenade_entity_id": [r[1] for r in rows],
        "x": [r[3] for r in rows], "y": [r[4] for r in rows], "z": [r[5] for r in rows],
        "tick": [r[2] for r in rows], "steamid": [r[6] for r in rows], "name": [r[7] for r in rows],
    }


def with_rounded_positions(table):
    return {k: ([rounded(v) for v in values] if k in ("x", "y", "z") else values) for k, values in table.items()}


@unittest.skipUnless(UTILITY and os.path.exists(UTILITY), "no utility demo")
class GrenadeTable(unittest.TestCase):
    def setUp(self):
        self.parser = kestrix.DemoParser(UTILITY)

    def test_every_row_with_and_without_held_grenades(self):
        with_held = grenade_table(GRENADE_ROWS)
        without = grenade_table([r for r in GRENADE_ROWS if r[0] != HELD])
        for name, kwargs, expected in [("absent", {}, with_held), ("True", {"grenades": True}, with_held),
                                       ("None", {"grenades": None}, without), ("False", {"grenades": False}, without)]:
            with self.subTest(grenades=name):
                got = self.parser.parse_grenades(**kwargs)
                self.assertEqual(list(got), FIXED_KEYS)
                self.assertEqual(with_rounded_positions(got), expected)
        self.assertGreater(self.parser.last_parse_seconds(), 0.0)

    def test_extra_props_come_first_under_the_callers_names(self):
        got = self.parser.parse_grenades(extra=["m_nBounces", "Grenade.m_vInitialPosition", "no_such_prop"])
        self.assertEqual(list(got), ["m_nBounces"] + FIXED_KEYS)
        bounces = [2 if r[0] == SMOKE and r[2] >= 23 else None for r in GRENADE_ROWS]
        self.assertEqual(got["m_nBounces"], bounces)

    def test_argument_errors_name_the_argument(self):
        cases = [
            ({"extra": "m_nBounces"}, "argument 'extra': Can't extract `str` to `Vec`"),
            ({"extra": 5}, "argument 'extra': 'int' object cannot be cast as 'Sequence'"),
            ({"extra": [5]}, "argument 'extra': 'int' object cannot be converted to 'str'"),
            ({"grenades": 1}, "argument 'grenades': 'int' object cannot be converted to 'PyBool'"),
        ]
        for kwargs, text in cases:
            with self.subTest(kwargs=kwargs):
                with self.assertRaises(TypeError) as raised:
                    self.parser.parse_grenades(**kwargs)
                self.assertEqual(str(raised.exception), text)
        with self.assertRaises(TypeError):
            self.parser.parse_grenades(["m_nBounces"])  # keyword only
        with self.assertRaises(TypeError):
            self.parser.parse_infernos(extra="m_fireCount")
        with self.assertRaises(TypeError):
            self.parser.parse_item_drops(1)


@unittest.skipUnless(UTILITY and os.path.exists(UTILITY), "no utility demo")
class InfernoTable(unittest.TestCase):
    def setUp(self):
        self.parser = kestrix.DemoParser(UTILITY)

    def test_default_props(self):
        got = self.parser.parse_infernos()
        # The fire arrays first, last prop first; no thrower columns (fires never have one).
        self.assertEqual(list(got), ["m_bFireIsBurning", "m_fireParentPositions", "m_firePositions", "m_fireCount",
                                     "m_nFireEffectTickBegin", "m_nFireLifetime", "grenade_type",
                                     "grenade_entity_id", "x", "y", "z", "tick"])
        parents = [PARENTS_2 if r[1] == 2 else PARENTS_3 for r in FIRE_ROWS]
        self.assertEqual(got["m_bFireIsBurning"], [r[3] for r in FIRE_ROWS])
        self.assertEqual(got["m_fireParentPositions"], parents)
        self.assertEqual(got["m_firePositions"], [r[2] for r in FIRE_ROWS])
        self.assertEqual(got["m_fireCount"], [r[1] for r in FIRE_ROWS])
        self.assertEqual(got["m_nFireEffectTickBegin"], [32] * len(FIRE_ROWS))
        self.assertEqual(got["m_nFireLifetime"], [r[4] for r in FIRE_ROWS])
        self.assertEqual(got["grenade_type"], ["CInferno"] * len(FIRE_ROWS))
        self.assertEqual(got["grenade_entity_id"], [500] * len(FIRE_ROWS))
        self.assertEqual([rounded(v) for v in got["x"]], [10.0] * len(FIRE_ROWS))
        self.assertEqual([rounded(v) for v in got["z"]], [30.0] * len(FIRE_ROWS))
        self.assertEqual(got["tick"], [r[0] for r in FIRE_ROWS])

    def test_extra_replaces_the_defaults(self):
        fixed = ["grenade_type", "grenade_entity_id", "x", "y", "z", "tick"]
        self.assertEqual(list(self.parser.parse_infernos(extra=[])), fixed)
        only_count = self.parser.parse_infernos(extra=["m_fireCount"])
        self.assertEqual(list(only_count), ["m_fireCount"] + fixed)
        self.assertEqual(only_count["m_fireCount"], [r[1] for r in FIRE_ROWS])
        self.assertEqual(list(self.parser.parse_infernos(extra=None)), list(self.parser.parse_infernos()))


@unittest.skipUnless(UTILITY and os.path.exists(UTILITY), "no utility demo")
class UtilityEffects(unittest.TestCase):
    def setUp(self):
        self.parser = kestrix.DemoParser(UTILITY)

    def test_twelve_defaults_and_exact_rows(self):
        got = self.parser.parse_utility_effects()
        self.assertEqual(got, self.parser.parse_utility_effects(extra=TWELVE))
        smoke, fire = "CSmokeGrenadeProjectile", "CInferno"
        # Two smoke rows (detonation, voxel update); the fire at its start, a new cell, a new
        # block of 64 ticks, a cell going out, and at the first tick after the full packet
        # (every segment starts without signatures).
        self.assertEqual(got["grenade_type"], [smoke, smoke] + [fire] * 5)
        self.assertEqual(got["tick"], [22, 24, 32, 33, 64, 70, 101])
        self.assertEqual(got["grenade_entity_id"], [400, 400] + [500] * 5)
        self.assertEqual(got["steamid"], [AURORA, AURORA] + [None] * 5)
        self.assertEqual(got["name"], ["Aurora", "Aurora"] + [None] * 5)
        self.assertEqual(got["m_VoxelFrameData"], [bytes([1, 2, 3, 4]), bytes([9, 8, 7, 6, 5, 255])] + [None] * 5)
        self.assertEqual(got["m_nVoxelUpdate"], [1, 2] + [None] * 5)
        self.assertEqual(got["m_nVoxelFrameDataSize"], [4, 6] + [None] * 5)
        self.assertEqual(got["m_bDidSmokeEffect"], [True, True] + [None] * 5)
        self.assertEqual(got["m_nSmokeEffectTickBegin"], [22, 22] + [None] * 5)
        self.assertEqual(got["m_vSmokeDetonationPos"], [[-505.0, 522.0, 4.0]] * 2 + [None] * 5)
        burning = [[True, True], [True, True, True], [True, True, True], [False, True, True], [False, True, True]]
        self.assertEqual(got["m_bFireIsBurning"], [None, None] + burning)
        self.assertEqual(got["m_firePositions"], [None, None, CELLS_2] + [CELLS_3] * 4)
        self.assertEqual(got["m_fireParentPositions"], [None, None, PARENTS_2] + [PARENTS_3] * 4)
        # Fire props outside the cell arrays are not read for fires, nor smoke props for fires.
        for key in ("m_fireCount", "m_nFireEffectTickBegin", "m_nFireLifetime"):
            self.assertNotIn(key, got)
        lengths = {len(values) for values in got.values()}
        self.assertEqual(lengths, {7})

    def test_key_order_lists_first_in_prop_order(self):
        # The props stand in the order the classes declare them (the smoke's, then the fire's);
        # the list-like columns come first in that order (parse_infernos reverses them).
        self.assertEqual(list(self.parser.parse_utility_effects()), [
            "m_vSmokeDetonationPos", "m_VoxelFrameData", "m_firePositions", "m_fireParentPositions",
            "m_bFireIsBurning", "m_bDidSmokeEffect", "m_nSmokeEffectTickBegin", "m_nVoxelUpdate",
            "m_nVoxelFrameDataSize"] + FIXED_KEYS)
        infernos = self.parser.parse_infernos(extra=["m_firePositions", "m_fireParentPositions", "m_bFireIsBurning"])
        self.assertEqual(list(infernos)[:3], ["m_bFireIsBurning", "m_fireParentPositions", "m_firePositions"])

    def test_no_props_only_the_fixed_columns(self):
        got = self.parser.parse_utility_effects(extra=[])
        # Without m_bDidSmokeEffect no smoke row; the fire rows keep their fixed cells.
        self.assertEqual(list(got), ["grenade_type", "grenade_entity_id", "x", "y", "z", "tick"])
        self.assertEqual(got["grenade_type"], ["CInferno"] * 3)
        self.assertEqual(got["tick"], [32, 64, 101])


ITEM_DROP_KEYS = ["account_id", "def_index", "dropreason", "inventory", "item_id", "paint_index", "paint_seed",
                  "paint_wear", "custom_name"]


class ItemDrops(unittest.TestCase):
    @unittest.skipUnless(UTILITY and os.path.exists(UTILITY), "no utility demo")
    def test_the_nine_columns(self):
        got = kestrix.DemoParser(UTILITY).parse_item_drops()
        self.assertEqual(list(got), ITEM_DROP_KEYS)
        self.assertEqual(got, {
            "account_id": [123456, None], "def_index": [7, 1], "dropreason": [2, None], "inventory": [5, None],
            "item_id": [0x8000000000000123, 77], "paint_index": [44, None], "paint_seed": [321, 0],
            "paint_wear": [1056964608, None],  # the 32 bits of 0.5, not a float
            "custom_name": ["Lucky", None],
        })

    @unittest.skipUnless(ZOO and os.path.exists(ZOO), "no zoo demo")
    def test_no_drops_keeps_the_keys(self):
        parser = kestrix.DemoParser(ZOO)
        got = parser.parse_item_drops()
        self.assertEqual(list(got), ITEM_DROP_KEYS)
        self.assertEqual(set(map(len, got.values())), {0})
        self.assertGreater(parser.last_parse_seconds(), 0.0)
        self.assertEqual(parser.parse_grenades(), {})


class Failures(unittest.TestCase):
    def test_a_failed_parse_raises_and_keeps_the_duration(self):
        with tempfile.NamedTemporaryFile(suffix=".dem") as empty:
            parser = kestrix.DemoParser(empty.name)
            for method in (parser.parse_grenades, parser.parse_infernos, parser.parse_utility_effects,
                           parser.parse_item_drops):
                with self.subTest(method=method.__name__):
                    with self.assertRaises(module_exception()) as raised:
                        method()
                    self.assertEqual(str(raised.exception), "UnknownFile")
                    self.assertEqual(parser.last_parse_seconds(), 0.0)

    def test_signatures(self):
        cases = {
            "parse_grenades": "(self, /, *, extra=None, grenades=True)",
            "parse_infernos": "(self, /, *, extra=None)",
            "parse_utility_effects": "(self, /, *, extra=None)",
            "parse_item_drops": "(self, /)",
        }
        for name, signature in cases.items():
            with self.subTest(method=name):
                self.assertEqual(str(inspect.signature(getattr(kestrix.DemoParser, name))), signature)


class OnTheRecordings(unittest.TestCase):
    def test_grenade_rows_are_the_projectiles_the_demo_library_sees(self):
        paths = demo_paths() + ([("utility", UTILITY)] if UTILITY and os.path.exists(UTILITY) else [])
        for name, path in paths:
            with self.subTest(demo=name):
                reference = reference_of(path)
                alive = {}
                for p in reference["projectiles"]:
                    alive.setdefault((p["index"], p["class"]), []).append((p["first_tick"], p["last_tick"]))
                got = kestrix.DemoParser(path).parse_grenades()
                if not got:
                    self.assertFalse([p for p in reference["projectiles"] if "Projectile" in p["class"]
                                      and p["owner_pawn"] is not None])
                    continue
                lengths = {len(values) for values in got.values()}
                self.assertEqual(len(lengths), 1)
                # Players with a SteamID have a player record (bots have none, so their grenades no rows).
                known = {s["name"] for s in reference["controller_states"] if s["name"] and s["steamid"]}
                for i in range(len(got["tick"])):
                    key = (got["grenade_entity_id"][i], got["grenade_type"][i])
                    self.assertIn(key, alive)
                    self.assertTrue(any(a <= got["tick"][i] <= b for a, b in alive[key]), key)
                    self.assertIn(got["name"][i], known)
                    for axis in ("x", "y", "z"):
                        value = got[axis][i]
                        if value is not None:
                            self.assertTrue(math.isfinite(value) and abs(value) < 32768.0)
                # Every projectile that lived while ticks were collected and had a known owner
                # has rows.
                seen = set(zip(got["grenade_entity_id"], got["grenade_type"]))
                for p in reference["projectiles"]:
                    if "Projectile" in p["class"] and p["owner_name"] in known and p["last_tick"] > p["first_tick"]:
                        self.assertIn((p["index"], p["class"]), seen)

    def test_infernos_and_utility_effects_keep_their_shape(self):
        for name, path in demo_paths():
            with self.subTest(demo=name):
                parser = kestrix.DemoParser(path)
                fires = parser.parse_infernos()
                effects = parser.parse_utility_effects()
                for table in (fires, effects):
                    self.assertLessEqual(len({len(v) for v in table.values()}), 1)
                if fires:
                    self.assertEqual(set(fires["grenade_type"]), {"CInferno"})
                    for positions, burning in zip(fires.get("m_firePositions", []), fires.get("m_bFireIsBurning", [])):
                        if positions is not None:
                            self.assertTrue(all(len(p) == 3 for p in positions))
                        if burning is not None:
                            self.assertTrue(all(isinstance(b, bool) for b in burning))
                if effects:
                    self.assertTrue(set(effects["grenade_type"]) <= {"CInferno", "CSmokeGrenadeProjectile"})
                    for data in effects.get("m_VoxelFrameData", []):
                        self.assertTrue(data is None or isinstance(data, bytes))
                    self.assertLessEqual(len(effects["tick"]), len(fires.get("tick", [])) + len(
                        parser.parse_grenades().get("tick", [])))


if __name__ == "__main__":
    unittest.main()
