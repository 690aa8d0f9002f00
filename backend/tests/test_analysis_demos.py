"""The analysis on the real recordings and the builder's whole match: its rounds and every
player's kills agree with what the parser's events say; the match facts the builder scripted
come out; a second open reads the cache; a failed analysis answers its error."""

import os
import shutil
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from support.harness import InProcessBackend, builder_demos, fixture_demos, kestrix_available  # noqa: E402

MATCH_DEMO = os.environ.get("VANTORA_MATCH_DEMO", "")
KILLERS_DEMO = os.environ.get("VANTORA_KILLERS_DEMO", "")
BOT_KILL_DEMO = next((d for d in fixture_demos() if d.name == "14090.dem"), None)
CUT_BYTES = 387718   # the first half of 14090.dem
SAME_EVENT_TICKS = 32


def projected(point, t):
    """A world point in percent of the radar picture, as the interface projects it."""
    return (point[0] - t["pos_x"]) / t["scale"] / 1024 * 100, (t["pos_y"] - point[1]) / t["scale"] / 1024 * 100


def has_cjk(text):
    return any("\u3400" <= ch <= "\u9fff" or "\uf900" <= ch <= "\ufaff" for ch in text)


def parser_events(path, names, player=None):
    import kestrix
    from analysis.columns import event_tables
    tables = event_tables(kestrix.DemoParser(str(path)).parse_events(names, player=player))
    return {name: table.rows() for name, table in tables.items()}


def demos():
    return fixture_demos() + builder_demos()


def damaged_copy(source: Path, folder: Path) -> Path:
    """A demo whose header reads but whose packets turn into noise half-way."""
    data = source.read_bytes()
    cut = len(data) // 4
    target = folder / "damaged-match.dem"
    target.write_bytes(data[:cut] + bytes((i * 91 + 7) % 256 for i in range(50_000)) + data[cut + 50_000:])
    return target


class RequestLanguageTest(unittest.TestCase):
    def test_setting_then_browser_language(self):
        from server.locale import request_language
        cases = [
            ({"x-cs2-quorvis-locale": "en"}, None, "en"),
            ({"x-cs2-quorvis-locale": "zh", "accept-language": "en-US"}, None, "zh"),
            ({"x-cs2-quorvis-locale": "auto", "accept-language": "zh-TW,zh;q=0.9"}, None, "zh"),
            ({"x-cs2-quorvis-locale": "auto", "accept-language": "fr-FR,fr"}, None, "en"),
            ({"x-cs2-quorvis-locale": "AUTO"}, None, "zh"),
            ({"x-cs2-quorvis-locale": "de"}, None, "zh"),
            ({"x-cs2-quorvis-locale": "de", "accept-language": "en-GB"}, None, "en"),
            ({}, None, "zh"),
            ({"x-cs2-quorvis-locale": "zh"}, "en", "en"),
            ({"x-cs2-quorvis-locale": "en"}, 5, "en"),
        ]
        for headers, setting, expected in cases:
            with self.subTest(headers=headers, setting=setting):
                self.assertEqual(request_language(headers, setting), expected)


@unittest.skipUnless(kestrix_available(), "needs the kestrix module")
class AgreesWithParserEventsTest(unittest.TestCase):
    def test_rounds_and_kills_equal_the_parser_events(self):
        from analysis.job import analyse_demo
        if not demos():
            self.skipTest("no recordings and no builder demo")
        for demo in demos():
            with self.subTest(demo=demo.name):
                answer = analyse_demo(str(demo))["answer"]
                ws = answer["analysis_workspace"]
                tables = parser_events(demo, ["round_end", "player_death"], player=["team_num"])

                # Rounds: one finished round per round end the parser reports (its two sources of
                # one end merged), in order, with the winner it names.
                ends = []
                for row in tables.get("round_end", []):
                    if ends and row["tick"] - ends[-1]["tick"] <= SAME_EVENT_TICKS:
                        continue
                    ends.append(row)
                finished = [r for r in ws["rounds"] if r["has_round_end"]]
                self.assertEqual([r["round_end_tick"] for r in finished], [e["tick"] for e in ends])
                winners = [{"T": 2, "CT": 3}.get(e["winner"], e["winner"]) for e in ends]
                self.assertEqual([r["winner_side"] for r in finished], winners)
                self.assertEqual(ws["summary"]["finished_rounds"], len(ends))
                # Every listed round counts, one the demo ends in before its outcome included.
                self.assertEqual((ws["summary"]["total_rounds"], answer["match_meta"]["total_rounds"]),
                                 (len(ws["rounds"]), len(ws["rounds"])))

                # Kills: every death row inside the rounds is in its round's kill feed, and each
                # player's kills are his rows of opponents.
                first, last = ws["rounds"][0]["start_tick"], ws["rounds"][-1]["end_tick"]
                deaths = [r for r in tables.get("player_death", []) if first <= r["tick"] <= last]
                feed = [e for r in ws["rounds"] for e in r["events"] if e["type"] == "kill"]
                self.assertEqual([e["tick"] for e in feed], [r["tick"] for r in deaths])
                for p in ws["players"]:
                    sid = p["steamid64"]
                    kills = [r for r in deaths if r["attacker_steamid"] == sid and r["user_steamid"] != sid
                             and not (r.get("attacker_team_num") and r.get("attacker_team_num") == r.get("user_team_num"))]
                    died = [r for r in deaths if r["user_steamid"] == sid]
                    self.assertEqual((p["kills"], p["deaths"]), (len(kills), len(died)), p["name"])
                    self.assertEqual(p["headshots"], sum(1 for r in kills if r["headshot"]), p["name"])


