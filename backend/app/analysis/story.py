"""One round as the workspace shows it: outcome, sides, buys, the kill feed with grenades and
bomb events, a headline, the special events (clutches, multi-kills) and tags."""

from __future__ import annotations

import math

from analysis import killers, texts
from analysis.match_model import SIDE_TEXT, Match, RoundState
from analysis.round_facts import RoundFacts
from analysis.weapons import display_name

ROUND_SECONDS = 115     # the round clock after the freeze time
BOMB_SECONDS = 40       # the clock after a plant
PISTOL_EQUIPMENT = 1200  # most a player carries in a pistol round (pistol, armour, utility)


def clock_text(state: RoundState, tick: int, tick_rate: int) -> str:
    """The round clock at ``tick``: time left of the round, after a plant of the bomb timer."""
    plant = state.plant_tick
    if plant is not None and plant <= tick:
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


def headline_form(match: Match, state: RoundState) -> dict:
    """What the round's headline says (``texts.headline`` writes it in either language): the
    losers' top killer with 3 or more kills and more than the winners' top, else the winners'
    top killer with 2 or more, else the plant, else the plain win; "no winner" without one."""
    winner = state.winner_key
    base = {"winner": winner, "round": state.number}
    if not winner:
        return {**base, "form": "no_winner"}
    tallies: dict[str, int] = {}
    for kill in state.kills:
        if kill.enemy and kill.attacker in match.players:
            tallies[kill.attacker] = tallies.get(kill.attacker, 0) + 1

    def top(team: str) -> tuple[str, int] | None:
        best = None
        for ident, n in tallies.items():
            if match.team_of(ident, state) == team and (best is None or n > best[1]):
                best = (ident, n)
        return best

    w_top, l_top = top(winner), top("b" if winner == "a" else "a")
    if l_top and l_top[1] >= 3 and l_top[1] > (w_top[1] if w_top else 0):
        return {**base, "form": "lost_multikill", "player": match.name_of(l_top[0]), "kills": l_top[1]}
    if w_top and w_top[1] >= 2:
        return {**base, "form": "won_multikill", "player": match.name_of(w_top[0]), "kills": w_top[1]}
    site = round_site(state)
    if site:
        return {**base, "form": "plant", "site": site}
    return {**base, "form": "win"}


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
        by_player = kill.killer == killers.PLAYER
        e = {
            "type": "kill", "tick": kill.tick, "time_text": clock_text(state, kill.tick, rate),
            "actor": match.name_of(kill.attacker) if by_player else "", "actor_kind": kill.killer,
            "target": match.name_of(kill.victim), "target_kind": killers.victim_kind(kill.victim),
            "actor_steamid": match.players[kill.attacker].steamid64 if by_player and kill.attacker in match.players else "",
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
    form = headline_form(match, state)
    entry = {
        "round_number": w.number, "start_tick": w.start_tick,
        "freeze_end_tick": w.play_start, "end_tick": w.end_tick, "round_end_tick": w.outcome_tick,
        "has_round_end": w.round_end_tick is not None,
        "winner_team_key": state.winner_key, "winner_side": w.winner_side,
        "team_a_side": SIDE_TEXT[state.team_a_side], "team_b_side": SIDE_TEXT[state.side_of_team("b")],
        "team_a_score_before": before["a"], "team_b_score_before": before["b"],
        "team_a_score_after": scores["a"], "team_b_score_after": scores["b"],
        "end_reason": w.reason, "site": round_site(state),
        "headline_form": form, "headline": texts.headline(form, "zh"),
        "bomb_initial_carrier": match.name_of(state.bomb_carrier) if state.bomb_carrier else "",
        "events": feed(match, state), "special_events": special_events(match, state, facts),
    }
    tags = []
    if state.equipment:
        pistol = is_pistol_round(index, match)
        for key in ("a", "b"):
            # A team none of whose players has a sample at the freeze end has no value and no
            # buy type (not $0 of a "semi" buy).
            total, counted = team_equipment(match, state, key)
            if counted:
                entry[f"team_{key}_equipment_value"] = total
                entry[f"team_{key}_economy"] = economy_type(total / counted, pistol)
        if state.winner_key:
            won = entry.get(f"team_{state.winner_key}_equipment_value", 0)
            lost = entry.get(f"team_{'b' if state.winner_key == 'a' else 'a'}_equipment_value", 0)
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
