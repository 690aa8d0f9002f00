"""A player's clips and round timeline.

The clip rule: in every round, the player's kills of opponents make one highlight clip (from
three seconds before the first kill to two seconds after the last); each of the player's
deaths makes one fail clip (three seconds before to two seconds after it). Nothing else is a
clip. Tags name what the events themselves say (multi-kills, head shots, wall bangs, …).
"""

from __future__ import annotations

from analysis import killers, texts
from analysis.columns import player_key
from analysis.match_model import SIDE_TEXT, Kill, Match
from analysis.round_facts import RoundFacts
from analysis.story import clock_text
from analysis.weapons import UTILITY_WEAPONS, display_name, is_knife

PRE_SECONDS = 3
POST_SECONDS = 2
MULTI_KILL_TAGS = texts.MULTI_KILLS["zh"]
SNIPERS = {"awp", "ssg08", "scar20", "g3sg1"}


def _kill_tags(kill: Kill, facts: RoundFacts, index: int) -> list[str]:
    tags = []
    if facts.first_kill is kill:
        tags.append("⚔️ 首杀")
    if kill.noscope and kill.weapon in SNIPERS:
        tags.append("🙈 盲狙")
    if kill.penetrated:
        tags.append("🧱 穿墙杀")
    if kill.through_smoke:
        tags.append("🌫️ 混烟")
    if kill.attacker_blind:
        tags.append("😎 全白反杀")
    if is_knife(kill.weapon):
        tags.append("🔪 刀杀")
    if index in facts.trade_kills:
        tags.append("⚰️ 补枪")
    if kill.airborne:
        tags.append("🪂 跳杀")
    return tags


def _death_tags(kill: Kill) -> list[str]:
    if kill.suicide:
        return ["自杀"]
    if kill.by_world:
        return ["摔死"] if killers.is_fall(kill.weapon) else []
    tags = []
    if is_knife(kill.weapon):
        tags.append("被刀取辱")
    if kill.weapon == "taser":
        tags.append("电击处刑")
    if kill.weapon == "deagle" and kill.headshot:
        tags.append("沙鹰爆头")
    if kill.weapon in UTILITY_WEAPONS:
        tags.append("道具击杀")
    return tags


def _unique(items: list[str]) -> list[str]:
    return list(dict.fromkeys(items))


class KillEvents:
    """What a kill's timeline event says alike in every timeline it is in (the killer's, the
    victim's, the assister's), made once per kill."""

    def __init__(self, match: Match):
        self.match = match
        self._made: dict[tuple[int, int], dict] = {}

    def event(self, kill: Kill, kind: str, facts: RoundFacts, index: int) -> dict:
        number = facts.state.number
        common = self._made.get((number, index))
        if common is None:
            common = self._made[(number, index)] = self._common(kill, facts, index)
        e = {"id": f"{kind}:{number}:{kill.tick}:{index}", "type": kind, "record_type": kind, **common,
             "suggested_clip": {"start_tick": common["start_tick"], "end_tick": common["end_tick"]}}
        if kind == "kill" and facts.posthumous(kill):
            e["posthumous"] = True
            e["attacker_death_tick"] = facts.death_tick[kill.attacker]
        return e

    def _common(self, kill: Kill, facts: RoundFacts, index: int) -> dict:
        match = self.match
        start, end = clip_window(kill.tick, kill.tick, facts, match.tick_rate)
        name = match.name_of
        steam = lambda ident: match.players[ident].steamid64 if ident in match.players else ""  # noqa: E731
        by_player = kill.killer == killers.PLAYER
        return {
            "tick": kill.tick, "time_text": clock_text(facts.state, kill.tick, match.tick_rate),
            "round": facts.state.number,
            "attacker_name": name(kill.attacker) if by_player else "",
            "attacker_steamid": steam(kill.attacker) if by_player else "",
            "attacker_kind": kill.killer,
            "victim_name": name(kill.victim), "victim_steamid": steam(kill.victim),
            "victim_kind": killers.victim_kind(kill.victim),
            "weapon_name": display_name(kill.weapon), "weapon_key": kill.weapon,
            "assister_name": name(kill.assister) if kill.assister else "",
            "is_headshot": kill.headshot, "is_through_smoke": kill.through_smoke, "is_blind": kill.attacker_blind,
            "is_noscope": kill.noscope, "is_wallbang": kill.penetrated, "is_jump_kill": kill.airborne,
            "is_flash_assist": kill.flash_assist, "trade_kill": index in facts.trade_kills,
            "first_kill": facts.first_kill is kill, "can_record": True,
            "start_tick": start, "end_tick": end,
        }


def clip_window(first: int, last: int, facts: RoundFacts, rate: int) -> tuple[int, int]:
    """From three seconds before ``first`` to two seconds after ``last``, inside the round."""
    w = facts.state.window
    return max(w.start_tick, first - PRE_SECONDS * rate), min(w.end_tick, last + POST_SECONDS * rate)