@unittest.skipUnless(kestrix_available() and Path(MATCH_DEMO).is_file(), "needs the builder's match demo")
class BuilderMatchTest(unittest.TestCase):
    """What the builder's whole match scripts (tests/support/demo_builder, FullMatch)."""

    @classmethod
    def setUpClass(cls):
        from analysis.job import analyse_demo
        cls.answer = analyse_demo(MATCH_DEMO)["answer"]
        cls.ws = cls.answer["analysis_workspace"]
        cls.players = {p["name"]: p for p in cls.ws["players"]}

    def test_match_facts(self):
        ws = self.ws
        self.assertEqual((ws["map_name"], ws["team_a_name"], ws["team_b_name"]), ("de_mirage", "Alpha", "Bravo"))
        self.assertEqual((ws["team_a_score"], ws["team_b_score"], ws["summary"]["total_rounds"]), (4, 2, 6))
        rounds = ws["rounds"]
        self.assertEqual([r["winner_team_key"] for r in rounds], ["a", "b", "a", "a", "b", "a"])
        self.assertEqual([r["team_a_side"] for r in rounds], ["T"] * 3 + ["CT"] * 3)
        self.assertEqual([r["end_reason"] for r in rounds],
                         ["bomb_exploded", "t_killed", "ct_killed", "bomb_defused", "ct_killed", "time_ran_out"])
        self.assertEqual([r["site"] for r in rounds], ["A", "", "", "B", "", ""])
        self.assertEqual([(r["team_a_economy"], r["team_b_economy"]) for r in rounds],
                         [("pistol", "pistol"), ("eco", "full"), ("force", "semi"), ("pistol", "pistol"),
                          ("full", "full"), ("full", "semi")])
        self.assertEqual(rounds[1]["team_b_equipment_value"], 5 * 4400)
        self.assertEqual([r["freeze_end_tick"] - r["start_tick"] for r in rounds], [128] * 6)
        self.assertEqual({p["team_key"] for n, p in self.players.items() if n in ("Nova", "Quill", "Ember", "Rook", "Sable")},
                         {"a"})
        bomb = [(e["type"], e["site"]) for r in rounds for e in r["events"] if e["type"] in ("plant", "defuse", "explode")]
        self.assertEqual(bomb, [("plant", "A"), ("explode", "A"), ("plant", "B"), ("defuse", "B")])

    def test_grenades_clutches_and_multikills(self):
        for r in self.ws["rounds"]:
            kinds = sorted(e["kind"] for e in r["events"] if e["type"] == "grenade")
            # The fire grenade is a molotov for terrorists, an incendiary for counter-terrorists.
            self.assertEqual(kinds, ["flash", "hegrenade", "molotov", "smoke"], r["round_number"])
            smoke = next(e for e in r["events"] if e.get("kind") == "smoke")
            self.assertEqual((round(smoke["x"]), round(smoke["y"])), (-200, -300))
            self.assertEqual(smoke["tick"] - smoke["throw_tick"], 24)
        specials = {(r["round_number"], e["type"], e["player"]): e for r in self.ws["rounds"] for e in r["special_events"]}
        self.assertEqual((specials[(2, "clutch", "Sable")]["opponents"], specials[(2, "clutch", "Sable")]["won"]), (4, False))
        self.assertEqual(specials[(5, "multikill", "Talon")]["kills"], 4)
        self.assertEqual(specials[(3, "multikill", "Quill")]["kills"], 4)
        self.assertEqual(self.players["Quill"]["utility_damage"], 100)

    def test_clips_of_a_player(self):
        quill = self.answer["players"]["steamid:76561198000000101"]
        highlights = [c for c in quill["clips"] if c["category"] == "highlight"]
        self.assertEqual([(c["round"], c["kill_count"]) for c in highlights], [(3, 4), (4, 1)])
        self.assertEqual(highlights[0]["context_tags"][0], "四杀")
        posthumous = highlights[0]["posthumous_kills"]
        self.assertEqual([(k["victim_name"], k["tick"] - k["attacker_death_tick"]) for k in posthumous], [("Onyx", 20)])
        fails = [c for c in quill["clips"] if c["category"] == "fail"]
        self.assertEqual(len(fails), self.players["Quill"]["deaths"])
        self.assertEqual(len(quill["round_timeline"]), 6)

    def test_cosmetics_from_the_end_of_match_items(self):
        items = self.ws["cosmetics"]["players"]
        nova = {i["def_index"]: i for i in items["76561198000000100"]}
        self.assertEqual((nova[7]["name_en"], nova[7]["paint_wear"], nova[7]["observed_teams"]),
                         ("AK-47 | Case Hardened", 0.125, ["t"]))   # an AK-47 is a terrorist rifle
        self.assertEqual((nova[507]["type"], nova[507]["custom_name"], nova[507]["observed_teams"]),
                         ("melee", "Night Owl", ["ct", "t"]))
        self.assertEqual(nova[507]["paint_wear"], 0.01)
        self.assertEqual(items["76561198000000105"][0]["name_en"].split(" | ")[0], "Desert Eagle")


