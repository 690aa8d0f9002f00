"""The match as the analysis sees it: players with their team (A or B) and side per round, and
per round its kills, damage, bomb events, grenades and the players' state at the freeze end.

Everything comes from the parser's event rows, its per-tick samples and its grenade rows. Team
A is the team that plays the first round on the terrorist side; a team's side in a later round
is the side most of its known players are on then (sides switch at half time and in overtime).
"""

from __future__ import annotations

from bisect import bisect_right
from dataclasses import dataclass, field
from typing import Any

from analysis import killers
from analysis.columns import EventTable, clean_name, identity, number, steam_text, whole
from analysis.rounds import RoundWindow, round_windows
from analysis.samples import COUNTER_TERRORIST, TERRORIST, SampleTable

SIDE_TEXT = {TERRORIST: "T", COUNTER_TERRORIST: "CT"}


@dataclass
class Player:
    ident: str
    steamid64: str
    name: str
    team_key: str = "a"
    color: Any = None
    sides: dict[int, int] = field(default_factory=dict)   # round number → 2 or 3
    clan: str = ""


@dataclass
class Kill:
    tick: int
    attacker: str
    victim: str
    assister: str
    weapon: str
    headshot: bool
    penetrated: bool
    noscope: bool
    through_smoke: bool
    attacker_blind: bool
    flash_assist: bool
    airborne: bool
    attacker_pos: tuple | None
    victim_pos: tuple | None
    attacker_side: int | None = None
    victim_side: int | None = None
    killer: str = killers.PLAYER   # see analysis.killers

    @property
    def suicide(self) -> bool:
        return self.killer == killers.SELF

    @property
    def by_world(self) -> bool:
        return self.killer == killers.WORLD

    @property
    def enemy(self) -> bool:
        """A kill of an opponent: by a player (a bot included), on a victim not known to be on
        the killer's side (an unknown side counts as an opponent's)."""
        if self.killer not in (killers.PLAYER, killers.BOT):
            return False
        return not (self.attacker_side and self.victim_side and self.attacker_side == self.victim_side)

    @property
    def teamkill(self) -> bool:
        return self.killer == killers.PLAYER and not self.enemy


@dataclass
class Hurt:
    tick: int
    attacker: str
    victim: str
    weapon: str
    damage: int   # health actually taken (a hit never takes more than the health left)


@dataclass
class BombEvent:
    kind: str     # "plant", "defuse", "explode", "bomb_pickup", "bomb_drop"
    tick: int
    actor: str
    site: str
    position: tuple | None


@dataclass
class Grenade:
    kind: str      # "smoke", "flash", "hegrenade", "molotov", "incendiary", "decoy"
    thrower: str
    throw_tick: int
    tick: int      # where it went off (its last flight tick; for smokes and decoys where it stopped)
    position: tuple
    trajectory: list[tuple]   # (tick, x, y, z), thinned
    entity_id: int


@dataclass
class Shot:
    tick: int
    shooter: str
    weapon: str
    position: tuple | None
    yaw: float | None
    pitch: float | None = None


@dataclass
class RoundState:
    window: RoundWindow
    team_a_side: int = TERRORIST
    winner_key: str | None = None
    sides: dict[str, int] = field(default_factory=dict)
    kills: list[Kill] = field(default_factory=list)
    hurts: list[Hurt] = field(default_factory=list)
    bomb: list[BombEvent] = field(default_factory=list)
    grenades: list[Grenade] = field(default_factory=list)
    shots: list[Shot] = field(default_factory=list)
    equipment: dict[str, int] = field(default_factory=dict)   # at the freeze end
    bomb_carrier: str = ""
    plant_tick: int | None = None   # the first plant's (``bomb`` is in tick order)

    @property
    def number(self) -> int:
        return self.window.number

    def side_of_team(self, key: str) -> int:
        return self.team_a_side if key == "a" else (COUNTER_TERRORIST if self.team_a_side == TERRORIST else TERRORIST)


@dataclass
class Match:
    map_name: str
    tick_rate: int
    first_tick: int
    last_tick: int
    players: dict[str, Player]
    rounds: list[RoundState]
    team_names: dict[str, str]
    header: dict

    def player(self, ident: str) -> Player | None:
        return self.players.get(ident)

    def name_of(self, ident: str) -> str:
        p = self.players.get(ident)
        return p.name if p else (ident[5:] if ident.startswith("name:") else "")

    def team_of(self, ident: str, state: RoundState) -> str | None:
        side = state.sides.get(ident)
        if side is None:
            p = self.players.get(ident)
            return p.team_key if p else None
        return "a" if side == state.team_a_side else "b"


