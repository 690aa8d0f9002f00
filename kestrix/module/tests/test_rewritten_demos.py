"""The demo-writing tools (morrand, veltrix, tarsel) run as a user runs them, on the recordings
and on built matches with full packets later in the file. Their output is read by the demo
library (tessel_reference: played from the start, and seeking to every full packet in turn)
and by kestrix (parallel segments and one segment): all four readers give the same rows, tick
by tick, for the props the rewrite touched (names, game phase, sky handle) and for props it
left alone; the touched props hold the new values at every tick and everything else reads as
it did in the input."""

import hashlib
import json
import os
import re
import subprocess
import tempfile
import unittest

import kestrix

from test_kestrix import DEMO_DIR, RECORDINGS, SAMPLE

REFERENCE_TOOL = os.environ.get("KESTRIX_TESSEL_REFERENCE", "")
TOOLS_DIR = os.environ.get("KESTRIX_TOOLS_DIR", "")
# The recordings' layout twice: with the string-tables frame, and without it, where the sign-on
# create messages are the library's only carrier of the baselines before the first full packet.
BUILT = [("layout", os.environ.get("KESTRIX_LAYOUT_DEMO", "")),
         ("signon layout", os.environ.get("KESTRIX_SIGNON_LAYOUT_DEMO", "")), ("sample", SAMPLE),
         ("events", os.environ.get("KESTRIX_EVENTS_DEMO", ""))]

PROPS = ["game_phase", "health", "X", "Y", "team_num", "is_alive", "active_weapon_name"]
COLUMNS = PROPS + ["tick", "steamid", "name"]
SKY = ["tick", "index", "handle"]
TARGET_SKY = 0x5EED00000000CAFE
TERMINAL, LIVE = 5, 3


def tool(name):
    return os.path.join(TOOLS_DIR, name)


def inputs():
    demos = [(name, os.path.join(DEMO_DIR, name + ".dem")) for name in RECORDINGS] + BUILT
    return [(name, path) for name, path in demos if path and os.path.exists(path)]


def run_tool(name, *args):
    return subprocess.run([tool(name), *args], capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=120)


class Reading:
    """One demo as every reader sees it: rows as column lists (None where a reader has no value)."""

    def __init__(self, path):
        play = json.loads(subprocess.run([REFERENCE_TOOL, path], check=True, capture_output=True, text=True,
                                         timeout=120).stdout)
        seek = json.loads(subprocess.run([REFERENCE_TOOL, path, "--seek"], check=True, capture_output=True,
                                         text=True, timeout=120).stdout)
        parser = kestrix.DemoParser(path)
        self.full_packets = seek["full_packets"]
        self.events = play["events"]
        self.rows = {"tessel": self.columns(play["tick_rows"], COLUMNS),
                     "tessel seeking": self.columns(seek["tick_rows"], COLUMNS),
                     "kestrix": self.columns(parser.parse_ticks(PROPS), COLUMNS),
                     "kestrix one segment": self.columns(parser.parse_ticks(PROPS, _reference=True), COLUMNS)}
        self.sky = {"tessel": self.columns(play["sky_rows"], SKY),
                    "tessel seeking": self.columns(seek["sky_rows"], SKY)}
        self.player_info = parser.parse_player_info()
        self.event_rows = dict(parser.parse_events(["all"]))

    @staticmethod
    def columns(found, keys):
        count = len(next(iter(found.values()), []))
        return {key: list(found.get(key, [None] * count)) for key in keys}

    def tessel(self):
        return self.rows["tessel"]


def first_difference(expected, actual, keys):
    """(row, key, expected value, actual value) of the first row that differs, or None."""
    count = len(expected[keys[0]])
    if len(actual[keys[0]]) != count:
        return ("row count", None, count, len(actual[keys[0]]))
    for i in range(count):
        for key in keys:
            if expected[key][i] != actual[key][i]:
                return (i, key, expected[key][i], actual[key][i])
    return None


def with_values(rows, key, change):
    out = dict(rows)
    out[key] = [change(i, v) for i, v in enumerate(rows[key])]
    return out


@unittest.skipUnless(REFERENCE_TOOL and os.path.exists(REFERENCE_TOOL) and TOOLS_DIR and
                     os.path.exists(tool("morrand")), "tools or tessel_reference not built")