@unittest.skipUnless(kestrix_available(), "needs the kestrix module")
class AnalysisPathsTest(unittest.TestCase):
    def setUp(self):
        self.backend = InProcessBackend().__enter__()
        self.ctx = self.backend.context
        self.parses = []
        run = self.ctx.pool.run

        def counting(fn, *args, **kwargs):
            self.parses.append(fn.__name__)
            return run(fn, *args, **kwargs)
        self.ctx.pool.run = counting

    def tearDown(self):
        self.backend.__exit__(None, None, None)

    def call(self, method, path, status=200, **kwargs):
        answer = self.backend.call(method, path, **kwargs)
        self.assertEqual(answer.status, status, answer)
        return answer.json()

    def test_open_then_analyse_twice_reads_the_cache(self):
        if not demos():
            self.skipTest("no recordings and no builder demo")
        for demo in demos():
            with self.subTest(demo=demo.name):
                self.parses.clear()
                opened = self.call("POST", "/api/demo/open-local", json_body={"paths": [str(demo)]})
                self.assertEqual(opened["failed"], [])
                (upload,) = opened["uploads"]
                keys = [p["player_key"] for p in upload["players"]]
                self.assertTrue(keys)
                body = {"target_players": keys, "locale": "zh", "freeze_to_death_rounds": None}
                query = f"/api/demo/parse-multi?filename={demo.name}&path={demo}"
                first = self.call("POST", query, json_body=body)
                second = self.call("POST", query, json_body=body)
                reopened = self.call("POST", "/api/demo/open-local", json_body={"paths": [str(demo)]})
                # The roster read, one analysis; the second analysis and the reopening read it.
                self.assertEqual(self.parses, ["read_header_and_roster", "analyse_demo"])
                self.assertEqual((first["cached"], second["cached"]), (False, True))
                self.assertEqual(reopened["uploads"][0]["players"], upload["players"])
                self.assertEqual(second["analysis_workspace"], first["analysis_workspace"])
                self.assertEqual(set(second["players"]), set(keys))
                ws = first["analysis_workspace"]
                self.assertEqual(ws["algorithm_version"], "match-workspace-2026.11.07-posthumous-kills-v1")
                self.assertIn("map_transform", ws)
                # The roster numbers the teams as the workspace does: 2 is team A (started as terrorists).
                teams = {p["player_key"]: p["team_key"] for p in ws["players"]}
                for p in upload["players"]:
                    self.assertEqual(teams[p["player_key"]], "a" if p["team_number"] == 2 else "b")

    def test_library_demo_analysis_updates_its_card(self):
        if not builder_demos():
            self.skipTest("no builder demo")
        from library.catalog import ingest_paths
        demo = builder_demos()[0]
        ingest_paths(self.ctx, [demo])
        (item,) = self.call("GET", "/api/demos/compact?limit=10")["items"]
        self.assertIsNone(item["analysis_index"])
        # Analysed by path first: the card learns of it when it is analysed by id, without a parse.
        self.call("POST", f"/api/demo/parse-multi?filename=x&path={demo}", json_body={"target_players": []})
        self.assertEqual(self.call("GET", f"/api/demos/{item['id']}")["status"], "loaded")
        answer = self.call("POST", f"/api/demos/{item['id']}/analyze",
                           json_body={"target_players": [], "locale": "en", "freeze_to_death_rounds": None})
        self.assertEqual(self.parses, ["analyse_demo"])
        record = self.call("GET", f"/api/demos/{item['id']}", headers={"X-CS2-Quorvis-Locale": "en"})
        self.assertEqual(record["status"], "done")
        self.assertEqual(record["result"]["analysis_workspace"], answer["analysis_workspace"])
        self.assertEqual(record["analysis_index"]["players"], list(answer["players"]))
        ws = answer["analysis_workspace"]
        self.assertEqual((record["map_name"], record["total_rounds"], record["team_a_score"], record["team_b_score"]),
                         (ws["map_name"], ws["summary"]["total_rounds"], ws["team_a_score"], ws["team_b_score"]))
        roster = self.call("GET", f"/api/demos/{item['id']}/players")
        kills = {p["steamid64"]: p["kills"] for p in ws["players"]}
        self.assertEqual(sorted(p["steamid64"] for p in roster["players"]), sorted(kills))
        alias = self.call("POST", "/api/demo/alias-roster", json_body={"id": item["id"]})
        self.assertEqual(sorted(p["steamid64"] for p in alias["players"]), sorted(kills))

    def test_a_failed_analysis_answers_its_error(self):
        if not builder_demos():
            self.skipTest("no builder demo")
        folder = Path(tempfile.mkdtemp(prefix="vantora-damaged-"))
        damaged = damaged_copy(builder_demos()[0], folder)
        answer = self.backend.call("POST", f"/api/demo/parse-multi?filename=x&path={damaged}",
                                   json_body={"target_players": []})
        self.assertEqual(answer.status, 422, answer)
        detail = answer.json()["detail"]
        self.assertEqual(detail["code"], "DEMO_ANALYSIS_FAILED")
        self.assertIn("UnknownDemoCmd", detail["message"])   # the parser's own words
        from library import records
        with self.ctx.store.transaction() as conn:
            demo_id = conn.execute("INSERT INTO demos (path, filename, added_at) VALUES (?, ?, ?)",
                                   (str(damaged), damaged.name, records.now_iso())).lastrowid
        failed = self.backend.call("POST", f"/api/demos/{demo_id}/analyze", json_body={})
        self.assertEqual(failed.status, 422)
        record = self.call("GET", f"/api/demos/{demo_id}")
        self.assertEqual((record["status"], record["error_msg"]), ("error", "DEMO_ANALYSIS_FAILED"))
        self.assertEqual(record["result_error"], failed.json()["detail"]["message"])
        self.assertNotIn("result", record)
        shutil.rmtree(folder, ignore_errors=True)

    def test_bad_requests(self):
        cases = [
            ("POST", "/api/demo/parse-multi?path=/no/such.dem", {"target_players": []}, 404, "DEMO_FILE_NOT_FOUND"),
            ("POST", "/api/demo/parse-multi?path=/etc/hostname", {"target_players": []}, 400, "DEMO_INVALID_EXTENSION"),
            ("POST", "/api/demo/parse-multi?path=/no/such.dem", {"target_players": "Nova"}, 400, None),
            ("POST", "/api/demos/999/analyze", {}, 404, None),
            ("POST", "/api/demo/open-local", {"paths": "x.dem"}, 400, None),
            ("POST", "/api/demo/alias-roster", {"id": True}, 400, None),
        ]
        for method, path, body, status, code in cases:
            with self.subTest(path=path, body=body):
                answer = self.backend.call(method, path, json_body=body)
                self.assertEqual(answer.status, status, answer)
                if code:
                    self.assertEqual(answer.json()["detail"]["code"], code)
        opened = self.call("POST", "/api/demo/open-local", json_body={"paths": ["/no/such.dem", "/etc/hostname"]})
        self.assertEqual([f["code"] for f in opened["failed"]], ["DEMO_FILE_NOT_FOUND", "DEMO_INVALID_EXTENSION"])
        self.assertEqual(self.parses, [])

    def test_clip_titles_follow_the_requests_language(self):
        if not builder_demos():
            self.skipTest("no builder demo")
        from library.catalog import ingest_paths
        demo = builder_demos()[0]
        ingest_paths(self.ctx, [demo])
        (item,) = self.call("GET", "/api/demos/compact?limit=10")["items"]

        def titles(answer):
            return {(key, clip["category"], clip["round"]): clip["title"]
                    for key, player in answer["players"].items() for clip in player["clips"]}

        chinese = self.call("POST", f"/api/demos/{item['id']}/analyze",
                            json_body={"target_players": [], "locale": "zh", "freeze_to_death_rounds": None})
        english = self.call("POST", f"/api/demos/{item['id']}/analyze",
                            json_body={"target_players": [], "locale": "en", "freeze_to_death_rounds": None})
        auto_english = self.call("POST", f"/api/demo/parse-multi?filename=x&path={demo}",
                                 json_body={"target_players": [], "locale": "auto"},
                                 headers={"Accept-Language": "en-US,en;q=0.9"})
        record = self.call("GET", f"/api/demos/{item['id']}", headers={"X-CS2-Quorvis-Locale": "en"})
        zh, en = titles(chinese), titles(english)
        self.assertEqual(set(zh), set(en))
        self.assertTrue(any(category == "fail" for _, category, _ in en))
        cjk = lambda text: any("\u4e00" <= ch <= "\u9fff" for ch in text)
        self.assertTrue(all(cjk(t) for (_, category, _), t in zh.items() if category == "fail"))
        for (key, category, number), title in en.items():
            self.assertFalse(cjk(title), title)
            self.assertTrue(title.startswith(f"R{number} · "), title)
        # A double kill and a fail by a named killer read as a player would expect.
        highlights = [t for (_, c, _), t in en.items() if c == "highlight"]
        self.assertTrue(any(" · Double Kill · " in t for t in highlights), highlights)
        self.assertTrue(any(" · Killed by " in t for (_, c, _), t in en.items() if c == "fail"))
        self.assertEqual(titles(auto_english), en)
        self.assertEqual(titles(record["result"]), en)
        # The stored analysis keeps its own titles: a later Chinese answer is the first one.
        again = self.call("POST", f"/api/demos/{item['id']}/analyze",
                          json_body={"target_players": [], "locale": "zh", "freeze_to_death_rounds": None})
        self.assertEqual(titles(again), zh)

    def test_upload_stores_under_its_own_name(self):
        if not builder_demos():
            self.skipTest("no builder demo")
        demo = builder_demos()[0].read_bytes()
        boundary = "vantora-test-boundary"
        parts = []
        for name, data in (("../../evil name.dem", demo), ("notes.txt", b"hello")):
            parts.append(f"--{boundary}\r\nContent-Disposition: form-data; name=\"files\"; filename=\"{name}\"\r\n"
                         f"Content-Type: application/octet-stream\r\n\r\n".encode() + data + b"\r\n")
        parts.append(f"--{boundary}\r\nContent-Disposition: form-data; name=\"source_paths_json\"\r\n\r\n[\"\",\"\"]\r\n".encode())
        body = b"".join(parts) + f"--{boundary}--\r\n".encode()
        answer = self.call("POST", "/api/demo/upload-multiple", body=body,
                           headers={"Content-Type": f"multipart/form-data; boundary={boundary}"})
        (upload,) = answer["uploads"]
        self.assertEqual(upload["filename"], "evil name.dem")
        stored = Path(upload["path"])
        self.assertEqual(stored.parent, Path(self.backend.data_dir) / "uploads")
        self.assertRegex(stored.name, r"^[0-9a-f]{32}\.dem$")
        self.assertEqual(stored.read_bytes(), demo)
        self.assertEqual([(f["filename"], f["code"]) for f in answer["failed"]], [("notes.txt", "DEMO_INVALID_EXTENSION")])
        self.assertTrue(upload["players"])