def _site_letter(place: Any) -> str:
    text = clean_name(place).lower().replace(" ", "")
    if "bombsitea" in text or text in ("asite", "sitea") or text.endswith("_a"):
        return "A"
    if "bombsiteb" in text or text in ("bsite", "siteb") or text.endswith("_b"):
        return "B"
    return ""


class _Rounds:
    """The round of a tick: the windows ascend and do not overlap, so the only candidate is
    the last window starting at or before it."""

    def __init__(self, rounds: list[RoundState]):
        self.rounds = rounds
        self.starts = [state.window.start_tick for state in rounds]

    def at(self, tick: int) -> RoundState | None:
        i = bisect_right(self.starts, tick) - 1
        if i >= 0 and tick <= self.rounds[i].window.end_tick:
            return self.rounds[i]
        return None

    def of_rows(self, ticks: list[int]) -> list[RoundState | None]:
        return [self.at(t) for t in ticks]


class _PlayerRows:
    """A player event's rows as the analysis reads them: each row's round, and per role
    ("user", "attacker", "assister") the identity it names and the side it reports."""

    def __init__(self, table: EventTable, rounds: _Rounds, roles: tuple[str, ...]):
        self.table = table
        self.ticks = table.ticks
        self.states = rounds.of_rows(table.ticks)
        self.ident = {role: list(map(identity, table.column(f"{role}_steamid"), table.column(f"{role}_name")))
                      for role in roles}
        self.side = {role: list(map(_side, table.column(f"{role}_team_num"))) for role in roles}

    def position(self, role: str) -> list[tuple | None]:
        column = self.table.column
        return list(map(_point, column(f"{role}_X"), column(f"{role}_Y"), column(f"{role}_Z")))


def _point(x: Any, y: Any, z: Any) -> tuple | None:
    x, y, z = number(x), number(y), number(z)
    if x is None or y is None:
        return None
    return (x, y, z if z is not None else 0.0)


def _empty_table() -> EventTable:
    return EventTable({}, 0)


def build_match(data: dict) -> Match:
    """``data``: "events" (event name → ``EventTable``), "samples" (the per-tick columns),
    "weapon_fire" (its event columns), "header". The grenades come apart (``add_grenades``)."""
    tables: dict[str, EventTable] = data["events"]
    samples: SampleTable = data["samples"] if isinstance(data["samples"], SampleTable) else SampleTable(data["samples"])
    fire = data.get("weapon_fire") or {}
    bounds = [f(table.ticks) for table in tables.values() if table.count for f in (min, max)]
    bounds += [f(ticks) for ticks in ([t for t in fire.get("tick", []) if isinstance(t, int)],) if ticks
               for f in (min, max)]
    span = samples.tick_span()
    if span:
        bounds += list(span)
    first_tick = min(bounds) if bounds else 0
    last_tick = max(bounds) if bounds else 0
    windows = round_windows(tables, first_tick, last_tick)
    rounds = [RoundState(w) for w in windows]
    finder = _Rounds(rounds)
    deaths = _PlayerRows(tables.get("player_death") or _empty_table(), finder, ("user", "attacker", "assister"))
    hurts = _PlayerRows(tables.get("player_hurt") or _empty_table(), finder, ("user", "attacker", "assister"))
    players = _players(samples, deaths)

    for state in rounds:
        w = state.window
        for ident in players:
            i = samples.at(ident, w.play_start, w.start_tick, w.end_tick)
            side = whole(samples.get("team_num", i)) if i is not None else None
            if side in (TERRORIST, COUNTER_TERRORIST):
                state.sides[ident] = side
                equipment = whole(samples.get("current_equip_value", i))
                if equipment is not None:
                    state.equipment[ident] = equipment
                inventory = samples.get("inventory", i)
                if isinstance(inventory, list) and any("c4" in str(item).lower() for item in inventory):
                    state.bomb_carrier = state.bomb_carrier or ident
    _fill_sides_from_events(deaths, hurts)
    _assign_teams(players, rounds)
    _add_kills(deaths)
    _add_hurts(hurts)

    bomb_kinds = {"bomb_planted": "plant", "bomb_defused": "defuse", "bomb_exploded": "explode",
                  "bomb_pickup": "bomb_pickup", "bomb_dropped": "bomb_drop"}
    for event, kind in bomb_kinds.items():
        table = tables.get(event)
        if not table:
            continue
        rows = _PlayerRows(table, finder, ())
        actors = map(identity, table.column("user_steamid"), table.column("user_name"))
        places = table.column("user_last_place_name")
        for state, tick, actor, place, position in zip(rows.states, rows.ticks, actors, places, rows.position("user")):
            if state is not None:
                state.bomb.append(BombEvent(kind, tick, actor, _site_letter(place), position))
    for state in rounds:
        state.bomb.sort(key=lambda b: b.tick)
        state.plant_tick = next((b.tick for b in state.bomb if b.kind == "plant"), None)
        plant_site = next((b.site for b in state.bomb if b.kind == "plant" and b.site), "")
        for b in state.bomb:
            if b.kind in ("defuse", "explode") and not b.site:
                b.site = plant_site

    _add_shots(finder, fire)

    for state in rounds:
        w = state.window
        if w.winner_side in (TERRORIST, COUNTER_TERRORIST):
            state.winner_key = "a" if w.winner_side == state.team_a_side else "b"

    header = data.get("header", {})
    return Match(
        map_name=clean_name(header.get("map_name")),
        tick_rate=samples.tick_rate(),
        first_tick=first_tick,
        last_tick=last_tick,
        players=players,
        rounds=rounds,
        team_names=_team_names(players, rounds, samples),
        header=header,
    )


