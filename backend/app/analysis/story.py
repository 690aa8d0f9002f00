"""One round as the workspace shows it: outcome, sides, buys, the kill feed with grenades and
bomb events, a headline, the special events (clutches, multi-kills) and tags."""

from __future__ import annotations

import math

from analysis.match_model import SIDE_TEXT, Match, RoundState
from analysis.round_facts import RoundFacts
from analysis.weapons import display_name

ROUND_SECONDS = 115     # the round clock after the freeze time
BOMB_SECONDS = 40       # the clock after a plant
PISTOL_EQUIPMENT = 1200  # most a player carries in a pistol round (pistol, armour, utility)
COUNT_WORDS = {2: "双", 3: "三", 4: "四", 5: "五"}


def clock_text(state: RoundState, tick: int, tick_rate: int) -> str:
    """The round clock at ``tick``: time left of the round, after a plant of the bomb timer."""
    plant = next((b.tick for b in state.bomb if b.kind == "plant" and b.tick <= tick), None)
    if plant is not None:
        left = BOMB_SECONDS - (tick - plant) / tick_rate
    else:
        left = ROUND_SECONDS - max(0, tick - state.window.play_start) / tick_rate
    seconds = max(0, math.ceil(left))
    return f"{seconds // 60}:{seconds % 60:02d}"


def economy_type(per_player: float, pistol: bool) -> str:
    if pistol:
        return "pistol"
    if per_player < 1500:
        return "eco"
    if per_player < 2800:
        return "semi"
    if per_player < 3800:
        return "force"
    return "full"


def team_equipment(match: Match, state: RoundState, key: str) -> tuple[int, int]:
    """(total equipment value at the freeze end, number of players counted) of a team."""
    values = [v for ident, v in state.equipment.items() if match.team_of(ident, state) == key]
    return sum(values), len(values)


def is_pistol_round(index: int, match: Match) -> bool:
    """The first round of a half: the first round, or the first after the sides switched, when
    nobody carries more than pistol-round equipment."""
    state = match.rounds[index]
    switched = index == 0 or match.rounds[index - 1].team_a_side != state.team_a_side
    return switched and all(v <= PISTOL_EQUIPMENT for v in state.equipment.values())


def _count_word(n: int) -> str:
    return COUNT_WORDS.get(min(n, 5), str(n)) if n >= 2 else str(n)


def headline(match: Match, state: RoundState, facts: RoundFacts) -> str:
    """In the interface's own forms ("A 队"/"B 队" stand for the team names it fills in)."""
    winner = state.winner_key
    label = {"a": "A 队", "b": "B 队"}.get(winner or "", "本回合胜方")
    tallies: dict[str, int] = {}
    for kill in state.kills:
        if kill.enemy and kill.attacker in match.players:
            tallies[kill.attacker] = tallies.get(kill.attacker, 0) + 1

    def top(team: str | None) -> tuple[str, int] | None:
        best = None
        for ident, n in tallies.items():
            if match.team_of(ident, state) == team and (best is None or n > best[1]):
                best = (ident, n)
        return best

    loser = {"a": "b", "b": "a"}.get(winner or "")
    w_top, l_top = top(winner), top(loser)
    if l_top and l_top[1] >= 3 and l_top[1] > (w_top[1] if w_top else 0):
        return f"{match.name_of(l_top[0])} {_count_word(l_top[1])}杀未能赢下回合，{label} 获胜"
    if w_top and w_top[1] >= 2:
        return f"{match.name_of(w_top[0])} {_count_word(w_top[1])}杀帮助 {label} 拿下回合"
    site = round_site(state)
    if site and winner:
        return f"{label} 在 {site} 区下包后赢下回合"
    if not winner:
        return f"第 {state.number} 回合未分胜负"
    return f"{label} 赢下第 {state.number} 回合"


def round_site(state: RoundState) -> str:
    return next((b.site for b in state.bomb if b.kind == "plant" and b.site), "")


def _point(prefix: str, position: tuple | None) -> dict:
    if position is None:
        return {}
    return {f"{prefix}x": position[0], f"{prefix}y": position[1], f"{prefix}z": position[2]}