class RewrittenDemosReadTheSameEverywhere(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.demos = [(name, path, Reading(path)) for name, path in inputs()]
        if not cls.demos:
            raise unittest.SkipTest("no demos")
        cls.scratch = tempfile.TemporaryDirectory()

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def output(self, name, suffix):
        return os.path.join(self.scratch.name, "%s.%s.dem" % (name.replace(" ", "_"), suffix))

    def assert_readers_agree(self, reading):
        reference = reading.tessel()
        self.assertGreater(len(reference["tick"]), 50)
        for reader, rows in reading.rows.items():
            self.assertIsNone(first_difference(reference, rows, COLUMNS), reader)
        self.assertIsNone(first_difference(reading.sky["tessel"], reading.sky["tessel seeking"], SKY))

    def assert_rows(self, expected, reading):
        self.assertIsNone(first_difference(expected, reading.tessel(), COLUMNS))

    def test_the_inputs_read_the_same_everywhere(self):
        for name, _, reading in self.demos:
            with self.subTest(demo=name):
                self.assert_readers_agree(reading)
                if name in ("layout", "signon layout", "events"):
                    self.assertGreater(reading.full_packets, 2)

    def test_morrand_names_reach_every_reader_at_every_tick(self):
        for name, path, before in self.demos:
            with self.subTest(demo=name):
                # The host of a recording; in a built match the first player and the one who renames.
                humans = sorted({s for s in before.tessel()["steamid"] if s})
                aliases = {steamid: "Alias %d" % i for i, steamid in enumerate(humans[::2][:2])}
                config = self.output(name, "aliases.json")
                with open(config, "w") as f:
                    json.dump({str(s): a for s, a in aliases.items()}, f)
                out = self.output(name, "aliased")
                run = run_tool("morrand", "--input", path, "--output", out, "--config", config)
                self.assertEqual(run.returncode, 0, run.stderr)
                report = json.loads(run.stdout)
                self.assertEqual(report["players"], sorted(str(s) for s in aliases))
                after = Reading(out)
                self.assert_readers_agree(after)
                rows = before.tessel()
                expected = with_values(rows, "name", lambda i, v: aliases.get(rows["steamid"][i], v))
                self.assert_rows(expected, after)
                self.assertEqual(set(after.player_info["steamid"]), set(before.player_info["steamid"]))
                for steamid, alias in zip(after.player_info["steamid"], after.player_info["name"]):
                    if steamid in aliases:
                        self.assertEqual(alias, aliases[steamid])
                self.assertEqual(self.renamed_event_keys(before, after, aliases), report["event_name_fields"])

    def renamed_event_keys(self, before, after, aliases):
        """The player fields of kestrix's event rows and the name keys of the library's
        events carry the aliases; the rest of every event is unchanged. Returns how many name
        keys changed."""
        names = set(aliases.values())
        self.assertEqual(set(after.event_rows), set(before.event_rows))
        for event, columns in after.event_rows.items():
            for prefix in ("user", "attacker", "victim", "assister"):
                for steamid, player in zip(columns.get(prefix + "_steamid", []), columns.get(prefix + "_name", [])):
                    if steamid is not None and int(steamid) in aliases:
                        self.assertEqual(player, aliases[int(steamid)], event)
        self.assertEqual(len(after.events), len(before.events))
        renamed_keys = 0
        for old, new in zip(before.events, after.events):
            self.assertEqual((new["name"], new["tick"]), (old["name"], old["tick"]))
            ids = {k["value"]["value"] for k in old["keys"] if k["key"] in ("xuid", "steamid")}
            for old_key, new_key in zip(old["keys"], new["keys"]):
                renamed = old_key["key"] in ("name", "oldname", "newname") and new_key["value"]["value"] in names
                if renamed and new_key != old_key:
                    self.assertTrue(new["name"] == "player_changename" or ids & set(aliases), new)
                    renamed_keys += 1
                else:
                    self.assertEqual(new_key, old_key)
        return renamed_keys

    def test_veltrix_phase_reaches_every_reader_at_every_tick(self):
        repaired = 0
        for name, path, before in self.demos:
            with self.subTest(demo=name):
                out = self.output(name, "repaired")
                run = run_tool("veltrix", "--input", path, "--output", out)
                self.assertEqual(run.returncode, 0, run.stderr)
                report = json.loads(run.stdout)
                rows = before.tessel()
                if TERMINAL not in rows["game_phase"]:
                    self.assertFalse(report["changed"])
                    self.assertFalse(os.path.exists(out))
                    continue
                repaired += 1
                self.assertTrue(report["changed"])
                after = Reading(out)
                self.assert_readers_agree(after)
                self.assert_rows(with_values(rows, "game_phase", lambda i, v: LIVE if v == TERMINAL else v), after)
        self.assertGreater(repaired, 0)

    def test_tarsel_sky_reaches_every_reader_at_every_tick(self):
        for name, path, before in self.demos:
            with self.subTest(demo=name):
                if not before.sky["tessel"]["tick"]:
                    continue
                out = self.output(name, "sky")
                with open(path, "rb") as f:
                    sha = hashlib.sha256(f.read()).hexdigest()
                map_name = kestrix.DemoParser(path).parse_header()["map_name"]
                run = run_tool("tarsel", "--input", path, "--output", out, "--expected-input-sha256", sha,
                               "--expected-map", map_name, "--target-handle", str(TARGET_SKY))
                self.assertEqual(run.returncode, 0, run.stderr)
                sources = {int(h) for h in re.findall(r"(\d+):", re.search(r"source_handles=\{([^}]*)\}",
                                                                           run.stdout).group(1))}
                self.assertTrue(sources)
                after = Reading(out)
                self.assert_readers_agree(after)
                self.assert_rows(before.tessel(), after)
                sky = before.sky["tessel"]
                expected = with_values(sky, "handle", lambda i, v: TARGET_SKY if v in sources else v)
                for reader, rows in after.sky.items():
                    self.assertIsNone(first_difference(expected, rows, SKY), reader)
                self.assertIn(TARGET_SKY, after.sky["tessel"]["handle"])


if __name__ == "__main__":
    unittest.main()
