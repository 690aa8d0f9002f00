"""The analysis rules on small scripted event tables: round windows from either source of round
events, damage that never exceeds the health left, trades, KAST, clutches, team kills and kills
made after the killer died, and the clip rule."""

import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import APP_DIR  # noqa: E402,F401  (puts the backend on the import path)

from analysis.columns import event_tables  # noqa: E402
from analysis.rounds import round_windows  # noqa: E402
from analysis.workspace import build_analysis  # noqa: E402

T, CT = 2, 3
PLAYERS = {"t1": ("76561198000000001", T), "t2": ("76561198000000002", T),
           "c1": ("76561198000000003", CT), "c2": ("76561198000000004", CT)}


def samples(ticks, names=tuple(PLAYERS)):
    """The per-tick columns, as parse_ticks gives them."""
    rows = [{"tick": t, "steamid": int(PLAYERS[name][0]), "name": name, "team_num": PLAYERS[name][1], "X": 10.0 * i,
             "Y": 5.0, "Z": 0.0, "is_alive": True, "current_equip_value": 4000}
            for t in ticks for i, name in enumerate(names)]
    return {key: [r[key] for r in rows] for key in rows[0]}


def tables(events):
    """Event rows by name as the analysis reads parse_events: columns, a row's missing fields None."""
    def columns(rows):
        keys = list(dict.fromkeys(k for r in rows for k in r))
        return {k: [r.get(k) for r in rows] for k in keys} if rows else []
    return event_tables((name, columns(rows)) for name, rows in events.items())


def death(tick, attacker, victim, weapon="ak47", headshot=False, assister=None):
    def who(name, role):
        if name is None:
            return {f"{role}_steamid": None, f"{role}_name": None}
        sid, team = PLAYERS[name]
        return {f"{role}_steamid": sid, f"{role}_name": name, f"{role}_team_num": team}
    return {"tick": tick, "weapon": weapon, "headshot": headshot, **who(attacker, "attacker"), **who(victim, "user"),
            **who(assister, "assister")}


def hurt(tick, attacker, victim, dmg, health, weapon="ak47"):
    return {"tick": tick, "attacker_steamid": PLAYERS[attacker][0], "attacker_name": attacker,
            "user_steamid": PLAYERS[victim][0], "user_name": victim, "dmg_health": dmg, "health": health,
            "weapon": weapon}


def analyse(events, sample_ticks=(0,), grenades=(), sampled=tuple(PLAYERS)):
    data = {"header": {"map_name": "de_test"}, "events": tables(events), "samples": samples(sample_ticks, sampled),
            "grenades": list(grenades), "skins": []}
    return build_analysis(data)["answer"]


class RoundWindowsTest(unittest.TestCase):
    def test_windows_from_the_round_events(self):
        derived_end = {"tick": 1000, "reason": "t_killed", "winner": "CT", "round": 0}
        game_end = {"tick": 1003, "reason": 8, "winner": 3}
        cases = [
            ("both sources of one round end are one end",
             {"round_start": [{"tick": 10}], "round_end": [game_end, derived_end]}, 0, 2000,
             [(10, 2000, 1000, 3, "t_killed")]),
            ("a game event alone names its reason by code",
             {"round_start": [{"tick": 10}], "round_end": [game_end]}, 0, 2000, [(10, 2000, 1003, 3, "t_killed")]),
            ("rounds before the match began are warmup",
             {"begin_new_match": [{"tick": 500}], "round_start": [{"tick": 10}, {"tick": 600}],
              "round_end": [{"tick": 400, "reason": "t_killed", "winner": "CT"}, derived_end]}, 0, 2000,
             [(600, 2000, 1000, 3, "t_killed")]),
            ("a round that restarted without an end is dropped",
             {"round_start": [{"tick": 10}, {"tick": 300}], "round_end": [derived_end]}, 0, 2000,
             [(300, 2000, 1000, 3, "t_killed")]),
            ("an end before the first start opens the demo's first round",
             {"round_start": [{"tick": 1200}], "round_end": [derived_end]}, 0, 2000,
             [(0, 1199, 1000, 3, "t_killed"), (1200, 2000, None, None, "")]),
            ("a restart of the game is no round end",
             {"round_start": [{"tick": 10}], "round_end": [{"tick": 50, "reason": "game_start"}]}, 0, 900,
             [(10, 900, None, None, "")]),
            ("no round events: one window over the demo", {}, 5, 900, [(5, 900, None, None, "")]),
        ]
        for name, events, first, last, expected in cases:
            with self.subTest(name):
                got = [(w.start_tick, w.end_tick, w.round_end_tick, w.winner_side, w.reason)
                       for w in round_windows(tables(events), first, last)]
                self.assertEqual(got, expected)
                self.assertEqual([w.number for w in round_windows(tables(events), first, last)],
                                 list(range(1, len(got) + 1)))

    def test_a_short_demos_length_keeps_its_seconds(self):
        # 2600 ticks at 64 a second: 40.6 s, which the interface writes in seconds, not "0 min".
        answer = analyse({"round_start": [{"tick": 0}]}, sample_ticks=(0, 640, 2600))
        for facts in (answer["analysis_workspace"], answer["match_meta"]):
            self.assertAlmostEqual(facts["duration_mins"] * 60, 2600 / 64, delta=0.05)


