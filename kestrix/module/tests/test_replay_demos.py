"""Replay files of the recordings and of a built match next to parse_ticks for the same ticks and
props: row groups in ascending round order, the row counts, each round's values, and the binary
stream made from them."""

import json
import math
import os
import random
import shutil
import tempfile
import unittest

import kestrix

from test_recordings import demo_paths
from test_replay import decode_stream

DemoParser = kestrix.DemoParser
EVENTS_DEMO = os.environ.get("KESTRIX_EVENTS_DEMO", "")

PROPS = ["X", "Y", "Z", "yaw", "health", "armor_value", "team_num", "is_alive", "has_helmet", "has_defuser",
         "balance", "current_equip_value", "flash_duration", "inventory", "active_weapon_name", "player_color"]


def demos():
    paths = demo_paths()
    if EVENTS_DEMO and os.path.exists(EVENTS_DEMO):
        paths.append(("events", EVENTS_DEMO))
    return paths


def as_file_value(value):
    """A parse_ticks value as the replay file holds it: string lists as compact JSON arrays."""
    if isinstance(value, list):
        return json.dumps(value, separators=(",", ":"), ensure_ascii=False)
    return value


def same(a, b):
    return a == b or (isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b))


@unittest.skipUnless(hasattr(DemoParser, "parse_ticks"), "the per-tick parse is not built yet")
class ReplayFilesOfDemos(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestrix-replay-demos-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def check_demo(self, path):
        parser = DemoParser(path)
        wanted = list(range(64, 240000, 1499))
        order = list(wanted)
        random.Random(16).shuffle(order)
        # Rounds -1 to 4 in shuffled order; the first tick is given again with a later round.
        ticks = order + [order[0]]
        rounds = [i % 6 - 1 for i in range(len(order))] + [11]
        final_round = dict(zip(ticks, rounds))

        reference = parser.parse_ticks(PROPS, ticks=wanted)
        out = os.path.join(self.folder, "replay.parquet")
        result = parser.write_replay_parquet(out, PROPS, ticks, rounds)
        self.assertGreater(parser.last_parse_seconds(), 0.0)

        groups = {}
        for i, tick in enumerate(reference["tick"]):
            if tick is not None and tick in final_round:
                groups.setdefault(final_round[tick], []).append(i)
        self.assertTrue(groups, "no rows at the chosen ticks")
        self.assertEqual(list(result), ["row_groups", "rows", "parquet_rows"])
        self.assertEqual(result["rows"], len(reference["tick"]))
        self.assertEqual(result["parquet_rows"], sum(len(g) for g in groups.values()))
        self.assertEqual(result["row_groups"], [{"round_number": r, "row_group": k, "rows": len(groups[r])}
                                                for k, r in enumerate(sorted(groups))])

        for k, r in enumerate(sorted(groups)):
            got = DemoParser.read_replay_parquet_round(out, k)
            rows = groups[r]
            self.assertEqual(list(got)[0], "round_number")
            self.assertEqual(got["round_number"], [r] * len(rows))
            for name, values in reference.items():
                expected = [as_file_value(values[i]) for i in rows]
                if name not in got:
                    self.assertTrue(all(v is None for v in values), name)
                    continue
                self.assertEqual(len(got[name]), len(rows), name)
                for a, b in zip(got[name], expected):
                    self.assertTrue(same(a, b), (name, a, b))
            self.assertEqual(set(got) - {"round_number"} - set(reference), set())
        self.check_stream(out, reference, groups)

    def check_stream(self, out, reference, groups):
        """The stream of the first round carries, at every sample tick, the players of both teams."""
        first = sorted(groups)[0]
        sample = sorted({reference["tick"][i] for i in groups[first]}) + [-5]
        data = DemoParser.read_replay_parquet_round_binary(out, 0, sample, '{"fps": 8}')
        metadata, ticks, offsets, columns = decode_stream(data)
        self.assertEqual(ticks, sample)
        strings = metadata["strings"]
        r = 0
        for f, tick in enumerate(sample):
            players = [i for i in groups[first] if reference["tick"][i] == tick and reference["team_num"][i] in (2, 3)]
            self.assertEqual(offsets[f + 1] - offsets[f], len(players), tick)
            for i in players:
                self.assertEqual(columns["teamNum"][r], reference["team_num"][i])
                self.assertEqual(columns["steamid"][r], reference["steamid"][i] or 0)
                self.assertEqual(strings[columns["nameId"][r]], reference["name"][i] or "")
                self.assertEqual(columns["health"][r], reference["health"][i] or 0)
                for key, name in (("x", "X"), ("y", "Y"), ("z", "Z")):
                    self.assertTrue(same(columns[key][r], reference[name][i] or 0.0), (key, tick))
                r += 1
        self.assertEqual(r, metadata["row_count"])

    def test_each_demo(self):
        for name, path in demos():
            with self.subTest(demo=name):
                self.check_demo(path)

    def test_unwritable_columns_and_unknown_names(self):
        for name, path in demos()[:1]:
            parser = DemoParser(path)
            out = os.path.join(self.folder, "vectors.parquet")
            with self.assertRaises(Exception) as caught:
                parser.write_replay_parquet(out, ["X", "aim_punch_angle"], [1000, 2000], [1, 2])
            self.assertTrue(str(caught.exception).startswith("unsupported replay parquet column type: "),
                            str(caught.exception))
            self.assertFalse(os.path.exists(out))
            # An unknown name resolves to itself and simply collects nothing.
            result = parser.write_replay_parquet(out, ["X", "no_such_prop_at_all"], [1000, 2000], [1, 2])
            self.assertNotIn("no_such_prop_at_all", DemoParser.read_replay_parquet_round(out, 0))
            self.assertGreater(result["parquet_rows"], 0)
            with self.assertRaises(Exception) as caught:
                parser.write_replay_parquet(os.path.join(self.folder, "no", "such", "dir.parquet"), ["X"], [1000], [1])
            self.assertTrue(str(caught.exception).startswith("create replay parquet failed: "), str(caught.exception))


if __name__ == "__main__":
    unittest.main()
