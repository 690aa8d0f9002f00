"""The parse methods on the real recordings and on the bundled sample, compared with what the
demo library (through the tessel_reference tool) reads from the same files."""

import collections
import json
import math
import os
import struct
import subprocess
import unittest

import kestrix

from test_kestrix import DEMO_DIR, RECORDINGS, SAMPLE, module_exception

REFERENCE_TOOL = os.environ.get("KESTRIX_TESSEL_REFERENCE", "")

# Event names the second pass records for rows it makes itself (chat, console variables, bullet
# hits, ranks, round ends, purchases, first connects).
DERIVED_EVENTS = {
    "server_cvar", "chat_message", "server_message", "fire_bullets", "player_bullet_hit", "rank_update",
    "round_end", "round_officially_ended", "item_purchase", "item_sold", "player_first_connect", "round_start",
}
# Game-event keys that name players; rows carry the resolved player fields instead.
PLAYER_KEYS = {"userid", "victim", "attacker", "assister", "userid_pawn", "victim_pawn", "attacker_pawn",
               "assister_pawn"}
# Kinds of rows never made from game events.
NEVER_ROWS = {"player_connect", "server_cvar"}


def f32(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def demo_paths():
    paths = [(name, os.path.join(DEMO_DIR, name + ".dem")) for name in RECORDINGS]
    paths.append(("sample", SAMPLE))
    return [(name, path) for name, path in paths if path and os.path.exists(path)]


def reference_of(path):
    out = subprocess.run([REFERENCE_TOOL, path], check=True, capture_output=True, text=True)
    return json.loads(out.stdout)


def is_grenade_name(name):
    return "CCSPlayer" not in name and any(w in name for w in ("Molo", "Inc", "Infer", "Projectile", "Grenade", "Flash"))


def is_weapon_class(name):
    p = name.split(".")[0]
    return ((("Weapon" in p or "AK" in p) and "Player" not in p) or any(w in p for w in (
        "Knife", "CDEagle", "C4", "Molo", "Inc", "Infer")) or (
        any(w in p for w in ("Projectile", "Grenade", "Flash")) and "Player" not in p))


def updated_field_name(name):
    """The name under which an updated field is listed, or None when it is not listed."""
    p = name.split(".")[0]
    if p not in ("CCSTeam", "CCSPlayerPawn", "CCSGameRulesProxy", "CCSPlayerController"):
        looks_like_weapon = (("Weapon" in p or "AK" in p) and "Player" not in p) or "CDEagle" in p
        if not looks_like_weapon and not is_grenade_name(name):
            return None
    rest = ".".join(name.split(".")[1:])
    if is_grenade_name(name):
        return "Grenade." + rest
    if is_weapon_class(name):
        return "Weapon." + rest
    return name


def leaf_key(name):
    """(first piece, last named piece) of a listed field name. The module names a nested
    serializer's fields after the serializer's type and lists array fields once; the demo
    library names them after the field and numbers array elements, so the two meet here."""
    pieces = name.split(".")
    return pieces[0], [p for p in pieces if not p.isdigit()][-1]


def expected_player_info(reference):
    """One record per steamid the player table keeps: humans (steamid not 0) off the
    spectator team with a pawn, as their controller was last seen so."""
    last = {}
    for state in reference["controller_states"]:
        if state["steamid"] == 0 or state["team"] == 1 or state["pawn"] in (None, 16383):
            continue
        if state["steamid"] is None:
            continue
        last[state["steamid"]] = state
    rows = [last[s] for s in sorted(last)]
    return {"steamid": [r["steamid"] for r in rows], "name": [r["name"] for r in rows],
            "team_number": [r["team"] for r in rows]}


def event_value(value):
    kind, v = value["kind"], value["value"]
    if kind == "Float":
        return f32(v)
    if kind == "String":
        return v
    if kind == "Bool":
        return bool(v)
    return int(v)


@unittest.skipUnless(REFERENCE_TOOL and os.path.exists(REFERENCE_TOOL), "tessel_reference not built")
class AgainstTheDemoLibrary(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.demos = [(name, path, reference_of(path)) for name, path in demo_paths()]
        if not cls.demos:
            raise unittest.SkipTest("no demos")

    def test_header(self):
        for name, path, reference in self.demos:
            with self.subTest(demo=name):
                self.assertEqual(kestrix.DemoParser(path).parse_header(), reference["header"])

    def test_list_game_events(self):
        for name, path, reference in self.demos:
            with self.subTest(demo=name):
                parser = kestrix.DemoParser(path)
                first = parser.list_game_events()
                self.assertGreater(parser.last_parse_seconds(), 0.0)
                self.assertEqual(len(first), len(set(first)))
                self.assertEqual(set(parser.list_game_events()), set(first))
                met = {event["name"] for event in reference["events"]}
                self.assertLessEqual(met, set(first))
                self.assertLessEqual(set(first) - met, DERIVED_EVENTS)

    def test_event_counts(self):
        expected = {"14090": {"player_hurt": 12, "player_death": 2}, "14150_ag2": {"weapon_fire": 22, "player_hurt": 7}}
        for name, path, reference in self.demos:
            with self.subTest(demo=name):
                tables = dict(kestrix.DemoParser(path).parse_events(["all"]))
                counts = {event: max((len(v) for v in table.values()), default=0) for event, table in tables.items()}
                met = collections.Counter(e["name"] for e in reference["events"])
                for event, count in met.items():
                    if event in NEVER_ROWS or event in DERIVED_EVENTS:
                        continue
                    self.assertEqual(counts.get(event), count, event)
                self.assertNotIn("player_connect", counts)
                for event, count in expected.get(name, {}).items():
                    self.assertEqual(counts[event], count, event)
                for table in tables.values():
                    self.assertEqual(list(table), sorted(table))
                    self.assertEqual(len({len(v) for v in table.values()}), 1)

    def test_event_values_key_by_key(self):
        for name, path, reference in self.demos:
            tables = dict(kestrix.DemoParser(path).parse_events(["all"]))
            by_name = collections.defaultdict(list)
            for event in reference["events"]:
                by_name[event["name"]].append(event)
            names = {s["name"] for s in reference["controller_states"] if s["name"] is not None}
            # Event rows carry steamids as decimal texts.
            steamids = {str(s["steamid"]) for s in reference["controller_states"] if s["steamid"] is not None}
            for event, rows in by_name.items():
                if event in NEVER_ROWS or event in DERIVED_EVENTS:
                    continue
                table = tables[event]
                for i, row in enumerate(rows):
                    with self.subTest(demo=name, event=event, row=i):
                        self.assertEqual(table["tick"][i], row["tick"])
                        for item in row["keys"]:
                            key = item["key"]
                            if key in PLAYER_KEYS or key == "hitgroup":
                                continue
                            got = table[key][i]
                            want = event_value(item["value"])
                            if isinstance(want, float) and math.isnan(want):
                                self.assertTrue(math.isnan(got))
                            else:
                                self.assertEqual(got, want, key)
                                self.assertIs(type(got), type(want), key)
                for column, values in table.items():
                    if column.endswith("_name") and column != "weapon_name":
                        self.assertLessEqual({v for v in values if v is not None} - names, set(), column)
                    if column.endswith("_steamid"):
                        self.assertLessEqual({v for v in values if v not in (None, "0")} - steamids, set(), column)

    def test_list_updated_fields(self):
        for name, path, reference in self.demos:
            with self.subTest(demo=name):
                listed = kestrix.DemoParser(path).list_updated_fields()
                self.assertEqual(listed, sorted(set(listed), key=lambda s: s.encode()))
                expected = {leaf_key(r) for r in map(updated_field_name, reference["field_names"]) if r}
                got = {leaf_key(n) for n in listed}
                self.assertLessEqual(got, expected)
                # Fields of classes the prop controller does not walk (the observer pawn) and the
                # game-mode rules behind a second pointer have no prop path and are not listed.
                unnamed = {("Grenade", "m_flFlashDuration"), ("Grenade", "m_flFlashMaxAlpha"),
                           ("CCSGameRulesProxy", "m_flDMBonusStartTime"),
                           ("CCSGameRulesProxy", "m_flDMBonusTimeLength"),
                           ("CCSGameRulesProxy", "m_sDMBonusWeapon")}
                self.assertLessEqual(expected - got, unnamed)
                self.assertNotIn("Grenade.", listed)

    def test_player_info(self):
        for name, path, reference in self.demos:
            with self.subTest(demo=name):
                info = kestrix.DemoParser(path).parse_player_info()
                self.assertEqual(list(info), ["steamid", "name", "team_number"])
                self.assertEqual(info, expected_player_info(reference))

    def test_skins_and_voice_shapes(self):
        keys = ["def_index", "item_id", "paint_index", "paint_seed", "paint_wear", "custom_name", "steamid"]
        for name, path, reference in self.demos:
            with self.subTest(demo=name):
                parser = kestrix.DemoParser(path)
                skins = parser.parse_skins()
                self.assertEqual(list(skins), keys)
                self.assertEqual(len({len(v) for v in skins.values()}), 1)
                for key in keys:
                    allowed = (str, type(None)) if key == "custom_name" else (int, type(None))
                    self.assertTrue(all(isinstance(v, allowed) for v in skins[key]), key)
                voice = parser.parse_voice()
                with_audio = [v for v in reference["voice"] if v["has_audio"]]
                self.assertEqual(len(voice), len(with_audio))
                for got, want in zip(voice, with_audio):
                    self.assertEqual(list(got), ["tick", "steamid", "bytes"])
                    self.assertEqual((got["tick"], got["steamid"], len(got["bytes"])),
                                     (want["tick"], want["xuid"], want["bytes"]))
                    self.assertIsInstance(got["bytes"], bytes)


@unittest.skipUnless(SAMPLE and os.path.exists(SAMPLE), "sample demo absent")
class EventMethodsOnTheSample(unittest.TestCase):
    def setUp(self):
        self.parser = kestrix.DemoParser(SAMPLE)

    def test_parse_event_and_parse_events_agree(self):
        tables = dict(self.parser.parse_events(["all"]))
        self.assertTrue(tables)
        for event, table in tables.items():
            with self.subTest(event=event):
                self.assertEqual(self.parser.parse_event(event), table)

    def test_what_the_built_match_holds(self):
        # The builder's small match: eight humans and two bots, "Cobalt" renamed at tick 100,
        # one round won by the terrorists at tick 300.
        self.assertEqual(self.parser.parse_event("round_end"),
                         {"message": ["#SFUI_Notice_Terrorists_Win"], "reason": [9], "tick": [300], "winner": [2]})
        humans = [(1, "Aurora", 2), (2, "Birch", 2), (3, "Cobalt Blue", 2), (4, "Dune", 2), (6, "Fjord", 3),
                  (7, "Garnet", 3), (8, "Halo", 3), (9, "Iris", 3)]
        self.assertEqual(self.parser.parse_player_info(), {
            "steamid": [76561198000000000 + n for n, _, _ in humans],
            "name": [name for _, name, _ in humans],
            "team_number": [team for _, _, team in humans],
        })
        self.assertEqual(self.parser.parse_voice(), [])
        skins = self.parser.parse_skins()
        self.assertEqual(skins, {key: [] for key in skins})
        self.assertEqual(len(skins), 7)

    def test_extra_player_and_other_columns(self):
        death = self.parser.parse_event("player_death", player=["health"], other=["game_time"])
        plain = self.parser.parse_event("player_death")
        self.assertEqual(set(death) - set(plain), {"attacker_health", "user_health", "game_time"})
        self.assertEqual(list(death), sorted(death))
        self.assertEqual(death["user_name"], ["Garnet"])
        self.assertTrue(all(isinstance(v, int) for v in death["user_health"] + death["attacker_health"]))

    def test_absent_events(self):
        self.assertEqual(self.parser.parse_event("no_such_event"), [])
        self.assertEqual(self.parser.parse_events([]), [])
        self.assertEqual(self.parser.parse_events(["no_such_event"]), [])

    def test_two_names_give_two_tuples(self):
        tables = dict(self.parser.parse_events(["all"]))
        names = sorted(tables)[:2]
        result = self.parser.parse_events(names)
        self.assertEqual(sorted(name for name, _ in result), names)
        for name, table in result:
            self.assertIsInstance(name, str)
            self.assertEqual(table, tables[name])

    def test_failed_parse_keeps_the_duration(self):
        self.parser.parse_event("player_death")
        seconds = self.parser.last_parse_seconds()
        self.assertGreater(seconds, 0.0)
        self.parser.parse_header()
        self.assertEqual(self.parser.last_parse_seconds(), seconds)
        with self.assertRaises(TypeError):
            self.parser.parse_event(1)
        self.assertEqual(self.parser.last_parse_seconds(), seconds)


class AColumnOfTwoKinds(unittest.TestCase):
    """In 14090 the input history that the "player_hurt" rows carry for their victims comes in
    two value kinds, which no column can hold."""

    def setUp(self):
        path = os.path.join(DEMO_DIR, "14090.dem")
        if not os.path.exists(path):
            self.skipTest("recording absent")
        self.parser = kestrix.DemoParser(path)

    def test_parse_event_gives_an_empty_list(self):
        self.assertEqual(self.parser.parse_event("player_hurt", player=["usercmd_input_history"]), [])
        self.assertNotEqual(self.parser.parse_event("player_hurt"), [])

    def test_parse_events_raises_the_conversion_error(self):
        with self.assertRaises(module_exception()) as caught:
            self.parser.parse_events(["player_hurt"], player=["usercmd_input_history"])
        self.assertTrue(str(caught.exception).startswith("ValueError: UnknownGameEventVariant("), str(caught.exception))


ZOO = os.environ.get("KESTRIX_ZOO_DEMO", "")
EVENTS = os.environ.get("KESTRIX_EVENTS_DEMO", "")


@unittest.skipUnless(EVENTS and os.path.exists(EVENTS), "built events match absent")
class TheBuiltEventsMatch(unittest.TestCase):
    """The builder's events match: what it wrote comes back through the module."""

    def setUp(self):
        self.parser = kestrix.DemoParser(EVENTS)

    def test_voice(self):
        # One packet with audio, one without (skipped), one broken (dropped by the parse).
        self.assertEqual(self.parser.parse_voice(),
                         [{"tick": 60, "steamid": 76561198000000001, "bytes": b"\x01\x02\x03\x00\xff"}])

    def test_end_of_match_items(self):
        wear = struct.unpack("<I", struct.pack("<f", 0.125))[0]
        self.assertEqual(self.parser.parse_skins(), {
            "def_index": [7, 1, 7, 1],
            "item_id": [7000, 8000, 7001, 8001],
            "paint_index": [180, 37, 180, 37],
            "paint_seed": [11, 12, 11, 12],
            "paint_wear": [wear] * 4,
            "custom_name": [None, "Deagle", None, "Deagle"],
            "steamid": [76561198000000001] * 2 + [76561198000000002] * 2,
        })

    def test_purchases_and_the_sale(self):
        purchases = self.parser.parse_event("item_purchase")
        self.assertEqual(purchases["tick"], [20, 44, 45])
        self.assertEqual(purchases["was_sold"], [True, False, False])
        self.assertEqual(purchases["item_name"], ["AK-47", "AK-47", "Desert Eagle"])
        self.assertNotIn("item_sold", dict(self.parser.parse_events(["all"])))

    def test_chat_keeps_going_past_invalid_text(self):
        chat = self.parser.parse_event("chat_message")
        self.assertEqual(chat["chat_message"][0], "gg \ufffd wp")
        self.assertEqual(chat["user_steamid"][0], "76561198000000001")

    def test_every_kind_of_row_converts(self):
        tables = dict(self.parser.parse_events(["all"]))
        for name in ("chat_message", "server_message", "server_cvar", "rank_update", "fire_bullets",
                     "player_bullet_hit", "round_end", "player_hurt", "player_death"):
            with self.subTest(event=name):
                self.assertIn(name, tables)
                self.assertEqual(len({len(column) for column in tables[name].values()}), 1)
                self.assertEqual(self.parser.parse_event(name), tables[name])


@unittest.skipUnless(ZOO and os.path.exists(ZOO), "built demo without players absent")
class ADemoWithoutPlayers(unittest.TestCase):
    def test_empty_results_keep_their_shape(self):
        parser = kestrix.DemoParser(ZOO)
        self.assertEqual(parser.parse_player_info(), {"steamid": [], "name": [], "team_number": []})
        skins = parser.parse_skins()
        self.assertEqual(list(skins), ["def_index", "item_id", "paint_index", "paint_seed", "paint_wear",
                                       "custom_name", "steamid"])
        self.assertEqual(set(map(len, skins.values())), {0})
        self.assertEqual(parser.parse_voice(), [])
        self.assertEqual(parser.parse_event("round_end"), [])
        self.assertEqual(parser.parse_events(["all"]), [])
        self.assertEqual(parser.list_game_events(), [])


if __name__ == "__main__":
    unittest.main()