def add_grenades(match: Match, grenades: list[Grenade]) -> None:
    """Puts each throw into the round it went off in (read apart from the events: they may
    arrive after the rest of the match is built)."""
    finder = _Rounds(match.rounds)
    for g in grenades:
        state = finder.at(g.tick)
        if state is not None:
            if g.kind == "molotov" and state.sides.get(g.thrower) == COUNTER_TERRORIST:
                g.kind = "incendiary"   # the counter-terrorists' fire grenade
            state.grenades.append(g)


def _add_kills(deaths: _PlayerRows) -> None:
    column = deaths.table.column
    flags = zip(column("headshot"), column("penetrated"), column("noscope"), column("thrusmoke"),
                column("attackerblind"), column("assistedflash"), column("attackerinair"))
    rows = zip(deaths.states, deaths.ticks, deaths.ident["attacker"], deaths.ident["user"], deaths.ident["assister"],
               column("weapon"), flags, deaths.position("attacker"), deaths.position("user"),
               deaths.side["attacker"], deaths.side["user"])
    for state, tick, attacker, victim, assister, weapon, flag, attacker_pos, victim_pos, attacker_team, victim_team in rows:
        if state is None:
            continue
        headshot, penetrated, noscope, smoke, blind, flash, airborne = flag
        kill = Kill(
            tick=tick, attacker=attacker, victim=victim, assister=assister,
            weapon=clean_name(weapon).removeprefix("weapon_"),
            headshot=bool(headshot), penetrated=bool(whole(penetrated) or 0), noscope=bool(noscope),
            through_smoke=bool(smoke), attacker_blind=bool(blind), flash_assist=bool(flash), airborne=bool(airborne),
            attacker_pos=attacker_pos, victim_pos=victim_pos,
        )
        kill.killer = killers.killer_kind(attacker, victim, kill.weapon)
        kill.attacker_side = state.sides.get(attacker) or attacker_team
        kill.victim_side = state.sides.get(victim) or victim_team
        state.kills.append(kill)


def _add_hurts(hurts: _PlayerRows) -> None:
    health: dict[tuple[int, str], int] = {}
    column = hurts.table.column
    rows = zip(hurts.states, hurts.ticks, hurts.ident["attacker"], hurts.ident["user"], column("dmg_health"),
               column("health"), column("weapon"))
    for state, tick, attacker, victim, dmg, left, weapon in rows:
        if state is None:
            continue
        raw = max(0, whole(dmg) or 0)
        key = (state.number, victim)
        before = health.get(key, 100)
        after = whole(left)
        health[key] = after if after is not None else max(0, before - raw)
        state.hurts.append(Hurt(tick, attacker, victim, clean_name(weapon).removeprefix("weapon_"),
                                min(raw, max(0, before))))


def _side(value: Any) -> int | None:
    side = whole(value)
    return side if side in (TERRORIST, COUNTER_TERRORIST) else None


