"""Clip titles in the language of the request.

Stored analyses hold their clip titles in Chinese, the interface's default language. An answer
to a request in English (``server.locale.request_language``) gets the titles rebuilt in English
from the clip's own fields; everything else of the answer stays as stored, since the interface
translates tags and weapon names itself."""

from __future__ import annotations

from analysis.weapons import display_name

_COUNT_EN = {1: "Kill", 2: "Double Kill", 3: "Triple Kill", 4: "Quad Kill", 5: "5-Kill (ACE)"}


def english_title(clip: dict) -> str | None:
    """The English title of one of our highlight or fail clips; None for any other clip."""
    number = clip.get("round")
    if not isinstance(number, int):
        return None
    if clip.get("category") == "highlight":
        keys = [k for k in clip.get("kill_weapons") or [] if isinstance(k, str)]
        weapons = list(dict.fromkeys(display_name(k, "en") for k in keys))
        count = clip.get("kill_count") if isinstance(clip.get("kill_count"), int) else len(keys)
        return f"R{number} · {_COUNT_EN.get(min(max(count, 1), 5))} · {' / '.join(weapons)}"
    if clip.get("category") == "fail":
        killer = clip.get("killer_name")
        return f"R{number} · Killed by {killer}" if isinstance(killer, str) and killer else f"R{number} · Died"
    return None


def localized(answer: dict, language: str) -> dict:
    """``answer`` with the clip titles of each player in ``language``; the stored answer is
    never changed (a changed player record is a copy)."""
    players = answer.get("players")
    if language != "en" or not isinstance(players, dict):
        return answer
    out_players = {}
    for key, player in players.items():
        clips = player.get("clips") if isinstance(player, dict) else None
        if not isinstance(clips, list):
            out_players[key] = player
            continue
        retitled = []
        for clip in clips:
            title = english_title(clip) if isinstance(clip, dict) else None
            retitled.append({**clip, "title": title} if title is not None else clip)
        out_players[key] = {**player, "clips": retitled}
    return {**answer, "players": out_players}