class PlayerStory:
    def __init__(self, match: Match, facts: list[RoundFacts], ident: str, events: KillEvents | None = None):
        self.match = match
        self.facts = facts
        self.ident = ident
        self.player = match.players[ident]
        self.key = player_key(ident)
        self.rate = match.tick_rate
        self.events = events or KillEvents(match)

    def _window(self, first: int, last: int, facts: RoundFacts) -> tuple[int, int]:
        return clip_window(first, last, facts, self.rate)

    def _score(self, facts: RoundFacts, scores_before: dict[str, int]) -> tuple[str | None, int, int, bool | None]:
        team = self.match.team_of(self.ident, facts.state)
        other = "b" if team == "a" else "a"
        won = None if facts.state.winner_key is None else facts.state.winner_key == team
        return team, scores_before.get(team, 0), scores_before.get(other, 0), won

    def build(self, scores_before: list[dict[str, int]]) -> dict:
        clips: list[dict] = []
        timeline_rows: list[dict] = []
        for facts, before in zip(self.facts, scores_before):
            state = facts.state
            if self.ident not in state.sides:
                continue
            team, own, opp, won = self._score(facts, before)
            base = {"round": state.number, "round_won": won, "score_own": own, "score_opp": opp,
                    "map_name": self.match.map_name, "tick_rate": self.rate, "target_player": self.player.name,
                    "target_steamid64": self.player.steamid64}
            all_kills = state.kills
            kills = [(i, all_kills[i]) for i in facts.enemy_kills.get(self.ident, ())]
            deaths = [(i, all_kills[i]) for i in facts.deaths.get(self.ident, ())]
            assists = [(i, all_kills[i]) for i in facts.assists.get(self.ident, ())]
            if kills:
                clips.append(self._highlight(kills, facts, base))
            for i, death in deaths:
                clips.append(self._fail(death, facts, base))
            event = self.events.event
            events = [event(k, "kill", facts, i) for i, k in kills]
            events += [event(k, "death", facts, i) for i, k in deaths]
            for i, k in assists:
                e = event(k, "assist_only", facts, i)
                e["can_record"] = False
                e["assist_note"] = texts.assist_note(texts.player_label(e["attacker_kind"], e["attacker_name"], "zh"),
                                                     texts.player_label(e["victim_kind"], e["victim_name"], "zh"), "zh")
                events.append(e)
            events.sort(key=lambda e: e["tick"])
            after_own = own + (1 if won else 0)
            after_opp = opp + (1 if won is False else 0)
            stats = {"kills": len(kills), "deaths": len(deaths), "assists": len(assists),
                     "headshots": sum(k.headshot for _, k in kills)}
            timeline_rows.append({
                "round_number": state.number,
                "result": "" if won is None else ("win" if won else "loss"),
                "side": SIDE_TEXT.get(state.sides[self.ident], ""), "score_text": f"{after_own}:{after_opp}",
                "player_stats": stats, "summary": {k: stats[k] for k in ("kills", "deaths", "assists")},
                "start_tick": state.window.start_tick, "end_tick": state.window.end_tick, "events": events,
            })
        for n, clip in enumerate(clips, start=1):
            clip["clip_id"] = n
        return {"clips": clips, "round_timeline": timeline_rows,
                "timeline": [e for row in timeline_rows for e in row["events"]]}

    def _highlight(self, kills: list[tuple[int, Kill]], facts: RoundFacts, base: dict) -> dict:
        ticks = [k.tick for _, k in kills]
        start, end = self._window(ticks[0], ticks[-1], facts)
        weapons = _unique([display_name(k.weapon) for _, k in kills])
        tags = [MULTI_KILL_TAGS[min(len(kills), 5)]] if len(kills) >= 2 else []
        if all(k.headshot for _, k in kills):
            tags.append("枪枪爆头" if len(kills) >= 2 else "爆头")
        for i, k in kills:
            tags.extend(_kill_tags(k, facts, i))
        posthumous = [{"tick": k.tick, "attacker_death_tick": facts.death_tick[self.ident],
                       "victim_name": self.match.name_of(k.victim),
                       "victim_steamid": self.match.players[k.victim].steamid64 if k.victim in self.match.players else ""}
                      for _, k in kills if facts.posthumous(k)]
        clip = {
            **base, "category": "highlight",
            "client_clip_uid": f"{self.key}:highlight:{facts.state.number}",
            "title": texts.highlight_title(facts.state.number, len(kills), [k.weapon for _, k in kills], "zh"),
            "weapon_used": " / ".join(weapons), "weapon_key": kills[0][1].weapon, "kill_count": len(kills),
            "kill_ticks": ticks, "victims": [self.match.name_of(k.victim) for _, k in kills],
            "victim_kinds": [killers.victim_kind(k.victim) for _, k in kills],
            "victim_steamid64s": [self.match.players[k.victim].steamid64 if k.victim in self.match.players else ""
                                  for _, k in kills],
            "kill_headshots": [k.headshot for _, k in kills],
            "kill_weapons": [k.weapon for _, k in kills],
            "start_tick": start, "end_tick": end, "clip_min_tick": start, "clip_max_tick": end,
            "context_tags": _unique(tags),
        }
        if posthumous:
            clip["posthumous_kills"] = posthumous
        return clip

    def _fail(self, death: Kill, facts: RoundFacts, base: dict) -> dict:
        start, end = self._window(death.tick, death.tick, facts)
        by_player = death.killer == killers.PLAYER
        killer = self.match.name_of(death.attacker) if by_player else ""
        return {
            **base, "category": "fail",
            "client_clip_uid": f"{self.key}:fail:{death.tick}",
            "title": texts.fail_title(facts.state.number, death.killer, killer, "zh"),
            "killer_name": killer, "killer_kind": death.killer,
            "killer_steamid64": self.match.players[death.attacker].steamid64
            if by_player and death.attacker in self.match.players else "",
            "weapon_used": display_name(death.weapon), "weapon_key": death.weapon, "death_tick": death.tick,
            "kill_count": 0, "start_tick": start, "end_tick": end, "clip_min_tick": start, "clip_max_tick": end,
            "context_tags": _death_tags(death),
        }