def feed(match: Match, state: RoundState) -> list[dict]:
    """Kills, grenades and bomb events of the round, by tick."""
    rate = match.tick_rate
    events: list[dict] = []
    for kill in state.kills:
        e = {
            "type": "kill", "tick": kill.tick, "time_text": clock_text(state, kill.tick, rate),
            "actor": match.name_of(kill.attacker) if kill.attacker else "World",
            "target": match.name_of(kill.victim),
            "actor_steamid": match.players[kill.attacker].steamid64 if kill.attacker in match.players else "",
            "target_steamid": match.players[kill.victim].steamid64 if kill.victim in match.players else "",
            "weapon": kill.weapon, "weapon_key": kill.weapon, "weapon_name": display_name(kill.weapon),
            "is_headshot": kill.headshot, "is_wallbang": kill.penetrated, "is_noscope": kill.noscope,
            "is_through_smoke": kill.through_smoke, "is_blind": kill.attacker_blind,
            "is_flash_assist": kill.flash_assist, "is_jump_kill": kill.airborne,
            "assister": match.name_of(kill.assister) if kill.assister else "",
        }
        e.update(_point("actor_", kill.attacker_pos))
        e.update(_point("target_", kill.victim_pos))
        events.append(e)
    for g in state.grenades:
        e = {"type": "grenade", "kind": g.kind, "tick": g.tick, "throw_tick": g.throw_tick,
             "time_text": clock_text(state, g.tick, rate), "actor": match.name_of(g.thrower),
             "actor_steamid": match.players[g.thrower].steamid64 if g.thrower in match.players else "",
             "entity_id": g.entity_id,
             "trajectory": [{"tick": t, "x": x, "y": y, "z": z} for t, x, y, z in g.trajectory]}
        e.update(_point("", g.position))
        events.append(e)
    for b in state.bomb:
        e = {"type": b.kind, "tick": b.tick, "time_text": clock_text(state, b.tick, rate),
             "actor": match.name_of(b.actor) if b.actor else "", "site": b.site}
        e.update(_point("", b.position))
        events.append(e)
    events.sort(key=lambda e: e["tick"])
    return events


def special_events(match: Match, state: RoundState, facts: RoundFacts) -> list[dict]:
    out = []
    for c in facts.clutches:
        out.append({"type": "clutch", "player": match.name_of(c.player), "team_key": match.team_of(c.player, state),
                    "opponents": c.opponents, "won": c.won})
    for ident, kills in _enemy_kill_counts(match, state).items():
        if kills >= 2:
            out.append({"type": "multikill", "player": match.name_of(ident), "team_key": match.team_of(ident, state),
                        "kills": kills})
    return out


def _enemy_kill_counts(match: Match, state: RoundState) -> dict[str, int]:
    counts: dict[str, int] = {}
    for kill in state.kills:
        if kill.enemy and kill.attacker in match.players:
            counts[kill.attacker] = counts.get(kill.attacker, 0) + 1
    return counts


def round_entry(match: Match, index: int, facts: RoundFacts, scores: dict[str, int]) -> dict:
    """``scores`` are the teams' wins before the round; they are advanced by its winner."""
    state = match.rounds[index]
    w = state.window
    before = dict(scores)
    if state.winner_key:
        scores[state.winner_key] += 1
    entry = {
        "round_number": w.number, "start_tick": w.start_tick,
        "freeze_end_tick": w.play_start, "end_tick": w.end_tick, "round_end_tick": w.outcome_tick,
        "has_round_end": w.round_end_tick is not None,
        "winner_team_key": state.winner_key, "winner_side": w.winner_side,
        "team_a_side": SIDE_TEXT[state.team_a_side], "team_b_side": SIDE_TEXT[state.side_of_team("b")],
        "team_a_score_before": before["a"], "team_b_score_before": before["b"],
        "team_a_score_after": scores["a"], "team_b_score_after": scores["b"],
        "end_reason": w.reason, "site": round_site(state),
        "headline": headline(match, state, facts),
        "bomb_initial_carrier": match.name_of(state.bomb_carrier) if state.bomb_carrier else "",
        "events": feed(match, state), "special_events": special_events(match, state, facts),
    }
    tags = []
    if state.equipment:
        pistol = is_pistol_round(index, match)
        for key in ("a", "b"):
            total, counted = team_equipment(match, state, key)
            entry[f"team_{key}_equipment_value"] = total
            if counted:
                entry[f"team_{key}_economy"] = economy_type(total / counted, pistol)
        if state.winner_key:
            won = entry[f"team_{state.winner_key}_equipment_value"]
            lost = entry[f"team_{'b' if state.winner_key == 'a' else 'a'}_equipment_value"]
            if won > 0 and lost > 0 and won / lost <= 0.65 and lost - won >= 5000:
                tags.append("翻盘")
    top = max(_enemy_kill_counts(match, state).values(), default=0)
    if top >= 2:
        tags.append(f"{min(top, 5)}K")
    if any(b.kind == "plant" for b in state.bomb):
        tags.append("下包")
    if any(c.won for c in facts.clutches):
        tags.append("残局")
    entry["tags"] = tags
    entry["duration_seconds"] = max(0, round((w.outcome_tick - w.play_start) / match.tick_rate))
    return entry
