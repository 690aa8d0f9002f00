"""Who a death row says the killer was.

The parser names a player only when it has his record; a bot has none, so its kills and deaths
come with an empty attacker or victim. An empty attacker is therefore not the world: a death is
a suicide only when attacker and victim are the same player, a death by the world only when the
weapon says so (a fall, a map's hurt trigger), and any other death without a named attacker was
a kill by a player the demo does not identify (a bot).
"""

from __future__ import annotations

from typing import Iterable

from analysis.columns import EventTable

PLAYER = "player"   # a tracked player other than the victim
SELF = "self"       # the victim himself
WORLD = "world"     # no player: a fall, a hurt trigger, the map
BOT = "bot"         # a player without a SteamID, whom the demo does not identify

# Weapons of deaths without a player behind them; the first group are falls.
FALL_WEAPONS = frozenset({"world", "worldent", "worldspawn", "trigger_hurt", "fall"})
WORLD_WEAPONS = FALL_WEAPONS | {"point_hurt", "env_fire", "env_explosion", "env_beam"}


def killer_kind(attacker: str, victim: str, weapon: str) -> str:
    """``attacker``/``victim``: the identities of the row ("" when it names nobody);
    ``weapon`` without its "weapon_" prefix."""
    if attacker and attacker == victim:
        return SELF
    if attacker:
        return PLAYER
    return WORLD if weapon.strip().lower() in WORLD_WEAPONS else BOT


def victim_kind(victim: str) -> str:
    return PLAYER if victim else BOT


def is_fall(weapon: str) -> bool:
    return weapon.strip().lower() in FALL_WEAPONS


def _unnamed(steamids: Iterable, names: Iterable) -> bool:
    return any(s in (None, "", 0, "0") and not (isinstance(n, str) and n.strip()) for s, n in zip(steamids, names))


def untracked_players_seen(tables: dict[str, EventTable], fire: dict) -> bool:
    """Whether any event row shows a player the demo does not identify: a death or hit of an
    unnamed victim, a kill whose unnamed attacker is no world weapon, or an unnamed shooter."""
    for name in ("player_death", "player_hurt"):
        table = tables.get(name)
        if table and _unnamed(table.column("user_steamid"), table.column("user_name")):
            return True
    deaths = tables.get("player_death")
    if deaths:
        for steamid, attacker, weapon in zip(deaths.column("attacker_steamid"), deaths.column("attacker_name"),
                                             deaths.column("weapon")):
            if _unnamed([steamid], [attacker]) and str(weapon or "").removeprefix("weapon_").lower() not in WORLD_WEAPONS:
                return True
    shots = len(fire.get("tick") or [])
    return bool(shots) and _unnamed(fire.get("user_steamid") or [None] * shots, fire.get("user_name") or [None] * shots)
