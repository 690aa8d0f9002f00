"""The match as the analysis sees it: players with their team (A or B) and side per round, and
per round its kills, damage, bomb events, grenades and the players' state at the freeze end.

Everything comes from the parser's event rows, its per-tick samples and its grenade rows. Team
A is the team that plays the first round on the terrorist side; a team's side in a later round
is the side most of its known players are on then (sides switch at half time and in overtime).
"""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Any

from analysis import killers
from analysis.columns import clean_name, identity, number, steam_text, tick_of, whole
from analysis.rounds import RoundWindow, round_windows, window_at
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


def _position(row: dict, prefix: str) -> tuple | None:
    x, y, z = number(row.get(f"{prefix}_X")), number(row.get(f"{prefix}_Y")), number(row.get(f"{prefix}_Z"))
    if x is None or y is None:
        return None
    return (x, y, z if z is not None else 0.0)


def _site_letter(place: Any) -> str:
    text = clean_name(place).lower().replace(" ", "")
    if "bombsitea" in text or text in ("asite", "sitea") or text.endswith("_a"):
        return "A"
    if "bombsiteb" in text or text in ("bsite", "siteb") or text.endswith("_b"):
        return "B"
    return ""


def build_match(data: dict) -> Match:
    """``data``: "events" (event name → rows), "samples" (the per-tick columns), "weapon_fire"
    (its event columns), "grenades", "header"."""
    tables: dict[str, list[dict]] = data["events"]
    samples: SampleTable = data["samples"] if isinstance(data["samples"], SampleTable) else SampleTable(data["samples"])
    fire = data.get("weapon_fire") or {}
    ticks = [tick_of(r) for rows in tables.values() for r in rows] + [t for t in fire.get("tick", []) if isinstance(t, int)]
    span = samples.tick_span()
    if span:
        ticks += list(span)
    first_tick = min(ticks) if ticks else 0
    last_tick = max(ticks) if ticks else 0
    windows = round_windows(tables, first_tick, last_tick)
    players = _players(samples, tables)
    rounds = [RoundState(w) for w in windows]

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
    _fill_sides_from_events(rounds, windows, tables)
    _assign_teams(players, rounds)

    for row in tables.get("player_death", []):
        state = _round_of(rounds, windows, tick_of(row))
        if state is None:
            continue
        kill = Kill(
            tick=tick_of(row),
            attacker=identity(row.get("attacker_steamid"), row.get("attacker_name")),
            victim=identity(row.get("user_steamid"), row.get("user_name")),
            assister=identity(row.get("assister_steamid"), row.get("assister_name")),
            weapon=clean_name(row.get("weapon")).removeprefix("weapon_"),
            headshot=bool(row.get("headshot")),
            penetrated=bool(whole(row.get("penetrated")) or 0),
            noscope=bool(row.get("noscope")),
            through_smoke=bool(row.get("thrusmoke")),
            attacker_blind=bool(row.get("attackerblind")),
            flash_assist=bool(row.get("assistedflash")),
            airborne=bool(row.get("attackerinair")),
            attacker_pos=_position(row, "attacker"),
            victim_pos=_position(row, "user"),
        )
        kill.killer = killers.killer_kind(kill.attacker, kill.victim, kill.weapon)
        kill.attacker_side = state.sides.get(kill.attacker) or _side(row.get("attacker_team_num"))
        kill.victim_side = state.sides.get(kill.victim) or _side(row.get("user_team_num"))
        state.kills.append(kill)

    health: dict[tuple[int, str], int] = {}
    for row in tables.get("player_hurt", []):
        state = _round_of(rounds, windows, tick_of(row))
        if state is None:
            continue
        victim = identity(row.get("user_steamid"), row.get("user_name"))
        raw = max(0, whole(row.get("dmg_health")) or 0)
        before = health.get((state.number, victim), 100)
        after = whole(row.get("health"))
        health[(state.number, victim)] = after if after is not None else max(0, before - raw)
        state.hurts.append(Hurt(tick_of(row), identity(row.get("attacker_steamid"), row.get("attacker_name")),
                                victim, clean_name(row.get("weapon")).removeprefix("weapon_"), min(raw, max(0, before))))

    bomb_kinds = {"bomb_planted": "plant", "bomb_defused": "defuse", "bomb_exploded": "explode",
                  "bomb_pickup": "bomb_pickup", "bomb_dropped": "bomb_drop"}
    for event, kind in bomb_kinds.items():
        for row in tables.get(event, []):
            state = _round_of(rounds, windows, tick_of(row))
            if state is None:
                continue
            actor = identity(row.get("user_steamid"), row.get("user_name"))
            site = _site_letter(row.get("user_last_place_name"))
            state.bomb.append(BombEvent(kind, tick_of(row), actor, site, _position(row, "user")))
    for state in rounds:
        state.bomb.sort(key=lambda b: b.tick)
        plant_site = next((b.site for b in state.bomb if b.kind == "plant" and b.site), "")
        for b in state.bomb:
            if b.kind in ("defuse", "explode") and not b.site:
                b.site = plant_site

    _add_shots(rounds, windows, fire)

    for g in data.get("grenades", []):
        state = _round_of(rounds, windows, g.tick)
        if state is not None:
            if g.kind == "molotov" and state.sides.get(g.thrower) == COUNTER_TERRORIST:
                g.kind = "incendiary"   # the counter-terrorists' fire grenade
            state.grenades.append(g)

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


