"""The tactical coach: how a demo's grenades were used.

It reads the thrown grenades the analysis keeps per round (from the parser's grenade rows: kind,
thrower, throw tick, landing point and flight path) and reports the counts by kind, the zones
where each kind lands most, the throws one player repeats (same kind, same spot, several
rounds) and a few tips in the request's language. A demo without grenades gives an empty report.
"""

from __future__ import annotations

import math
from dataclasses import dataclass, field

KINDS = {"smoke": "smoke", "flash": "flash", "hegrenade": "he", "molotov": "molotov", "incendiary": "molotov",
         "decoy": "decoy"}
KIND_ORDER = ("smoke", "flash", "he", "molotov", "decoy")
ZONE_RADIUS = 200.0      # world units: landing points this close to a zone's centre join it
ZONES_PER_KIND = 5
MIN_PATTERN_ROUNDS = 2   # a spot one player hits with one kind in this many rounds is a pattern

KIND_NAMES = {
    "zh": {"smoke": "烟雾弹", "flash": "闪光弹", "he": "高爆手雷", "molotov": "燃烧弹", "decoy": "诱饵弹"},
    "en": {"smoke": "smoke", "flash": "flashbang", "he": "HE grenade", "molotov": "molotov", "decoy": "decoy"},
}
INSIGHTS = {
    "zh": {
        "most": "投掷最多的是{kind}：{count} / {total} 次。",
        "per_round": "平均每回合投掷 {per_round} 个道具（{rounds} 个回合用到道具）。",
        "pattern": "{actor} 在 {rounds} 个回合把{kind}投向同一位置（{x}, {y}），共 {times} 次：对手容易预判。",
        "no_flash": "本场没有投掷闪光弹：进点前的闪光能让队友更安全。",
        "no_trajectory": "{count} 次投掷没有可用的飞行轨迹，只统计了落点。",
    },
    "en": {
        "most": "The most thrown grenade is the {kind}: {count} of {total} throws.",
        "per_round": "{per_round} grenades per round on average ({rounds} rounds with utility).",
        "pattern": "{actor} threw the same {kind} at ({x}, {y}) {times} times across {rounds} rounds: "
                   "an easy read for the opponents.",
        "no_flash": "No flashbang was thrown: a flash before an entry makes it safer.",
        "no_trajectory": "{count} throws have no usable flight path; only their landing points count.",
    },
}


@dataclass
class _Zone:
    x: float
    y: float
    count: int = 0
    rounds: set[int] = field(default_factory=set)

    def add(self, x: float, y: float, round_number: int) -> None:
        self.count += 1
        self.x += (x - self.x) / self.count
        self.y += (y - self.y) / self.count
        self.rounds.add(round_number)


def _zones(points: list[tuple[float, float, int]]) -> list[_Zone]:
    """Landing points gathered into zones: each joins the nearest zone whose centre lies within
    ``ZONE_RADIUS``, else opens a new one (in throw order, so the result is repeatable)."""
    zones: list[_Zone] = []
    for x, y, number in points:
        near = min(zones, key=lambda z: math.hypot(z.x - x, z.y - y), default=None)
        if near is None or math.hypot(near.x - x, near.y - y) > ZONE_RADIUS:
            near = _Zone(x, y)
            zones.append(near)
        near.add(x, y, number)
    return sorted(zones, key=lambda z: -z.count)


def _throws(workspace: dict) -> list[dict]:
    out = []
    for r in workspace.get("rounds") or []:
        for e in r.get("events") or []:
            kind = KINDS.get(e.get("kind")) if e.get("type") == "grenade" else None
            if kind and isinstance(e.get("x"), (int, float)) and isinstance(e.get("y"), (int, float)):
                out.append({**e, "kind": kind, "round": r.get("round_number")})
    return out


def coach_report(answer: dict, language: str = "zh") -> dict:
    ws = answer.get("analysis_workspace") or {}
    lang = "en" if language == "en" else "zh"
    throws = _throws(ws)
    counts = {k: sum(1 for t in throws if t["kind"] == k) for k in KIND_ORDER}
    by_kind = dict(sorted(((k, n) for k, n in counts.items() if n), key=lambda kv: (-kv[1], KIND_ORDER.index(kv[0]))))
    rounds_used = len({t["round"] for t in throws})
    with_path = sum(1 for t in throws if len(t.get("trajectory") or []) >= 2)

    hot_zones = {}
    for kind in by_kind:
        zones = _zones([(t["x"], t["y"], t["round"]) for t in throws if t["kind"] == kind])
        hot_zones[kind] = [{"x": round(z.x), "y": round(z.y), "count": z.count} for z in zones[:ZONES_PER_KIND]]

    patterns = []
    for actor, kind in dict.fromkeys((t.get("actor") or "", t["kind"]) for t in throws):
        if not actor:
            continue
        points = [(t["x"], t["y"], t["round"]) for t in throws if t.get("actor") == actor and t["kind"] == kind]
        for z in _zones(points):
            if len(z.rounds) >= MIN_PATTERN_ROUNDS:
                patterns.append({"actor": actor, "kind": kind, "times": z.count, "rounds": len(z.rounds),
                                 "x": round(z.x), "y": round(z.y)})
    patterns.sort(key=lambda p: (-p["times"], -p["rounds"], p["actor"], KIND_ORDER.index(p["kind"])))

    insights = []
    if throws:
        said = INSIGHTS[lang]
        names = KIND_NAMES[lang]
        top = next(iter(by_kind))
        insights.append(said["most"].format(kind=names[top], count=by_kind[top], total=len(throws)))
        insights.append(said["per_round"].format(per_round=f"{len(throws) / max(1, rounds_used):.1f}", rounds=rounds_used))
        if patterns:
            p = patterns[0]
            insights.append(said["pattern"].format(actor=p["actor"], kind=names[p["kind"]], x=p["x"], y=p["y"],
                                                   times=p["times"], rounds=p["rounds"]))
        if not counts["flash"]:
            insights.append(said["no_flash"])
        if with_path < len(throws):
            insights.append(said["no_trajectory"].format(count=len(throws) - with_path))
    return {
        "map": ws.get("map_name", ""),
        "usage": {"total_throws": len(throws), "throws_with_trajectory": with_path, "rounds_used": rounds_used,
                  "by_kind": by_kind},
        "hot_zones": hot_zones, "repeated_patterns": patterns, "insights": insights,
    }
