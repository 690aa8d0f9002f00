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