class RoundStoryTest(unittest.TestCase):
    """One 2-v-2 round: t1 dies first, t2 trades him (1 v 2), c2 trades c1 (1 v 1) and wins."""

    @classmethod
    def setUpClass(cls):
        events = {
            "round_start": [{"tick": 0}], "round_freeze_end": [{"tick": 64}],
            "round_end": [{"tick": 900, "reason": "t_killed", "winner": "CT"}],
            "player_hurt": [hurt(90, "c1", "t1", 40, 60), hurt(100, "c1", "t1", 90, 0),
                            hurt(150, "t2", "t2", 10, 90),            # falls: no damage dealt
                            hurt(190, "c2", "c1", 25, 75),            # a teammate: not counted
                            hurt(200, "t2", "c1", 120, 0)],            # more than the 75 left
            "player_death": [death(100, "c1", "t1", headshot=True),
                             death(200, "t2", "c1", assister="t1"),    # an assist from a dead player counts
                             death(300, "c2", "t2"),
                             death(350, "t2", "c2", weapon="hegrenade")],  # his grenade, after he died
        }
        cls.answer = analyse(events)
        cls.ws = cls.answer["analysis_workspace"]
        cls.players = {p["name"]: p for p in cls.ws["players"]}

    def test_kills_deaths_damage_and_trades(self):
        expected = {  # kills, deaths, assists, damage, trade kills, first kills, first deaths, kast
            "t1": (0, 1, 1, 0, 0, 0, 1, 100.0),    # his death was traded
            "t2": (2, 1, 0, 75, 1, 0, 0, 100.0),
            "c1": (1, 1, 0, 100, 0, 1, 0, 100.0),  # 40 + the 60 left, not 90
            "c2": (1, 1, 0, 0, 1, 0, 0, 100.0),    # t2 had just killed c1
        }
        for name, (k, d, a, dmg, trades, fk, fd, kast) in expected.items():
            with self.subTest(player=name):
                p = self.players[name]
                self.assertEqual((p["kills"], p["deaths"], p["assists"], p["damage"], p["trade_kills"],
                                  p["first_kills"], p["first_deaths"], p["kast"]), (k, d, a, dmg, trades, fk, fd, kast))
        self.assertEqual(self.players["c1"]["hs_percent"], 100.0)
        self.assertEqual(self.players["t2"]["utility_damage"], 0)

    def test_round_outcome_clutch_and_feed(self):
        (rnd,) = self.ws["rounds"]
        self.assertEqual((rnd["winner_team_key"], rnd["team_a_side"], rnd["end_reason"]), ("b", "T", "t_killed"))
        self.assertEqual((self.ws["team_a_score"], self.ws["team_b_score"]), (0, 1))
        clutches = [e for e in rnd["special_events"] if e["type"] == "clutch"]
        self.assertEqual(clutches, [{"type": "clutch", "player": "t2", "team_key": "a", "opponents": 2, "won": False},
                                    {"type": "clutch", "player": "c2", "team_key": "b", "opponents": 1, "won": True}])
        self.assertEqual(self.players["t2"]["clutch_attempts"], 1)
        kills = [(e["actor"], e["target"]) for e in rnd["events"] if e["type"] == "kill"]
        self.assertEqual(kills, [("c1", "t1"), ("t2", "c1"), ("c2", "t2"), ("t2", "c2")])
        self.assertEqual(rnd["events"][0]["time_text"], "1:55")  # 36 ticks after the freeze end

    def test_clip_rule_and_posthumous_kills(self):
        clips = self.answer["players"][f"steamid:{PLAYERS['t2'][0]}"]["clips"]
        self.assertEqual([(c["category"], c["round"]) for c in clips], [("highlight", 1), ("fail", 1)])
        highlight, fail = clips
        self.assertEqual((highlight["kill_count"], highlight["kill_ticks"]), (2, [200, 350]))
        self.assertIn("双杀", highlight["context_tags"])
        self.assertIn("⚰️ 补枪", highlight["context_tags"])
        self.assertEqual(highlight["posthumous_kills"],
                         [{"tick": 350, "attacker_death_tick": 300, "victim_name": "c2", "victim_steamid": PLAYERS["c2"][0]}])
        self.assertEqual((highlight["start_tick"], highlight["end_tick"]), (200 - 3 * 64, 350 + 2 * 64))
        self.assertEqual((fail["killer_name"], fail["death_tick"]), ("c2", 300))
        timeline = self.answer["players"][f"steamid:{PLAYERS['t2'][0]}"]["round_timeline"]
        self.assertEqual(timeline[0]["player_stats"], {"kills": 2, "deaths": 1, "assists": 0, "headshots": 0})
        self.assertTrue(next(e for e in timeline[0]["events"] if e["tick"] == 350)["posthumous"])

    def test_team_kills_and_suicides_are_no_kills(self):
        events = {"round_start": [{"tick": 0}],
                  "player_death": [death(100, "c1", "c2"), death(120, None, "t1", weapon="world")]}
        answer = analyse(events)
        players = {p["name"]: p for p in answer["analysis_workspace"]["players"]}
        self.assertEqual((players["c1"]["kills"], players["c1"]["team_kills"], players["c2"]["deaths"]), (0, 1, 1))
        self.assertEqual(players["t1"]["deaths"], 1)
        fail = answer["players"][f"steamid:{PLAYERS['t1'][0]}"]["clips"][0]
        self.assertEqual((fail["category"], fail["killer_name"], fail["context_tags"]), ("fail", "", ["摔死"]))