def _side(value: Any) -> int | None:
    side = whole(value)
    return side if side in (TERRORIST, COUNTER_TERRORIST) else None


def _round_of(rounds: list[RoundState], windows: list[RoundWindow], tick: int) -> RoundState | None:
    w = window_at(windows, tick)
    return rounds[w.number - 1] if w is not None else None


def _players(samples: SampleTable, tables: dict[str, list[dict]]) -> dict[str, Player]:
    """Everyone the samples show on a side, and whoever a kill names with a side."""
    players: dict[str, Player] = {}
    for ident, steamid, name, colour in samples.players():
        players[ident] = Player(ident, steam_text(steamid), clean_name(name), color=colour)
    for row in tables.get("player_death", []):
        for role in ("user", "attacker"):
            ident = identity(row.get(f"{role}_steamid"), row.get(f"{role}_name"))
            if ident and ident not in players and _side(row.get(f"{role}_team_num")):
                players[ident] = Player(ident, steam_text(row.get(f"{role}_steamid")), clean_name(row.get(f"{role}_name")))
    for p in players.values():
        if not p.name:
            p.name = p.steamid64 or p.ident
    return players


def _add_shots(rounds: list[RoundState], windows: list[RoundWindow], fire: dict) -> None:
    """The shots of ``weapon_fire`` (kept as columns: a match fires tens of thousands)."""
    count = len(fire.get("tick") or [])
    if not count:
        return
    column = lambda name: fire.get(name) or [None] * count  # noqa: E731
    memo: dict[tuple, str] = {}
    rows = zip(fire["tick"], column("user_steamid"), column("user_name"), column("weapon"), column("user_X"),
               column("user_Y"), column("user_Z"), column("user_yaw"), column("user_pitch"))
    for tick, steamid, name, weapon, x, y, z, yaw, pitch in rows:
        w = window_at(windows, tick) if isinstance(tick, int) else None
        if w is None:
            continue
        shooter = memo.get((steamid, name))
        if shooter is None:
            shooter = memo[(steamid, name)] = identity(steamid, name)
        position = (x, y, z if z is not None else 0.0) if x is not None and y is not None else None
        rounds[w.number - 1].shots.append(Shot(tick, shooter, clean_name(weapon).removeprefix("weapon_"), position,
                                               number(yaw), number(pitch)))


def _fill_sides_from_events(rounds: list[RoundState], windows: list[RoundWindow], tables: dict) -> None:
    """Players without a sample in a round take the side their events in it report."""
    for name in ("player_death", "player_hurt"):
        for row in tables.get(name, []):
            state = _round_of(rounds, windows, tick_of(row))
            if state is None:
                continue
            for role in ("user", "attacker", "assister"):
                ident = identity(row.get(f"{role}_steamid"), row.get(f"{role}_name"))
                side = _side(row.get(f"{role}_team_num"))
                if ident and side and ident not in state.sides:
                    state.sides[ident] = side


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
