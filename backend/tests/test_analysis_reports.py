"""The tactical coach and the recoil patterns on the builder's whole match (its scripted throws
and sprays) and on the recordings, over HTTP; and the backend's texts against the interface's
dictionaries, which must say the same."""

import json
import os
import re
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import REPO_DIR, SharedBackendTestCase, fixture_demos, kestrix_available  # noqa: E402

MATCH_DEMO = os.environ.get("VANTORA_MATCH_DEMO", "")
DICTIONARIES = REPO_DIR / "web" / "src" / "lib" / "i18n"

# The builder's sprays (tests/support/demo_builder, FullMatch): weapon, shots, pitch and yaw
# steps per shot.
SPRAYS = [("AK-47", 5, -1.2, 0.5), ("AK-47", 3, -0.8, -0.3), ("Desert Eagle", 3, -2.0, 0.0), ("AK-47", 3, -1.0, 0.2)]
# Each round: a smoke, a fire, an HE and a flash, thrown to the same spots by one player of the
# side that throws that kind (the sides switch after round 3).
SPOTS = {"smoke": (-200, -300), "molotov": (500, -500), "he": (300, 200), "flash": (100, 400)}
THROWERS = {"smoke": ("Rook", "Onyx"), "molotov": ("Sable", "Pike"), "he": ("Wren", "Ember"), "flash": ("Vex", "Quill")}


def dictionary(language: str, name: str) -> dict[str, str]:
    text = (DICTIONARIES / language / f"{name}.ts").read_text(encoding="utf-8")
    return {key: json.loads(f'"{value}"') for key, value in re.findall(r'^\s*"([^"]+)":\s*"((?:[^"\\]|\\.)*)",?$', text, re.M)}


def expected_curve(weapon: str) -> list[tuple[float, float, int]]:
    runs = [(shots, dp, dy) for w, shots, dp, dy in SPRAYS if w == weapon]
    curve = []
    for k in range(max(shots for shots, _, _ in runs)):
        present = [(dp, dy) for shots, dp, dy in runs if shots > k]
        # yaw on screen: the game's yaw grows to the left
        curve.append((sum(-k * dy for _, dy in present) / len(present), sum(k * dp for dp, _ in present) / len(present),
                      len(present)))
    return curve


class Reports:
    """Mixin: a report of a demo from the shared backend, in a language."""

    def report(self, kind, demo, status=200, locale="en", **body):
        answer = self.backend.call("POST", f"/api/demo/{kind}", json_body={"demo_path": str(demo), **body},
                                   headers={"X-CS2-Quorvis-Locale": locale})
        self.assertEqual(answer.status, status, answer)
        return answer.json()


@unittest.skipUnless(kestrix_available() and Path(MATCH_DEMO).is_file(), "needs the builder's match demo")
class BuilderMatchReportsTest(Reports, SharedBackendTestCase, unittest.TestCase):
    def test_tactical_coach(self):
        r = self.report("tactical-coach", MATCH_DEMO, tick_rate=64)
        self.assertEqual(r["map"], "de_mirage")
        self.assertEqual(r["usage"], {"total_throws": 24, "throws_with_trajectory": 24, "rounds_used": 6,
                                      "by_kind": {"smoke": 6, "flash": 6, "he": 6, "molotov": 6}})
        self.assertEqual({kind: [(z["x"], z["y"], z["count"]) for z in zones] for kind, zones in r["hot_zones"].items()},
                         {kind: [(*spot, 6)] for kind, spot in SPOTS.items()})
        self.assertEqual(sorted((p["actor"], p["kind"], p["times"], p["rounds"], p["x"], p["y"]) for p in r["repeated_patterns"]),
                         sorted((actor, kind, 3, 3, *SPOTS[kind]) for kind, actors in THROWERS.items() for actor in actors))
        self.assertIn("6 of 24", r["insights"][0])
        self.assertFalse(any("\u4e00" <= ch <= "\u9fff" for text in r["insights"] for ch in text))
        chinese = self.report("tactical-coach", MATCH_DEMO, locale="zh", tick_rate=64)
        self.assertEqual(chinese["usage"], r["usage"])
        self.assertTrue(all(any("\u4e00" <= ch <= "\u9fff" for ch in text) for text in chinese["insights"]))

    def test_recoil_patterns(self):
        import kestrix
        fire = dict(kestrix.DemoParser(MATCH_DEMO).parse_events(["weapon_fire"]))["weapon_fire"]
        guns = sum(1 for sid, weapon in zip(fire["user_steamid"], fire["weapon"]) if sid and "knife" not in weapon)
        r = self.report("recoil-pattern", MATCH_DEMO, gap_ticks=12)
        self.assertEqual((r["total_shots"], r["spray_count"]), (guns, len(SPRAYS)))
        self.assertEqual(list(r["weapons"]), ["AK-47", "Desert Eagle"])
        for weapon, found in r["weapons"].items():
            with self.subTest(weapon=weapon):
                runs = [s for s in SPRAYS if s[0] == weapon]
                self.assertEqual((found["sprays"], found["shots"]), (len(runs), sum(s[1] for s in runs)))
                expected = expected_curve(weapon)
                self.assertEqual([p["samples"] for p in found["curve"]], [n for _, _, n in expected])
                for point, (yaw, pitch, _) in zip(found["curve"], expected):
                    self.assertAlmostEqual(point["yaw"], yaw, delta=0.01)
                    self.assertAlmostEqual(point["pitch"], pitch, delta=0.01)
        # Shots six ticks apart are no spray when the gap allowed is shorter.
        self.assertEqual(self.report("recoil-pattern", MATCH_DEMO, gap_ticks=5)["weapons"], {})
        self.assertEqual(list(self.report("recoil-pattern", MATCH_DEMO, locale="zh")["weapons"])[1], "沙漠之鹰")

    def test_bad_requests(self):
        for kind, body, status in [("recoil-pattern", {"gap_ticks": 0}, 400), ("recoil-pattern", {"gap_ticks": "12"}, 400),
                                   ("tactical-coach", {"demo_path": "/no/such.dem"}, 404),
                                   ("tactical-coach", {"demo_path": "/etc/hostname"}, 400)]:
            with self.subTest(kind=kind, body=body):
                self.assertEqual(self.backend.call("POST", f"/api/demo/{kind}",
                                                   json_body={"demo_path": MATCH_DEMO, **body}).status, status)


