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


class ReplayFilesOfDemos(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="kestrix-replay-demos-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def check_demo(self, path):
        parser = DemoParser(path)
        wanted = list(range(0, 700))
        order = list(wanted)
        random.Random(16).shuffle(order)
        # Rounds -1 to 4 in shuffled order; the first tick is given again with a later round.
        ticks = order + [order[0]]
        rounds = [i % 6 - 1 for i in range(len(order))] + [11]
        final_round = dict(zip(ticks, rounds))

        out = os.path.join(self.folder, "replay.parquet")
        result = parser.write_replay_parquet(out, PROPS, ticks, rounds)
        self.assertGreater(parser.last_parse_seconds(), 0.0)
        self.assertEqual(list(result), ["row_groups", "rows", "parquet_rows"])
        groups = result["row_groups"]
        numbers = [g["round_number"] for g in groups]
        self.assertEqual(numbers, sorted(set(numbers)))
        self.assertEqual([g["row_group"] for g in groups], list(range(len(groups))))
        self.assertEqual(result["parquet_rows"], sum(g["rows"] for g in groups))
        self.assertGreaterEqual(result["rows"], result["parquet_rows"])
        self.assertGreater(result["parquet_rows"], 0)

        read = []
        for g in groups:
            got = DemoParser.read_replay_parquet_round(out, g["row_group"])
            self.assertEqual(list(got)[0], "round_number")
            self.assertEqual(got["round_number"], [g["round_number"]] * g["rows"])
            self.assertTrue(all(len(values) == g["rows"] for values in got.values()))
            self.assertEqual({final_round[t] for t in got["tick"]}, {g["round_number"]})
            self.assertEqual(set(got) - {"round_number"} - set(PROPS), {"tick", "steamid", "name"})
            read.append(got)
        with self.assertRaises(ValueError):
            DemoParser.read_replay_parquet_round(out, len(groups))
        self.check_values(parser, wanted, final_round, result, read)
        self.check_stream(out, read[0])

    def check_values(self, parser, wanted, final_round, result, read):
        """Each round holds the rows parse_ticks gives for the same ticks and props."""
        reference = parser.parse_ticks(PROPS, ticks=wanted)
        rows_of = {}
        for i, tick in enumerate(reference["tick"]):
            if tick is not None and tick in final_round:
                rows_of.setdefault(final_round[tick], []).append(i)
        self.assertEqual(result["rows"], len(reference["tick"]))
        self.assertEqual([g["round_number"] for g in result["row_groups"]], sorted(rows_of))
        for g, got in zip(result["row_groups"], read):
            rows = rows_of[g["round_number"]]
            for name, values in reference.items():
                if name not in got:
                    self.assertTrue(all(values[i] is None for i in rows), name)
                    continue
                expected = [as_file_value(values[i]) for i in rows]
                for a, b in zip(got[name], expected):
                    self.assertTrue(same(a, b), (name, a, b))

    def check_stream(self, out, rows):
        """The first round's stream carries, at every sample tick, the players of both teams."""
        sample = sorted(set(rows["tick"])) + [-5]
        data = DemoParser.read_replay_parquet_round_binary(out, 0, sample, '{"fps": 8}')
        metadata, ticks, offsets, columns = decode_stream(data)
        self.assertEqual(ticks, sample)
        strings = metadata["strings"]
        r = 0
        for f, tick in enumerate(sample):
            players = [i for i, t in enumerate(rows["tick"]) if t == tick and rows["team_num"][i] in (2, 3)]
            self.assertEqual(offsets[f + 1] - offsets[f], len(players), tick)
            for i in players:
                self.assertEqual(columns["teamNum"][r], rows["team_num"][i])
                self.assertEqual(columns["steamid"][r], rows["steamid"][i] or 0)
                self.assertEqual(strings[columns["nameId"][r]], rows["name"][i] or "")
                self.assertEqual(columns["health"][r], rows["health"][i] or 0)
                self.assertEqual(columns["balance"][r], rows["balance"][i] or 0)
                for key, name in (("x", "X"), ("y", "Y"), ("z", "Z"), ("yaw", "yaw")):
                    self.assertTrue(same(columns[key][r], rows[name][i] or 0.0), (key, tick))
                r += 1
        self.assertEqual(r, metadata["row_count"])

    def test_each_demo(self):
        for name, path in demos():
            with self.subTest(demo=name):
                self.check_demo(path)

    def test_refusals_and_replacement(self):
        for name, path in demos()[:1]:
            parser = DemoParser(path)
            out = os.path.join(self.folder, "replay.parquet")
            first = parser.write_replay_parquet(out, ["X"], [100, 200], [1, 2])
            with open(out, "rb") as f:
                good = f.read()
            # A column of vectors (the eye angles, which the recordings and the builder's
            # demos have) is refused before the file is touched.
            with self.assertRaises(Exception) as caught:
                parser.write_replay_parquet(out, ["X", "CCSPlayerPawn.m_angEyeAngles"], [100, 200], [1, 2])
            self.assertTrue(str(caught.exception).startswith("unsupported replay parquet column type: "),
                            str(caught.exception))
            with open(out, "rb") as f:
                self.assertEqual(f.read(), good)
            self.assertEqual(os.listdir(self.folder), ["replay.parquet"])
            # An unknown name resolves to itself and collects nothing; the file is replaced.
            second = parser.write_replay_parquet(out, ["X", "no_such_prop_at_all"], [100, 200, 300], [5, 5, 5])
            self.assertEqual([g["round_number"] for g in first["row_groups"]], [1, 2])
            self.assertEqual([g["round_number"] for g in second["row_groups"]], [5])
            round5 = DemoParser.read_replay_parquet_round(out, 0)
            self.assertNotIn("no_such_prop_at_all", round5)
            self.assertEqual(sorted(set(round5["tick"])), [100, 200, 300])
            self.assertEqual(os.listdir(self.folder), ["replay.parquet"])
            with self.assertRaises(Exception) as caught:
                parser.write_replay_parquet(os.path.join(self.folder, "no", "such", "dir.parquet"), ["X"], [100], [1])
            self.assertTrue(str(caught.exception).startswith("create replay parquet failed: "), str(caught.exception))
            # Ticks that no row has (past the demo's end): the parse collects nothing, not even
            # the tick column, and the file is left as it was.
            with open(out, "rb") as f:
                good = f.read()
            for ticks in ([10 ** 9], [10 ** 9, -5]):
                with self.assertRaises(Exception) as caught:
                    parser.write_replay_parquet(out, ["X"], ticks, [1] * len(ticks))
                self.assertEqual(str(caught.exception), "replay parse returned no rows for requested ticks")
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), good)
            self.assertEqual(os.listdir(self.folder), ["replay.parquet"])


if __name__ == "__main__":
    unittest.main()
