"""The texts an analysis answer holds, in Chinese (the interface's default, and the form the
interface reads round headlines in) or English.

Clip tags come from the tag table the interface reads too (``shared-data/tag-table.json``), so a
tag the backend writes in English is the label the interface shows; the English headline forms
are the interface dictionary's ("analysis.rounds.headline…")."""

from __future__ import annotations

import functools
import json
from pathlib import Path

from analysis import killers
from analysis.weapons import display_name

# shared-data/ beside backend/, in the source tree and in an installation alike.
TAG_TABLE_PATH = Path(__file__).resolve().parents[3] / "shared-data" / "tag-table.json"

MULTI_KILLS = {"zh": {2: "双杀", 3: "三杀", 4: "四杀", 5: "五杀 (ACE)"},
               "en": {2: "Double Kill", 3: "Triple Kill", 4: "Quad Kill", 5: "5-Kill (ACE)"}}
ONE_KILL = {"zh": "击杀", "en": "Kill"}
COUNT_WORDS = {2: "双", 3: "三", 4: "四", 5: "五"}

# Round headlines by form; "{winner}" is the winning team's name ("A 队"/"B 队" in Chinese,
# which the interface replaces by the team names).
HEADLINES = {
    "zh": {
        "lost_multikill": "{player} {count}杀未能赢下回合，{winner} 获胜",
        "won_multikill": "{player} {count}杀帮助 {winner} 拿下回合",
        "plant": "{winner} 在 {site} 区下包后赢下回合",
        "win": "{winner} 赢下第 {n} 回合",
        "no_winner": "第 {n} 回合未分胜负",
    },
    "en": {
        "lost_multikill": "{player} got {n} kills, but {winner} won the round",
        "won_multikill": "{player}'s {n} kills helped {winner} win the round",
        "plant": "{winner} won after planting at Site {site}",
        "win": "{winner} won Round {n}",
        "no_winner": "Round {n}: no winner",
    },
}
TEAM_LABELS = {"zh": {"a": "A 队", "b": "B 队"}, "en": {"a": "Team A", "b": "Team B"}}

# Who killed, when no tracked player did (the interface's "analysis.killer.*" texts).
KILLER_LABELS = {
    "zh": {killers.BOT: "一名 Bot", killers.WORLD: "环境", killers.SELF: "自杀"},
    "en": {killers.BOT: "a bot", killers.WORLD: "World", killers.SELF: "Suicide"},
}
FAIL_TITLES = {
    "zh": {killers.PLAYER: "被 {killer} 击杀", killers.BOT: "被 Bot 击杀", killers.WORLD: "意外身亡",
           killers.SELF: "自杀"},
    "en": {killers.PLAYER: "Killed by {killer}", killers.BOT: "Killed by a bot", killers.WORLD: "Killed by the world",
           killers.SELF: "Suicide"},
}
ASSIST_NOTES = {"zh": "助攻：{attacker} 击杀 {victim}", "en": "Assist: {attacker} killed {victim}"}
ROUND_TAGS_EN = {"翻盘": "Upset", "下包": "Bomb Plant", "残局": "Clutch"}


def language_of(value: str) -> str:
    return "en" if value == "en" else "zh"


@functools.lru_cache(maxsize=1)
def _tag_labels() -> dict[str, str]:
    rows = json.loads(TAG_TABLE_PATH.read_text(encoding="utf-8"))["tags"]
    return {row[0]: row[1] for row in rows}


def tag(text: str, language: str) -> str:
    """A clip tag (written in Chinese) in ``language``: the interface's label."""
    if language != "en":
        return text
    return _tag_labels().get(text, text)


def round_tag(text: str, language: str) -> str:
    return ROUND_TAGS_EN.get(text, text) if language == "en" else text


def player_label(kind: str, name: str, language: str) -> str:
    """The name shown for the killer (or victim) of a death."""
    if kind == killers.PLAYER and name:
        return name
    return KILLER_LABELS[language_of(language)].get(kind, name)


def highlight_title(round_number: int, kills: int, weapon_keys: list[str], language: str) -> str:
    lang = language_of(language)
    count = MULTI_KILLS[lang].get(min(kills, 5), ONE_KILL[lang]) if kills >= 2 else ONE_KILL[lang]
    weapons = list(dict.fromkeys(display_name(k, lang) for k in weapon_keys))
    return f"R{round_number} · {count} · {' / '.join(weapons)}"


def fail_title(round_number: int, killer_kind: str, killer: str, language: str) -> str:
    form = FAIL_TITLES[language_of(language)].get(killer_kind) or FAIL_TITLES[language_of(language)][killers.BOT]
    return f"R{round_number} · " + form.format(killer=killer)


def assist_note(attacker: str, victim: str, language: str) -> str:
    return ASSIST_NOTES[language_of(language)].format(attacker=attacker, victim=victim)


def headline(form: dict, language: str, team_names: dict[str, str] | None = None) -> str:
    """``form``: {"form", "player", "kills", "winner" ("a"/"b"/None), "site", "round"}. In
    English the winner is the team's name (``team_names``, else "Team A"/"Team B")."""
    lang = language_of(language)
    winner = form.get("winner") or ""
    label = TEAM_LABELS[lang].get(winner, "")
    if lang == "en" and team_names and team_names.get(winner):
        label = team_names[winner]
    kills = int(form.get("kills") or 0)
    count = COUNT_WORDS.get(min(kills, 5), str(kills)) if kills >= 2 else str(kills)
    n = kills if form["form"].endswith("multikill") else form.get("round")   # "{n}": the kills, else the round
    return HEADLINES[lang][form["form"]].format(player=form.get("player", ""), count=count, n=n, winner=label,
                                                site=form.get("site", ""))