def _players(samples: SampleTable, deaths: _PlayerRows) -> dict[str, Player]:
    """Everyone the samples show on a side, and whoever a kill names with a side."""
    players: dict[str, Player] = {}
    for ident, steamid, name, colour in samples.players():
        players[ident] = Player(ident, steam_text(steamid), clean_name(name), color=colour)
    column = deaths.table.column
    roles = [(deaths.ident[role], deaths.side[role], column(f"{role}_steamid"), column(f"{role}_name"))
             for role in ("user", "attacker")]
    for i in range(deaths.table.count):
        for idents, sides, steamids, names in roles:
            ident = idents[i]
            if ident and ident not in players and sides[i]:
                players[ident] = Player(ident, steam_text(steamids[i]), clean_name(names[i]))
    for p in players.values():
        if not p.name:
            p.name = p.steamid64 or p.ident
    return players


def _add_shots(rounds: _Rounds, fire: dict) -> None:
    """The shots of ``weapon_fire`` (kept as columns: a match fires tens of thousands)."""
    count = len(fire.get("tick") or [])
    if not count:
        return
    column = lambda name: fire.get(name) or [None] * count  # noqa: E731
    memo: dict[tuple, str] = {}
    rows = zip(fire["tick"], column("user_steamid"), column("user_name"), column("weapon"), column("user_X"),
               column("user_Y"), column("user_Z"), column("user_yaw"), column("user_pitch"))
    for tick, steamid, name, weapon, x, y, z, yaw, pitch in rows:
        state = rounds.at(tick) if isinstance(tick, int) else None
        if state is None:
            continue
        shooter = memo.get((steamid, name))
        if shooter is None:
            shooter = memo[(steamid, name)] = identity(steamid, name)
        position = (x, y, z if z is not None else 0.0) if x is not None and y is not None else None
        state.shots.append(Shot(tick, shooter, clean_name(weapon).removeprefix("weapon_"), position,
                                number(yaw), number(pitch)))


def _fill_sides_from_events(deaths: _PlayerRows, hurts: _PlayerRows) -> None:
    """Players without a sample in a round take the side their events in it report."""
    for rows in (deaths, hurts):
        roles = [(rows.ident[role], rows.side[role]) for role in ("user", "attacker", "assister")]
        for i, state in enumerate(rows.states):
            if state is None:
                continue
            sides = state.sides
            for idents, reported in roles:
                ident, side = idents[i], reported[i]
                if ident and side and ident not in sides:
                    sides[ident] = side


def _assign_teams(players: dict[str, Player], rounds: list[RoundState]) -> None:
    team_a: set[str] = set()
    team_b: set[str] = set()
    previous = TERRORIST
    for state in rounds:
        if not team_a and not team_b and state.sides:
            team_a = {k for k, s in state.sides.items() if s == TERRORIST}
            team_b = {k for k, s in state.sides.items() if s == COUNTER_TERRORIST}
            state.team_a_side = TERRORIST
        else:
            votes = {TERRORIST: 0, COUNTER_TERRORIST: 0}
            for k, s in state.sides.items():
                if k in team_a:
                    votes[s] += 1
                elif k in team_b:
                    votes[TERRORIST if s == COUNTER_TERRORIST else COUNTER_TERRORIST] += 1
            if votes[TERRORIST] != votes[COUNTER_TERRORIST]:
                state.team_a_side = TERRORIST if votes[TERRORIST] > votes[COUNTER_TERRORIST] else COUNTER_TERRORIST
            else:
                state.team_a_side = previous
            for k, s in state.sides.items():
                if k not in team_a and k not in team_b:
                    (team_a if s == state.team_a_side else team_b).add(k)
        previous = state.team_a_side
        for k, s in state.sides.items():
            if k in players:
                players[k].sides[state.number] = s
    for k, p in players.items():
        p.team_key = "b" if k in team_b else "a"


def _team_names(players: dict[str, Player], rounds: list[RoundState], samples: SampleTable) -> dict[str, str]:
    """The teams' clan names as the players' team entities carry them (empty when none)."""
    names = {"a": "", "b": ""}
    for state in rounds:
        for ident in state.sides:
            p = players.get(ident)
            if p is None or names[p.team_key]:
                continue
            i = samples.at(ident, state.window.play_start, state.window.start_tick, state.window.end_tick)
            clan = clean_name(samples.get("team_clan_name", i)) if i is not None else ""
            if clan:
                names[p.team_key] = clan
        if names["a"] and names["b"]:
            break
    return names