@unittest.skipUnless(kestrix_available() and Path(KILLERS_DEMO).is_file(), "needs the builder's killers demo")
class KillersDemoTest(unittest.TestCase):
    """The builder's match with a bot (Pike), a fall (Rook) and a grenade suicide (Sable): each
    death is classed by who the event says killed, and counts wherever deaths count."""

    @classmethod
    def setUpClass(cls):
        from analysis.job import analyse_demo
        out = analyse_demo(KILLERS_DEMO)
        cls.answer, cls.transform = out["answer"], out["radar"]["transform"]
        cls.ws = cls.answer["analysis_workspace"]
        cls.kills = {e["tick"]: e for r in cls.ws["rounds"] for e in r["events"] if e["type"] == "kill"}
        cls.keys = {p["name"]: p["player_key"] for p in cls.ws["players"]}

    def test_kill_feed(self):
        scripted = {  # tick: (actor kind, actor, target kind, target) of the deaths without two tracked players
            592: ("bot", "", "player", "Rook"), 1452: ("bot", "", "player", "Sable"), 3432: ("bot", "", "player", "Ember"),
            2412: ("player", "Ember", "bot", ""), 3472: ("player", "Sable", "bot", ""),
            5342: ("world", "", "player", "Rook"), 5412: ("self", "", "player", "Sable"),
        }
        for tick, event in self.kills.items():
            with self.subTest(tick=tick):
                got = (event["actor_kind"], event["actor"], event["target_kind"], event["target"])
                if tick in scripted:
                    self.assertEqual(got, scripted[tick])
                else:
                    self.assertEqual(got[::2], ("player", "player"))
        self.assertEqual((self.kills[5342]["weapon"], self.kills[5412]["weapon"]), ("world", "hegrenade"))
        self.assertNotIn("Pike", self.keys)   # the bot is no player of the analysis
        self.assertEqual([w["code"] for w in self.ws["warnings"]], ["UNTRACKED_PLAYERS"])

    def test_fail_clips_and_timeline(self):
        def fails(name):
            clips = self.answer["players"][self.keys[name]]["clips"]
            return {c["death_tick"]: (c["killer_kind"], c["killer_name"], c["context_tags"]) for c in clips
                    if c["category"] == "fail"}
        rook = fails("Rook")
        self.assertEqual((rook[592][:2], rook[1412][:2], rook[5342]), (("bot", ""), ("player", "Onyx"), ("world", "", ["摔死"])))
        self.assertNotIn("自杀", rook[592][2])
        self.assertEqual(fails("Sable")[5412], ("self", "", ["自杀"]))
        deaths = {e["tick"]: e for row in self.answer["players"][self.keys["Rook"]]["round_timeline"]
                  for e in row["events"] if e["type"] == "death"}
        self.assertEqual(sorted(deaths), sorted(rook))
        self.assertEqual((deaths[592]["attacker_kind"], deaths[592]["attacker_name"]), ("bot", ""))
        ember = next(c for c in self.answer["players"][self.keys["Ember"]]["clips"]
                     if c["category"] == "highlight" and 2412 in c["kill_ticks"])
        self.assertEqual(ember["victim_kinds"][ember["kill_ticks"].index(2412)], "bot")

    def test_every_tracked_victim_lands_on_the_heatmap(self):
        # The heatmap counts a death at the victim's position by his name; a bot's kill has no
        # killer position, but its victim's is there.
        names = set(self.keys)
        for tick, event in self.kills.items():
            if event["target_kind"] != "player":
                continue
            with self.subTest(tick=tick):
                self.assertIn(event["target"], names)
                x, y = projected((event["target_x"], event["target_y"]), self.transform)
                self.assertTrue(0 <= x <= 100 and 0 <= y <= 100, (x, y))
        deaths = sum(1 for e in self.kills.values() if e["target"] == "Rook")
        self.assertEqual(deaths, next(p["deaths"] for p in self.ws["players"] if p["name"] == "Rook"))


