"""The small facts kept beside a stored analysis, read where the whole answer is not needed:
the library card's summary, the analysed roster and the match facts."""

from __future__ import annotations

from analysis.columns import player_key, steam_text


def library_summary(answer: dict) -> dict:
    """What the library card shows of an analysis."""
    ws = answer["analysis_workspace"]
    start_side = {}
    for r in ws["rounds"][:1]:
        start_side = {"a": 2 if r["team_a_side"] == "T" else 3, "b": 3 if r["team_a_side"] == "T" else 2}
    multikills = [e.get("kills", 0) for r in ws["rounds"] for e in r["special_events"] if e["type"] == "multikill"]
    return {
        "map_name": ws["map_name"], "total_rounds": ws["summary"]["total_rounds"], "duration_mins": ws["duration_mins"],
        "team_a_name": ws["team_a_name"], "team_b_name": ws["team_b_name"],
        "team_a_score": ws["team_a_score"], "team_b_score": ws["team_b_score"],
        "clip_count": sum(len(p["clips"]) for p in answer["players"].values()),
        "four_k_count": sum(1 for k in multikills if k == 4), "five_k_count": sum(1 for k in multikills if k >= 5),
        "analyzed_targets": list(answer["players"]),
        "players": [{"steamid64": p["steamid64"], "name": p["name"],
                     "team_number": start_side.get(p["team_key"], 2 if p["team_key"] == "a" else 3),
                     "kills": p["kills"], "deaths": p["deaths"], "assists": p["assists"]}
                    for p in ws["players"]],
    }


def roster_entry(steamid, name, team) -> dict:
    steam = steam_text(steamid)
    ident = steam or f"name:{name}"
    return {"name": name, "steamid64": steam, "team_number": team, "player_key": player_key(ident)}


def analysed_roster(answer: dict) -> list[dict]:
    """The analysed players, numbered by the side their team started on (team A: 2)."""
    ws = answer["analysis_workspace"]
    first = ws["rounds"][0]["team_a_side"] if ws["rounds"] else "T"
    team = {"a": 2 if first == "T" else 3, "b": 3 if first == "T" else 2}
    return [roster_entry(p["steamid64"], p["name"], team[p["team_key"]]) for p in ws["players"]]


def make_record(answer: dict) -> dict:
    return {"match_meta": answer["match_meta"], "summary": library_summary(answer), "roster": analysed_roster(answer)}
