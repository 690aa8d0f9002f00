"""An analysis answer in the language of the request.

Stored analyses hold their texts in Chinese, the interface's default language. An answer to a
request in English (``server.locale.request_language``) gets every text of ours rebuilt in
English from the answer's own fields: round headlines and tags, clip titles and tags, weapon
names and assist notes. Player names stay as the demo has them. The stored answer is never
changed: what is rewritten is a copy."""

from __future__ import annotations

from analysis import texts
from analysis.weapons import display_name


def _event(event: dict, language: str) -> dict:
    out = dict(event)
    if isinstance(event.get("weapon_key"), str):
        out["weapon_name"] = display_name(event["weapon_key"], language)
    if isinstance(event.get("assist_note"), str):
        out["assist_note"] = texts.assist_note(
            texts.player_label(event.get("attacker_kind", "player"), event.get("attacker_name") or "", language),
            texts.player_label(event.get("victim_kind", "player"), event.get("victim_name") or "", language), language)
    return out


def _clip(clip: dict, language: str) -> dict:
    out = dict(clip)
    if isinstance(clip.get("context_tags"), list):
        out["context_tags"] = [texts.tag(t, language) if isinstance(t, str) else t for t in clip["context_tags"]]
    number = clip.get("round")
    if clip.get("category") == "highlight" and isinstance(number, int):
        keys = [k for k in clip.get("kill_weapons") or [] if isinstance(k, str)]
        count = clip.get("kill_count") if isinstance(clip.get("kill_count"), int) else len(keys)
        out["title"] = texts.highlight_title(number, count, keys, language)
        out["weapon_used"] = " / ".join(dict.fromkeys(display_name(k, language) for k in keys))
    elif clip.get("category") == "fail" and isinstance(number, int):
        killer = clip.get("killer_name") if isinstance(clip.get("killer_name"), str) else ""
        kind = clip.get("killer_kind") or ("player" if killer else "bot")
        out["title"] = texts.fail_title(number, kind, killer, language)
        if isinstance(clip.get("weapon_key"), str):
            out["weapon_used"] = display_name(clip["weapon_key"], language)
    return out


def _player(player: dict, language: str) -> dict:
    out = dict(player)
    if isinstance(player.get("clips"), list):
        out["clips"] = [_clip(c, language) if isinstance(c, dict) else c for c in player["clips"]]
    if isinstance(player.get("round_timeline"), list):
        out["round_timeline"] = [{**row, "events": [_event(e, language) for e in row.get("events", [])]}
                                 if isinstance(row, dict) else row for row in player["round_timeline"]]
    if isinstance(player.get("timeline"), list):
        out["timeline"] = [_event(e, language) if isinstance(e, dict) else e for e in player["timeline"]]
    return out


def _workspace(ws: dict, language: str) -> dict:
    names = {"a": ws.get("team_a_name") or "", "b": ws.get("team_b_name") or ""}
    rounds = []
    for r in ws.get("rounds") or []:
        r = dict(r)
        if isinstance(r.get("headline_form"), dict):
            r["headline"] = texts.headline(r["headline_form"], language, names)
        if isinstance(r.get("tags"), list):
            r["tags"] = [texts.round_tag(t, language) for t in r["tags"]]
        r["events"] = [_event(e, language) if isinstance(e, dict) else e for e in r.get("events") or []]
        rounds.append(r)
    out = {**ws, "rounds": rounds}
    items = (ws.get("cosmetics") or {}).get("players")
    if isinstance(items, dict):
        # The catalog's Chinese item names stay out of an English answer (its English names stay).
        out["cosmetics"] = {**ws["cosmetics"], "players": {
            sid: [{k: v for k, v in item.items() if k != "name_zh"} if isinstance(item, dict) else item
                  for item in player_items] if isinstance(player_items, list) else player_items
            for sid, player_items in items.items()}}
    return out


def localized(answer: dict, language: str) -> dict:
    """``answer`` with its texts in ``language`` ("zh" answers as stored)."""
    if language != "en" or not isinstance(answer, dict):
        return answer
    out = dict(answer)
    if isinstance(answer.get("players"), dict):
        out["players"] = {k: _player(p, language) if isinstance(p, dict) else p for k, p in answer["players"].items()}
    if isinstance(answer.get("analysis_workspace"), dict):
        out["analysis_workspace"] = _workspace(answer["analysis_workspace"], language)
    return out
