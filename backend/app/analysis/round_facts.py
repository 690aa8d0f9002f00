"""What the kills of one round mean: the opening kill, trades, kills made after the killer had
died, who was left alone against how many (clutches) and who survived."""

from __future__ import annotations

from dataclasses import dataclass, field

from analysis.match_model import COUNTER_TERRORIST, TERRORIST, Kill, Match, RoundState

TRADE_SECONDS = 5.0


@dataclass
class Clutch:
    player: str
    side: int
    opponents: int
    won: bool


@dataclass
class RoundFacts:
    state: RoundState
    first_kill: Kill | None = None
    trade_kills: set[int] = field(default_factory=set)      # indexes into state.kills
    traded_deaths: set[int] = field(default_factory=set)    # indexes of kills whose victim was avenged
    death_tick: dict[str, int] = field(default_factory=dict)
    clutches: list[Clutch] = field(default_factory=list)
    # Indexes into state.kills per player, in kill order: his kills of opponents, his team
    # kills, his deaths, his assists on kills of opponents made by another player.
    enemy_kills: dict[str, list[int]] = field(default_factory=dict)
    team_kills: dict[str, list[int]] = field(default_factory=dict)
    deaths: dict[str, list[int]] = field(default_factory=dict)
    assists: dict[str, list[int]] = field(default_factory=dict)

    def posthumous(self, kill: Kill) -> bool:
        died = self.death_tick.get(kill.attacker) if kill.attacker else None
        return died is not None and died < kill.tick

    def survived(self, ident: str) -> bool:
        return ident in self.state.sides and ident not in self.death_tick


def round_facts(match: Match, state: RoundState) -> RoundFacts:
    facts = RoundFacts(state)
    window = int(TRADE_SECONDS * match.tick_rate)
    kills = state.kills
    for i, kill in enumerate(kills):
        enemy = kill.enemy
        if enemy:
            facts.enemy_kills.setdefault(kill.attacker, []).append(i)
            if kill.assister != kill.attacker:
                facts.assists.setdefault(kill.assister, []).append(i)
        elif kill.teamkill:
            facts.team_kills.setdefault(kill.attacker, []).append(i)
        facts.deaths.setdefault(kill.victim, []).append(i)
        if kill.victim:
            facts.death_tick.setdefault(kill.victim, kill.tick)
        if kill.enemy and facts.first_kill is None:
            facts.first_kill = kill
        # A trade: the victim had just killed one of the killer's teammates (both named: an
        # unnamed bot cannot be told from another).
        if not kill.enemy or not kill.attacker or not kill.victim:
            continue
        for j in range(i - 1, -1, -1):
            earlier = kills[j]
            if kill.tick - earlier.tick > window:
                break
            if earlier.enemy and earlier.attacker == kill.victim and earlier.victim != kill.attacker \
                    and earlier.victim_side == kill.attacker_side:
                facts.trade_kills.add(i)
                facts.traded_deaths.add(j)
                break
    facts.clutches = _clutches(state, kills)
    return facts


def _clutches(state: RoundState, kills: list[Kill]) -> list[Clutch]:
    alive = {TERRORIST: set(), COUNTER_TERRORIST: set()}
    for ident, side in state.sides.items():
        alive[side].add(ident)
    # Alone from the start is no clutch: a side must have lost teammates to leave one player.
    started = {side: len(players) for side, players in alive.items()}
    found: dict[str, Clutch] = {}
    winner_side = state.window.winner_side
    for kill in kills:
        for side in alive:
            alive[side].discard(kill.victim)
        for side, other in ((TERRORIST, COUNTER_TERRORIST), (COUNTER_TERRORIST, TERRORIST)):
            if started[side] >= 2 and len(alive[side]) == 1 and alive[other]:
                (last,) = alive[side]
                if last not in found:
                    found[last] = Clutch(last, side, len(alive[other]), winner_side == side)
    return list(found.values())
