"""Each player's statistics over the match.

Kills count opponents only (team kills and suicides do not); deaths count every death; damage
is the health an opponent actually lost (a hit never takes more than was left); ADR divides it
by the rounds the player played. KAST is the share of rounds with a kill, an assist, survival
or a death that a teammate avenged within five seconds.
"""

from __future__ import annotations

from analysis.columns import rounded
from analysis.match_model import Hurt, Match, RoundState
from analysis.round_facts import RoundFacts
from analysis.weapons import UTILITY_WEAPONS


def _damage_by_attacker(state: RoundState) -> dict[str, list[Hurt]]:
    out: dict[str, list[Hurt]] = {}
    for hurt in state.hurts:
        out.setdefault(hurt.attacker, []).append(hurt)
    return out


def _pct(part: float, whole: float) -> float:
    return rounded(100.0 * part / whole) if whole else 0.0


def player_stats(match: Match, facts: list[RoundFacts]) -> dict[str, dict]:
    damage_by = [_damage_by_attacker(f.state) for f in facts]
    out: dict[str, dict] = {}
    for ident in match.players:
        c = {k: 0 for k in ("rounds", "kills", "deaths", "assists", "headshots", "damage", "utility_damage",
                            "first_kills", "first_deaths", "trade_kills", "trade_deaths", "awp_kills", "kast_rounds",
                            "survived", "clutch_attempts", "clutch_wins", "team_kills", "equipment_total",
                            "equipment_rounds", "k2", "k3", "k4", "k5")}
        for f, damage in zip(facts, damage_by):
            state = f.state
            if ident not in state.sides:
                continue
            c["rounds"] += 1
            all_kills = state.kills
            own = f.enemy_kills.get(ident, ())
            kills = len(own)
            for i in own:
                kill = all_kills[i]
                c["headshots"] += kill.headshot
                c["awp_kills"] += kill.weapon == "awp"
                c["trade_kills"] += i in f.trade_kills
            c["team_kills"] += len(f.team_kills.get(ident, ()))
            deaths = f.deaths.get(ident, ())
            c["deaths"] += len(deaths)
            traded_deaths = sum(1 for i in deaths if i in f.traded_deaths)
            c["trade_deaths"] += traded_deaths
            assisted = ident in f.assists
            c["assists"] += len(f.assists.get(ident, ()))
            c["kills"] += kills
            if kills >= 2:
                c[f"k{min(kills, 5)}"] += 1
            first = f.first_kill
            if first is not None:
                c["first_kills"] += first.attacker == ident
                c["first_deaths"] += first.victim == ident
            survived = f.survived(ident)
            c["survived"] += survived
            c["kast_rounds"] += bool(kills or assisted or survived or traded_deaths)
            own_side = state.sides.get(ident)
            for hurt in damage.get(ident, ()):
                if hurt.victim == ident or state.sides.get(hurt.victim) == own_side:
                    continue
                c["damage"] += hurt.damage
                if hurt.weapon in UTILITY_WEAPONS:
                    c["utility_damage"] += hurt.damage
            for clutch in f.clutches:
                if clutch.player == ident:
                    c["clutch_attempts"] += 1
                    c["clutch_wins"] += clutch.won
            if ident in state.equipment:
                c["equipment_total"] += state.equipment[ident]
                c["equipment_rounds"] += 1
        rounds = c["rounds"]
        per = max(1, rounds)
        out[ident] = {
            "kills": c["kills"], "deaths": c["deaths"], "assists": c["assists"],
            "kd": rounded(c["kills"] / max(1, c["deaths"]), 2),
            "adr": rounded(c["damage"] / per), "damage": c["damage"],
            "kast": _pct(c["kast_rounds"], rounds), "hs_percent": _pct(c["headshots"], c["kills"]),
            "headshots": c["headshots"], "first_kills": c["first_kills"], "first_deaths": c["first_deaths"],
            "opening_duel_win_rate": _pct(c["first_kills"], c["first_kills"] + c["first_deaths"]),
            "trade_kills": c["trade_kills"], "trade_deaths": c["trade_deaths"],
            "trade_kill_rate": _pct(c["trade_kills"], c["kills"]),
            "awp_kills": c["awp_kills"], "utility_damage": c["utility_damage"],
            "utility_damage_per_round": rounded(c["utility_damage"] / per),
            "clutch_attempts": c["clutch_attempts"], "clutch_wins": c["clutch_wins"],
            "kpr": rounded(c["kills"] / per, 2), "dpr": rounded(c["deaths"] / per, 2),
            "survival_rate": _pct(c["survived"], rounds), "rounds": rounds, "team_kills": c["team_kills"],
            "two_kill_rounds": c["k2"], "three_kill_rounds": c["k3"], "four_kill_rounds": c["k4"],
            "five_kill_rounds": c["k5"],
            "average_equipment_value": round(c["equipment_total"] / c["equipment_rounds"]) if c["equipment_rounds"] else 0,
        }
    return out