@unittest.skipUnless(kestrix_available() and fixture_demos(), "needs the recordings")
class RecordingReportsTest(Reports, SharedBackendTestCase, unittest.TestCase):
    def test_reports_of_the_recordings(self):
        import kestrix
        for demo in fixture_demos():
            with self.subTest(demo=demo.name):
                coach = self.report("tactical-coach", demo, tick_rate=64)
                self.assertEqual(coach["usage"], {"total_throws": 0, "throws_with_trajectory": 0, "rounds_used": 0,
                                                  "by_kind": {}})
                self.assertEqual((coach["hot_zones"], coach["repeated_patterns"], coach["insights"]), ({}, [], []))
                recoil = self.report("recoil-pattern", demo, gap_ticks=12)
                fire = dict(kestrix.DemoParser(str(demo)).parse_events(["weapon_fire"], player=["pitch", "yaw"])).get("weapon_fire", {})
                tracked = [i for i, sid in enumerate(fire.get("user_steamid") or []) if sid]
                if demo.name != "14090.dem":
                    # bots only (no SteamID, no angles): an empty report
                    self.assertEqual((recoil["total_shots"], recoil["spray_count"], recoil["weapons"]), (len(tracked), 0, {}))
                    continue
                # The recorded player fires his P2000 twice, ten ticks apart: one spray.
                first, second = tracked
                self.assertEqual((recoil["total_shots"], recoil["spray_count"], list(recoil["weapons"])), (2, 1, ["P2000"]))
                curve = recoil["weapons"]["P2000"]["curve"]
                self.assertEqual(curve[0], {"yaw": 0.0, "pitch": 0.0, "samples": 1})
                self.assertAlmostEqual(curve[1]["yaw"], -(fire["user_yaw"][second] - fire["user_yaw"][first]), places=3)
                self.assertAlmostEqual(curve[1]["pitch"], fire["user_pitch"][second] - fire["user_pitch"][first], places=3)


class TextsAgreeWithTheInterfaceTest(unittest.TestCase):
    def test_headlines_and_killer_labels(self):
        from analysis import texts
        en, zh = dictionary("en", "analysis-workspace"), dictionary("zh", "analysis-workspace")
        keys = {"lost_multikill": "headlineLostMultikill", "won_multikill": "headlineWonMultikill",
                "plant": "headlinePlant", "win": "headlineWin", "no_winner": "headlineNoWinner"}
        for form, key in keys.items():
            with self.subTest(form=form):
                self.assertEqual(texts.HEADLINES["en"][form], en[f"analysis.rounds.{key}"])
        self.assertEqual(texts.HEADLINES["zh"]["no_winner"], zh["analysis.rounds.headlineNoWinner"])
        for language, words in (("en", en), ("zh", zh)):
            for kind, label in texts.KILLER_LABELS[language].items():
                with self.subTest(language=language, kind=kind):
                    self.assertEqual(label, words[f"analysis.killer.{kind}"])

    def test_tags_are_the_interfaces_labels(self):
        from analysis import texts
        self.assertEqual([texts.tag(t, "en") for t in ("双杀", "⚔️ 首杀", "自杀", "摔死")],
                         ["Double Kill", "⚔️ Opening Kill", "Suicide", "Fall Death"])
        self.assertEqual(texts.tag("双杀", "zh"), "双杀")
        self.assertEqual(list(texts.MULTI_KILLS["en"].values()), [texts.tag(t, "en") for t in texts.MULTI_KILLS["zh"].values()])


if __name__ == "__main__":
    unittest.main()
