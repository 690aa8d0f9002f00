"""parse_ticks on the recordings against the demo library (tessel_reference's tick rows): every
row and value, both driver paths, and the player, tick and prop-state filters row for row."""

import json
import os
import subprocess
import unittest

import kestrix

from test_kestrix import DEMO_DIR, RECORDINGS

REFERENCE_TOOL = os.environ.get("KESTRIX_TESSEL_REFERENCE", "")
WANTED = ["X", "Y", "Z", "health", "team_num", "is_alive", "yaw", "pitch", "active_weapon_name"]
IDENTITY = ["tick", "steamid", "name"]
State = kestrix.WantedPropState


def recordings():
    for name in RECORDINGS:
        path = os.path.join(DEMO_DIR, name + ".dem")
        if os.path.exists(path):
            yield name, path


def rows_where(columns, keep):
    """The columns restricted to the rows for which keep(row index) holds; a (scalar) column
    left without any value has no key, as a column that never received one."""
    count = len(columns["tick"])
    kept = [i for i in range(count) if keep(i)]
    out = {key: [values[i] for i in kept] for key, values in columns.items()}
    return {key: values for key, values in out.items() if any(v is not None for v in values)}


@unittest.skipUnless(REFERENCE_TOOL and os.path.exists(REFERENCE_TOOL), "tessel_reference not built")
class RecordedTicks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.runs = []
        for name, path in recordings():
            out = subprocess.run([REFERENCE_TOOL, path], check=True, capture_output=True, text=True)
            parser = kestrix.DemoParser(path)
            cls.runs.append((name, parser, json.loads(out.stdout)["tick_rows"], parser.parse_ticks(WANTED)))
        if not cls.runs:
            raise unittest.SkipTest("no recordings")

    def test_every_row_and_value_equals_the_library(self):
        for name, _, reference, result in self.runs:
            with self.subTest(recording=name):
                self.assertGreater(len(reference["tick"]), 100)
                self.assertEqual(set(result), set(WANTED + IDENTITY))
                self.assertEqual(list(result)[-3:], IDENTITY)
                for key in WANTED + IDENTITY:
                    self.assertEqual(result[key], reference[key], key)
                # Types as the conversion makes them (None only where the library has no value).
                self.assertTrue(all(isinstance(v, float) for v in result["X"] if v is not None))
                self.assertTrue(all(type(v) is int for v in result["steamid"]))
                self.assertTrue(all(type(v) is bool for v in result["is_alive"]))

    def test_both_driver_paths_and_no_sparse_columns_agree(self):
        for name, parser, _, result in self.runs:
            with self.subTest(recording=name):
                self.assertEqual(parser.parse_ticks(WANTED, _reference=True), result)
                # A segment-unsafe prop sends the default path through its two channels.
                unsafe = WANTED + ["m_pReserveAmmo", "balance"]
                channels = parser.parse_ticks(unsafe)
                self.assertEqual({k: channels[k] for k in result}, result)
                self.assertEqual(parser.parse_ticks(unsafe, _reference=True), channels)
                os.environ["TERVANDOLO_SPARSE_COLUMNS"] = "0"
                try:
                    self.assertEqual(parser.parse_ticks(WANTED), result)
                    self.assertEqual(parser.parse_ticks(unsafe), channels)
                    self.assertEqual(parser.parse_ticks(WANTED, _reference=True), result)
                finally:
                    del os.environ["TERVANDOLO_SPARSE_COLUMNS"]

    def test_players_and_ticks_keep_exactly_their_rows(self):
        for name, parser, _, result in self.runs:
            with self.subTest(recording=name):
                steamids = sorted(set(result["steamid"]))
                ticks = sorted(set(result["tick"]))[::7]
                one = steamids[0]
                cases = [
                    (dict(players=[one, 1]), lambda i: result["steamid"][i] == one),
                    (dict(ticks=ticks + [-5]), lambda i: result["tick"][i] in ticks),
                    (dict(players=(one,), ticks=ticks), lambda i: result["steamid"][i] == one
                     and result["tick"][i] in ticks),
                    (dict(players=[], ticks=[]), lambda i: True),
                ]
                for kwargs, keep in cases:
                    expected = rows_where(result, keep)
                    self.assertGreater(len(expected["tick"]), 0)
                    self.assertEqual(parser.parse_ticks(WANTED, **kwargs), expected, sorted(kwargs))

    def test_prop_states_keep_exactly_the_matching_rows(self):
        for name, parser, _, result in self.runs:
            with self.subTest(recording=name):
                alive = lambda i: result["is_alive"][i] is True  # noqa: E731
                full_health = lambda i: result["health"][i] == 100  # noqa: E731
                cases = [
                    ([State("is_alive", True)], alive),
                    ([State("is_alive", False)], lambda i: result["is_alive"][i] is False),
                    ([State("health", 50), State("health", 100)], full_health),  # the later value counts
                    ([State("is_alive", True), State("health", 100)], lambda i: alive(i) and full_health(i)),
                    ([State("Grenade.health", 7)], lambda i: True),  # keeps its prefix: no such prop
                ]
                for states, keep in cases:
                    expected = rows_where(result, keep)
                    self.assertEqual(parser.parse_ticks(WANTED, prop_states=states), expected)
                # A plain object serves as a prop state, also with the players filter.
                one = result["steamid"][0]
                plain = type("Plain", (), {"prop": "is_alive", "state": True})()
                self.assertEqual(parser.parse_ticks(WANTED, players=[one], prop_states=[plain]),
                                 rows_where(result, lambda i: alive(i) and result["steamid"][i] == one))

    def test_a_state_of_another_kind_never_matches(self):
        # health holds signed, team_num unsigned 32-bit values; 1 is no bool.
        for name, parser, _, result in self.runs:
            with self.subTest(recording=name):
                team = result["team_num"][-1]
                self.assertEqual(parser.parse_ticks(WANTED, prop_states=[State("team_num", team)]), {})
                self.assertEqual(parser.parse_ticks(WANTED, prop_states=[State("is_alive", 1)]), {})
                self.assertEqual(parser.parse_ticks(WANTED, prop_states=[State("health", 100.0)]), {})

    def test_names_the_caller_wrote(self):
        for name, parser, _, result in self.runs:
            with self.subTest(recording=name):
                # A prop state's spelling names the column of the prop it resolves to.
                renamed = parser.parse_ticks(["health", "X"], prop_states=[State("Weapon.health", 100)])
                self.assertEqual(set(renamed), {"Weapon.health", "X"} | set(IDENTITY))
                self.assertEqual(list(renamed)[-3:], IDENTITY)
                full_health = rows_where(result, lambda i: result["health"][i] == 100)
                self.assertEqual(renamed["Weapon.health"], full_health["health"])
                self.assertEqual(renamed["X"], full_health["X"])
                # Two names of one path give one key, the later name's.
                both = parser.parse_ticks(["health", "CCSPlayerPawn.m_iHealth"])
                self.assertEqual(list(both), ["CCSPlayerPawn.m_iHealth"] + IDENTITY)
                self.assertEqual(both["CCSPlayerPawn.m_iHealth"], result["health"])

    def test_weapon_records_through_json(self):
        # The cosmetics column takes the JSON detour; the ids column is converted directly.
        wanted = ["inventory_weapon_cosmetics", "inventory_as_ids", "weapon_stickers"]
        for name, parser, _, result in self.runs:
            with self.subTest(recording=name):
                columns = parser.parse_ticks(wanted)
                self.assertEqual(list(columns)[-3:], IDENTITY)
                self.assertEqual(set(columns), set(wanted + IDENTITY))
                self.assertEqual(columns["steamid"], result["steamid"])
                self.assertEqual(columns["weapon_stickers"], [[]] * len(result["tick"]))  # missing: []
                steamids = set(result["steamid"])
                owners = 0
                for records, ids in zip(columns["inventory_weapon_cosmetics"], columns["inventory_as_ids"]):
                    self.assertEqual([r["item_def_index"] for r in records], ids)
                    for record in records:
                        self.assertEqual(list(record), sorted(record))
                        if record["original_owner_xuid"] is not None:
                            owners += 1
                            self.assertIn(record["original_owner_xuid"], steamids)  # exact above 2**53
                self.assertGreater(owners, 0)


if __name__ == "__main__":
    unittest.main()
