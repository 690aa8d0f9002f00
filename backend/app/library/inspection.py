"""What the parse pool runs for the library: a demo's header, and its header with the roster."""

from __future__ import annotations

import os


def read_headers(paths: list[str]) -> list[tuple[dict | None, str]]:
    """Headers of several demos in one task: (header, "") or (None, the parser's error text)."""
    import kestrix
    out = []
    for path in paths:
        try:
            out.append((dict(kestrix.DemoParser(path).parse_header()), ""))
        except Exception as error:
            text = str(error).strip()
            out.append((None, f"{type(error).__qualname__}: {text}" if text else type(error).__qualname__))
    return out


def warm_up() -> bool:
    """Loads the parser module in a worker, so that the first real task does not wait for it."""
    import kestrix  # noqa: F401
    return True


# The roster's samples of every player: one a second at 64 ticks, at ticks up to the most a
# file of its size can hold (no demo holds a tick in fewer than 64 bytes).
ROSTER_STRIDE = 64
BYTES_PER_TICK_FLOOR = 64
ROSTER_PROPS = ["team_num", "is_warmup_period", "is_freeze_period"]


def read_header_and_roster(path: str) -> dict:
    """Header and roster, from one parse of the players' samples. A player's ``team_number`` is
    the side he started the match on (his team at the first sample after the first freeze time
    that follows the warmup), so that team 2 is the team that began as terrorists, as the
    analysis names its teams; without such a moment, or when he came later, it is his last
    team. Players are the humans the samples show (a SteamID), by SteamID, under their last
    name."""
    import kestrix
    parser = kestrix.DemoParser(path)
    header = dict(parser.parse_header())
    upper = os.path.getsize(path) // BYTES_PER_TICK_FLOOR
    rows = parser.parse_ticks(ROSTER_PROPS, ticks=list(range(0, upper + 1, ROSTER_STRIDE)))
    ticks, steamids, names, teams = (rows.get(k) or [] for k in ("tick", "steamid", "name", "team_num"))
    start = _match_start(rows)
    last_name: dict[int, str] = {}
    last_team: dict[int, int | None] = {}
    starting: dict[int, int] = {}
    for tick, steamid, name, team in zip(ticks, steamids, names, teams):
        if not steamid:
            continue   # bots
        if name:
            last_name[steamid] = name
        else:
            last_name.setdefault(steamid, "")
        last_team[steamid] = team
        if tick == start and team in (2, 3):
            starting[steamid] = team
    players = [{"steamid64": str(s), "name": str(last_name[s]),
                "team_number": starting.get(s, last_team[s] if isinstance(last_team[s], int) else None)}
               for s in sorted(last_name)]
    return {"header": header, "players": players}


def _match_start(rows: dict) -> int | None:
    """The first sample tick outside the warmup at which a freeze time seen before has ended."""
    seen: dict[int, tuple] = {}
    for tick, warmup, freeze in zip(rows.get("tick") or [], rows.get("is_warmup_period") or [],
                                    rows.get("is_freeze_period") or []):
        seen.setdefault(tick, (warmup, freeze))
    frozen = False
    for tick in sorted(seen):
        warmup, freeze = seen[tick]
        if warmup:
            frozen = False
        elif freeze:
            frozen = True
        elif frozen:
            return tick
    return None
