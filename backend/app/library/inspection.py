"""What the parse pool runs for the library: a demo's header, and its header with the roster."""

from __future__ import annotations


def read_header(path: str) -> dict:
    import kestrix
    return dict(kestrix.DemoParser(path).parse_header())


def read_header_and_roster(path: str) -> dict:
    import kestrix
    parser = kestrix.DemoParser(path)
    header = dict(parser.parse_header())
    info = parser.parse_player_info()
    players = []
    seen = set()
    for steamid, name, team in zip(info.get("steamid", []), info.get("name", []), info.get("team_number", [])):
        key = (str(steamid), name)
        if key in seen:
            continue
        seen.add(key)
        players.append({"steamid64": str(steamid), "name": str(name), "team_number": int(team) if team is not None else None})
    return {"header": header, "players": players}
