"""A DemoParser object keeps its demo's first pass from its first parse for the later ones: every
method, called in any order on one object, gives what it gives on a fresh object."""

import os
import tempfile
import unittest

import kestrix

from test_kestrix import DEMO_DIR

BUILT = ["KESTRIX_SAMPLE_DEMO", "KESTRIX_EVENTS_DEMO", "KESTRIX_UTILITY_DEMO", "KESTRIX_COSMETICS_DEMO",
         "KESTRIX_ZOO_DEMO"]


def demos():
    out = []
    for name in ("14090", "14132", "14150_ag2"):
        path = os.path.join(DEMO_DIR, name + ".dem")
        if DEMO_DIR and os.path.exists(path):
            out.append(path)
    out.extend(os.environ[v] for v in BUILT if os.environ.get(v) and os.path.exists(os.environ[v]))
    return out


def replay_rows(parser, folder, label):
    """The replay file of every fourth tick up to 600, read back round by round."""
    ticks = list(range(0, 600, 4))
    path = os.path.join(folder, label + ".parquet")
    written = parser.write_replay_parquet(path, ["X", "Y", "health", "inventory"], ticks,
                                          [t // 200 for t in ticks])
    return written, [kestrix.DemoParser.read_replay_parquet_round(path, g["row_group"]) for g in written["row_groups"]]


# Requests that differ in what the first pass is asked for: wanted player and other props,
# prop states, ticks and players, events, grenade and fire rows, updated fields, voice.
CALLS = [
    ("events_all", lambda p, *_: p.parse_events(["all"])),
    ("event_with_player_props", lambda p, *_: p.parse_event("player_hurt", player=["X", "health", "velocity"],
                                                           other=["total_rounds_played"])),
    ("ticks", lambda p, *_: p.parse_ticks(["X", "Y", "Z", "health", "inventory", "active_weapon_name"])),
    ("ticks_row_channels", lambda p, *_: p.parse_ticks(["X", "m_pReserveAmmo", "balance"])),
    ("ticks_reference_usercmd", lambda p, *_: p.parse_ticks(["usercmd_forward_move", "X"], _reference=True)),
    ("ticks_filtered", lambda p, *_: p.parse_ticks(["yaw", "is_alive"], ticks=list(range(0, 5000, 3)))),
    ("ticks_prop_state", lambda p, *_: p.parse_ticks(["X"], prop_states=[kestrix.WantedPropState("is_alive", True)])),
    ("player_info", lambda p, *_: p.parse_player_info()),
    ("skins", lambda p, *_: p.parse_skins()),
    ("grenades", lambda p, *_: p.parse_grenades(extra=["m_nBounces"])),
    ("infernos", lambda p, *_: p.parse_infernos()),
    ("utility_effects", lambda p, *_: p.parse_utility_effects()),
    ("item_drops", lambda p, *_: p.parse_item_drops()),
    ("updated_fields", lambda p, *_: p.list_updated_fields()),
    ("game_events", lambda p, *_: sorted(p.list_game_events())),
    ("voice", lambda p, *_: p.parse_voice()),
    ("replay", replay_rows),
]


def outcome(call, parser, folder, label):
    try:
        return ("ok", call(parser, folder, label))
    except Exception as error:  # a failure must be the same failure
        return ("error", type(error).__name__, str(error))


class FirstPassReuse(unittest.TestCase):
    def test_every_method_in_any_order_gives_what_a_fresh_object_gives(self):
        paths = demos()
        if not paths:
            self.skipTest("no demos")
        for path in paths:
            with self.subTest(demo=os.path.basename(path)), tempfile.TemporaryDirectory() as folder:
                fresh = {name: outcome(call, kestrix.DemoParser(path), folder, "fresh-" + name) for name, call in CALLS}
                self.assertEqual(fresh["events_all"][0], "ok")
                self.assertEqual(fresh["ticks"][0], "ok")
                shared = kestrix.DemoParser(path)
                # Forwards, then backwards: every request follows every other kind once.
                for order, calls in (("forwards", CALLS), ("backwards", CALLS[::-1])):
                    for name, call in calls:
                        with self.subTest(order=order, call=name):
                            self.assertEqual(outcome(call, shared, folder, f"{order}-{name}"), fresh[name])

    def test_a_failed_first_pass_keeps_failing_alike(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "cut.dem")
            source = demos()[0] if demos() else None
            if source is None:
                self.skipTest("no demos")
            with open(source, "rb") as f:
                data = f.read()
            with open(path, "wb") as f:
                f.write(data[:2000])  # inside the sign-on frames: no class info
            parser = kestrix.DemoParser(path)
            failures = set()
            for _ in range(2):
                for call in (lambda: parser.parse_events(["all"]), lambda: parser.parse_ticks(["X"])):
                    with self.assertRaises(Exception) as caught:
                        call()
                    failures.add(str(caught.exception))
            self.assertEqual(len(failures), 1, failures)
            self.assertEqual(parser.last_parse_seconds(), 0.0)


if __name__ == "__main__":
    unittest.main()
