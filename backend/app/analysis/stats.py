"""Each player's statistics over the match.

Kills count opponents only (team kills and suicides do not); deaths count every death; damage
is the health an opponent actually lost (a hit never takes more than was left); ADR divides it
by the rounds the player played. KAST is the share of rounds with a kill, an assist, survival
or a death that a teammate avenged within five seconds.
"""

from __future__ import annotations

from analysis.columns import rounded
from analysis.match_model import Match
from analysis.round_facts import RoundFacts
from analysis.weapons import UTILITY_WEAPONS


def _pct(part: float, whole: float) -> float:
    return rounded(100.0 * part / whole) if whole else 0.0


def player_stats(match: Match, facts: list[RoundFacts]) -> dict[str, dict]:
    out: dict[str, dict] = {}
    for ident in match.players:
        c = {k: 0 for k in ("rounds", "kills", "deaths", "assists", "headshots", "damage", "utility_damage",
                            "first_kills", "first_deaths", "trade_kills", "trade_deaths", "awp_kills", "kast_rounds",
                            "survived", "clutch_attempts", "clutch_wins", "team_kills", "equipment_total",
                            "equipment_rounds", "k2", "k3", "k4", "k5")}
        for f in facts:
            state = f.state
            if ident not in state.sides:
                continue
            c["rounds"] += 1
            kills = 0
            assisted = traded = False
            for i, kill in enumerate(state.kills):
                if kill.attacker == ident and kill.enemy:
                    kills += 1
                    c["headshots"] += kill.headshot
                    c["awp_kills"] += kill.weapon == "awp"
                    c["trade_kills"] += i in f.trade_kills
                if kill.attacker == ident and kill.teamkill:
                    c["team_kills"] += 1
                if kill.victim == ident:
                    c["deaths"] += 1
                    if i in f.traded_deaths:
                        traded = True
                        c["trade_deaths"] += 1
                if kill.assister == ident and kill.enemy and kill.attacker != ident:
                    c["assists"] += 1
                    assisted = True
            c["kills"] += kills
            if kills >= 2:
                c[f"k{min(kills, 5)}"] += 1
            first = f.first_kill
            if first is not None:
                c["first_kills"] += first.attacker == ident
                c["first_deaths"] += first.victim == ident
            survived = f.survived(ident)
            c["survived"] += survived
            c["kast_rounds"] += bool(kills or assisted or survived or traded)
            for hurt in state.hurts:
                if hurt.attacker != ident or hurt.victim == ident:
                    continue
                if state.sides.get(hurt.victim) == state.sides.get(ident):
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