class KillerClassesTest(unittest.TestCase):
    """Deaths whose killer is no tracked player: a bot's kill (the parser names no attacker),
    a kill of a bot, a fall, a grenade suicide and a console suicide."""

    @classmethod
    def setUpClass(cls):
        events = {
            "round_start": [{"tick": 0}], "round_freeze_end": [{"tick": 64}],
            "round_end": [{"tick": 900, "reason": "t_killed", "winner": "CT"}],
            "player_death": [death(100, None, "t1", weapon="galilar"),
                             death(150, "t2", None),                      # the bot t1's killer? unknowable
                             death(200, None, "c2", weapon="world"),
                             death(300, "c1", "c1", weapon="hegrenade"),
                             death(350, "t2", "t2", weapon="world")],
        }
        cls.answer = analyse(events)
        cls.ws = cls.answer["analysis_workspace"]
        cls.players = {p["name"]: p for p in cls.ws["players"]}

    def clips(self, name):
        return self.answer["players"][f"steamid:{PLAYERS[name][0]}"]["clips"]

    def test_kill_feed_names_the_killer_by_kind(self):
        (rnd,) = self.ws["rounds"]
        feed = [(e["actor"], e["actor_kind"], e["target"], e["target_kind"]) for e in rnd["events"] if e["type"] == "kill"]
        self.assertEqual(feed, [("", "bot", "t1", "player"), ("t2", "player", "", "bot"), ("", "world", "c2", "player"),
                                ("", "self", "c1", "player"), ("", "self", "t2", "player")])
        self.assertEqual(self.ws["warnings"], [{"code": "UNTRACKED_PLAYERS", "params": {}}])

    def test_every_death_counts_and_only_players_are_credited(self):
        expected = {  # kills, deaths, first deaths, trade kills, trade deaths, team kills
            "t1": (0, 1, 1, 0, 0, 0),   # the bot's kill opened the round
            "t2": (1, 1, 0, 0, 0, 0),   # his kill of a bot is a kill; no trade between unnamed bots
            "c1": (0, 1, 0, 0, 0, 0),   # his own grenade: no kill, no team kill
            "c2": (0, 1, 0, 0, 0, 0),
        }
        for name, values in expected.items():
            with self.subTest(player=name):
                p = self.players[name]
                self.assertEqual((p["kills"], p["deaths"], p["first_deaths"], p["trade_kills"], p["trade_deaths"],
                                  p["team_kills"]), values)

    def test_fail_clips_tag_only_suicides_and_falls(self):
        cases = {  # player: killer kind, killer name, tags, title
            "t1": ("bot", "", [], "R1 · 被 Bot 击杀"),
            "c2": ("world", "", ["摔死"], "R1 · 意外身亡"),
            "c1": ("self", "", ["自杀"], "R1 · 自杀"),
            "t2": ("self", "", ["自杀"], "R1 · 自杀"),
        }
        for name, (kind, killer, tags, title) in cases.items():
            with self.subTest(player=name):
                (fail,) = [c for c in self.clips(name) if c["category"] == "fail"]
                self.assertEqual((fail["killer_kind"], fail["killer_name"], fail["context_tags"], fail["title"]),
                                 (kind, killer, tags, title))
        (highlight,) = [c for c in self.clips("t2") if c["category"] == "highlight"]
        self.assertEqual((highlight["victims"], highlight["victim_kinds"]), ([""], ["bot"]))

    def test_english_answer(self):
        from analysis.answer_language import localized
        en = localized(self.answer, "en")
        fails = {c["title"] for p in en["players"].values() for c in p["clips"] if c["category"] == "fail"}
        self.assertEqual(fails, {"R1 · Killed by a bot", "R1 · Killed by the world", "R1 · Suicide"})
        (rnd,) = en["analysis_workspace"]["rounds"]
        self.assertEqual(rnd["headline"], "Team B won Round 1")
        self.assertEqual({e["weapon_name"] for e in rnd["events"]}, {"Galil AR", "AK-47", "World", "HE Grenade"})
        self.assertEqual(self.ws["rounds"][0]["headline"], "B 队 赢下第 1 回合")   # the stored answer is unchanged


class RoundsWithoutDataTest(unittest.TestCase):
    def test_a_round_without_winner_and_a_team_without_players(self):
        answer = analyse({"round_start": [{"tick": 0}], "round_freeze_end": [{"tick": 64}]}, sample_ticks=(64,),
                         sampled=("t1", "t2"))
        ws = answer["analysis_workspace"]
        (rnd,) = ws["rounds"]
        self.assertEqual((rnd["winner_team_key"], rnd["headline_form"]["form"], rnd["headline"]),
                         (None, "no_winner", "第 1 回合未分胜负"))
        from analysis.answer_language import localized
        self.assertEqual(localized(answer, "en")["analysis_workspace"]["rounds"][0]["headline"], "Round 1: no winner")
        # Team A's two players were sampled at the freeze end; team B has no data: no value, no buy.
        self.assertEqual((rnd["team_a_equipment_value"], rnd["team_a_economy"]), (8000, "full"))
        self.assertNotIn("team_b_equipment_value", rnd)
        self.assertNotIn("team_b_economy", rnd)
        self.assertEqual((ws["summary"]["total_rounds"], ws["summary"]["finished_rounds"],
                          answer["match_meta"]["total_rounds"]), (1, 0, 1))


if __name__ == "__main__":
    unittest.main()