@unittest.skipUnless(kestrix_available() and BOT_KILL_DEMO is not None, "needs the recording 14090.dem")
class BotKillRecordingTest(unittest.TestCase):
    """14090: a bot kills the recorded player at tick 363, a bot kills a bot at tick 464."""

    def test_bot_kills(self):
        from analysis.job import analyse_demo
        answer = analyse_demo(str(BOT_KILL_DEMO))["answer"]
        ws = answer["analysis_workspace"]
        kills = [(e["tick"], e["actor_kind"], e["actor"], e["target_kind"], e["target"])
                 for r in ws["rounds"] for e in r["events"] if e["type"] == "kill"]
        self.assertEqual(kills, [(363, "bot", "", "player", "Partridge"), (464, "bot", "", "bot", "")])
        (player,) = ws["players"]
        self.assertEqual((player["deaths"], player["first_deaths"], player["kills"]), (1, 1, 0))
        (fail,) = answer["players"][player["player_key"]]["clips"]
        self.assertEqual((fail["killer_kind"], fail["context_tags"]), ("bot", []))
        self.assertEqual([w["code"] for w in ws["warnings"]], ["UNTRACKED_PLAYERS"])
        self.assertEqual((ws["summary"]["total_rounds"], len(ws["rounds"])), (1, 1))


