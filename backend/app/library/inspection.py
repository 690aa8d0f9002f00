"""What the parse pool runs for the library: a demo's header, and its header with the roster."""

from __future__ import annotations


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


def read_header_and_roster(path: str) -> dict:
    """Header and roster. A player's ``team_number`` is the side he started the match on (the
    team at the first freeze end after the match start), so that team 2 is the team that began
    as terrorists, as the analysis names its teams; without rounds it is his last team."""
    import kestrix
    parser = kestrix.DemoParser(path)
    header = dict(parser.parse_header())
    info = parser.parse_player_info()
    starting = _starting_teams(parser)
    players = []
    seen = set()
    for steamid, name, team in zip(info.get("steamid", []), info.get("name", []), info.get("team_number", [])):
        key = (str(steamid), name)
        if key in seen:
            continue
        seen.add(key)
        team = starting.get(str(steamid), team)
        players.append({"steamid64": str(steamid), "name": str(name), "team_number": int(team) if team is not None else None})
    return {"header": header, "players": players}


def _starting_teams(parser) -> dict[str, int]:
    events = dict(parser.parse_events(["round_announce_match_start", "round_freeze_end"]))
    freeze_ends = sorted(events.get("round_freeze_end", {}).get("tick", []))
    match_start = max(events.get("round_announce_match_start", {}).get("tick", []) or [-1])
    first = next((t for t in freeze_ends if t >= match_start), None)
    if first is None:
        return {}
    rows = parser.parse_ticks(["team_num"], ticks=[int(first)])
    return {str(s): int(t) for s, t in zip(rows.get("steamid", []), rows.get("team_num", [])) if t in (2, 3)}
