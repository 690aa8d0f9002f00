"""parse_ticks with "usercmd_" props on the recordings: the default path (the props in the row
channels' whole-file channel) and the one-segment reference path give the same columns, with and
without sparse columns; only the host's rows hold values, in the types and list forms of the
conversion; every shot of the host has its attack button down at the shot or in the row after."""

import math
import os
import unittest

import kestrix

from test_kestrix import DEMO_DIR, RECORDINGS

USERCMD = ["usercmd_buttonstate_1", "usercmd_forward_move", "usercmd_viewangle_x", "usercmd_weapon_select",
           "usercmd_subtick_moves"]
MOVE_KEYS = ["analog_forward", "analog_left", "button", "pitch_delta", "pressed", "when", "yaw_delta"]
ATTACK = 1


def recordings():
    for name in RECORDINGS:
        path = os.path.join(DEMO_DIR, name + ".dem")
        if os.path.exists(path):
            yield name, path


class UserCmdTicks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.runs = [(name, kestrix.DemoParser(path)) for name, path in recordings()]
        if not cls.runs:
            raise unittest.SkipTest("no recordings")
        cls.runs = [(name, parser, parser.parse_ticks(USERCMD)) for name, parser in cls.runs]

    def test_both_driver_paths_and_no_sparse_columns_agree(self):
        for name, parser, result in self.runs:
            with self.subTest(recording=name):
                self.assertEqual(set(result), set(USERCMD + ["tick", "steamid", "name"]))
                self.assertEqual(parser.parse_ticks(USERCMD, _reference=True), result)
                os.environ["TERVANDOLO_SPARSE_COLUMNS"] = "0"
                try:
                    self.assertEqual(parser.parse_ticks(USERCMD), result)
                    self.assertEqual(parser.parse_ticks(USERCMD, _reference=True), result)
                finally:
                    del os.environ["TERVANDOLO_SPARSE_COLUMNS"]

    def test_the_hosts_rows_hold_the_values_and_shots_press_attack(self):
        for name, parser, result in self.runs:
            with self.subTest(recording=name):
                rows = [dict(zip(result, values)) for values in zip(*result.values())]
                with_values = [r for r in rows if r["usercmd_forward_move"] is not None]
                self.assertGreater(len(with_values), len(rows) // 20)
                hosts = {r["steamid"] for r in with_values}
                self.assertEqual(len(hosts), 1)
                host = hosts.pop()
                for r in with_values:
                    self.assertIs(type(r["usercmd_buttonstate_1"]), int)
                    self.assertIs(type(r["usercmd_weapon_select"]), int)
                    self.assertIsInstance(r["usercmd_forward_move"], float)
                    self.assertFalse(math.isnan(r["usercmd_viewangle_x"]))
                    for move in r["usercmd_subtick_moves"]:
                        self.assertEqual(list(move), MOVE_KEYS)
                        self.assertIs(type(move["button"]), int)
                # 14090's host moves within ticks and shoots; the other two recordings do neither.
                if name == "14090":
                    self.assertTrue(any(r["usercmd_subtick_moves"] for r in with_values))

                host_rows = [r for r in rows if r["steamid"] == host]
                shots = parser.parse_event("weapon_fire", player=["usercmd_buttonstate_1"])
                host_shots = 0
                # A demo without the event gives an empty list.
                columns = [shots["tick"], shots["user_steamid"], shots["user_usercmd_buttonstate_1"]] if shots else []
                for tick, shooter, buttons in zip(*columns):
                    if shooter != str(host):
                        continue
                    host_shots += 1
                    after = next((r for r in host_rows if r["tick"] > tick), None)
                    down = buttons is not None and buttons & ATTACK
                    down = down or (after is not None and (after["usercmd_buttonstate_1"] or 0) & ATTACK)
                    self.assertTrue(down, f"shot at tick {tick}")
                if name == "14090":
                    self.assertGreater(host_shots, 0)


if __name__ == "__main__":
    unittest.main()