@unittest.skipUnless(kestrix_available(), "needs the kestrix module")
class EndsEarlyTest(unittest.TestCase):
    """A cut copy of a recording and a recording never finished carry the warning, in the
    analysis and on the library card; whole files do not."""

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="vantora-cut-"))
        self.backend = InProcessBackend().__enter__()

    def tearDown(self):
        self.backend.__exit__(None, None, None)
        shutil.rmtree(self.folder, ignore_errors=True)

    def warnings(self, demo):
        answer = self.backend.call("POST", f"/api/demo/parse-multi?filename={demo.name}&path={demo}",
                                   json_body={"target_players": []})
        self.assertEqual(answer.status, 200, answer)
        return [w for w in answer.json()["analysis_workspace"]["warnings"] if w["code"] == "DEMO_ENDS_EARLY"]

    def test_cut_copy_of_a_recording(self):
        if BOT_KILL_DEMO is None:
            self.skipTest("needs the recording 14090.dem")
        cut = self.folder / "14090-first-half.dem"
        cut.write_bytes(BOT_KILL_DEMO.read_bytes()[:CUT_BYTES])
        (warning,) = self.warnings(cut)
        self.assertEqual({k: warning["params"][k] for k in ("kind", "bytes", "expected_bytes")},
                         {"kind": "cut", "bytes": CUT_BYTES, "expected_bytes": 775422})
        self.assertLess(warning["params"]["end_tick"], 572)
        self.assertEqual(self.warnings(BOT_KILL_DEMO), [])

        from library.catalog import ingest_paths
        ingest_paths(self.backend.context, [cut])
        (item,) = self.backend.call("GET", "/api/demos/compact?limit=10").json()["items"]
        self.assertEqual(self.backend.call("POST", f"/api/demos/{item['id']}/analyze", json_body={}).status, 200)
        (item,) = self.backend.call("GET", "/api/demos/compact?limit=10").json()["items"]
        self.assertEqual([w["code"] for w in item["analysis_index"]["warnings"]], ["DEMO_ENDS_EARLY"])

    def test_recording_never_finished(self):
        if not builder_demos():
            self.skipTest("no builder demo")
        data = bytearray(builder_demos()[0].read_bytes())
        data[8:16] = bytes(8)   # the offsets the game writes when it closes the file
        unfinished = self.folder / "unfinished.dem"
        unfinished.write_bytes(data)
        (warning,) = self.warnings(unfinished)
        self.assertEqual(warning["params"]["kind"], "unfinished")
        self.assertEqual(self.warnings(builder_demos()[0]), [])


@unittest.skipUnless(kestrix_available() and builder_demos(), "needs a builder demo")
class EnglishAnswerTest(unittest.TestCase):
    def test_no_chinese_outside_player_names(self):
        import json
        with InProcessBackend() as backend:
            for demo in builder_demos():
                with self.subTest(demo=demo.name):
                    answer = backend.call("POST", f"/api/demo/parse-multi?filename=x&path={demo}",
                                          json_body={"target_players": [], "locale": "en"}).json()
                    text = json.dumps(answer, ensure_ascii=False)
                    for p in answer["analysis_workspace"]["players"]:
                        text = text.replace(p["name"], "")
                    self.assertFalse(has_cjk(text), sorted({ch for ch in text if has_cjk(ch)}))
                    self.assertTrue(has_cjk(json.dumps(backend.call(
                        "POST", f"/api/demo/parse-multi?filename=x&path={demo}",
                        json_body={"target_players": [], "locale": "zh"}).json(), ensure_ascii=False)))


if __name__ == "__main__":
    unittest.main()
