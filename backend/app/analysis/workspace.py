"""The analysis answer of a demo, for every player: the workspace (match, players, rounds,
cosmetics) and per player the clips, the round timeline and the match facts the pages read."""

from __future__ import annotations

from analysis import coverage, killers
from analysis.columns import player_key, rounded
from analysis.match_model import SIDE_TEXT, Match, add_grenades, build_match
from analysis.samples import SampleTable
from analysis.round_facts import round_facts
from analysis.stats import player_stats
from analysis.story import round_entry
from analysis.clips import KillEvents, PlayerStory
from cosmetics.items import demo_items

ALGORITHM_VERSION = "match-workspace-2026.11.07-posthumous-kills-v1"   # the interface's
# What a stored analysis was made by: the interface's version and this backend's revision of
# the rules (a stored analysis of an older revision is made again).
ANALYSIS_REVISION = 3
STORED_VERSION = f"{ALGORITHM_VERSION}+{ANALYSIS_REVISION}"
WORKSPACE_VERSION = 3


def build_analysis(data: dict) -> dict:
    """→ {"answer": the analysis answer with every player, "replay": what the 2D replay needs
    later (shots per round, sides per round, fire throws)}. ``data["samples"]``: the per-tick
    columns or their ``SampleTable``; ``data["grenades"]``: the throws, or a function that
    gives them (asked for once the rest is done: they may still be read beside it)."""
    samples = data.get("samples")
    data = {**data, "samples": samples if isinstance(samples, SampleTable) else SampleTable(samples)}
    match = build_match(data)
    facts = [round_facts(match, state) for state in match.rounds]
    scores = {"a": 0, "b": 0}
    befores: list[dict[str, int]] = []
    for state in match.rounds:
        befores.append(dict(scores))
        if state.winner_key:
            scores[state.winner_key] += 1
    stats = player_stats(match, facts)
    kill_events = KillEvents(match)
    stories = {ident: PlayerStory(match, facts, ident, kill_events).build(befores) for ident in match.players}
    grenades = data.get("grenades", [])
    add_grenades(match, grenades() if callable(grenades) else grenades)
    running = {"a": 0, "b": 0}
    rounds = [round_entry(match, i, f, running) for i, f in enumerate(facts)]
    # Every round the workspace lists counts, one the demo ends in before its outcome included:
    # the library, the summary and the round list say the same number.
    finished = sum(1 for s in match.rounds if s.window.round_end_tick is not None)
    # Minutes to a few hundredths of a second's precision: a demo under a minute is shown in seconds.
    duration = rounded(max(0, match.last_tick - match.first_tick) / match.tick_rate / 60.0, 3)
    meta = {
        "map_name": match.map_name, "total_rounds": len(rounds), "team_a_name": match.team_names["a"],
        "team_b_name": match.team_names["b"], "team_a_score": scores["a"], "team_b_score": scores["b"],
        "duration_mins": duration, "tick_rate": match.tick_rate, "demo_end_tick": match.last_tick,
        "server_name": str(match.header.get("server_name") or ""),
    }
    players = []
    for ident, p in match.players.items():
        players.append({"name": p.name, "team_key": p.team_key, "steam_id64": p.steamid64, "steamid64": p.steamid64,
                        "player_key": player_key(ident), "player_color": p.color, **stats[ident]})
    sides_played = {p.steamid64: set(p.sides.values()) for p in match.players.values() if p.steamid64}
    workspace = {
        "version": WORKSPACE_VERSION, "algorithm_version": ALGORITHM_VERSION, "tick_rate": match.tick_rate,
        "map_name": match.map_name, "team_a_name": match.team_names["a"], "team_b_name": match.team_names["b"],
        "team_a_score": scores["a"], "team_b_score": scores["b"], "duration_mins": duration,
        "summary": {"total_rounds": len(rounds), "finished_rounds": finished, "round_windows": len(rounds)},
        "demo_start_tick": match.first_tick, "demo_end_tick": match.last_tick,
        "players": players, "rounds": rounds,
        "cosmetics": {"players": demo_items(data.get("skins", []), sides_played)},
        "warnings": analysis_warnings(data),
    }
    per_player = {}
    for ident, p in match.players.items():
        per_player[player_key(ident)] = {
            **stories[ident],
            "match_meta": {**meta, "target_player": p.name, "target_steam_id": p.steamid64,
                           "target_player_user_id": None},
        }
    answer = {"players": per_player, "match_meta": meta, "analysis_workspace": workspace,
              "has_player_keyboard_input": None}
    return {"answer": answer, "replay": replay_facts(match)}


def analysis_warnings(data: dict) -> list[dict]:
    """What the analysis must say about its own coverage, each once: players the demo does
    not identify (bots: no SteamID, so no positions, kills or deaths of theirs are counted)."""
    warnings = []
    if killers.untracked_players_seen(data.get("events", {}), data.get("weapon_fire") or {}):
        warnings.append({"code": coverage.UNTRACKED_PLAYERS, "params": {}})
    return warnings


def replay_facts(match: Match) -> dict:
    """Per round: its ticks, the shots fired (for the replay's tracers) and each player's side."""
    out = []
    for state in match.rounds:
        w = state.window
        out.append({
            "round_number": w.number, "start_tick": w.start_tick, "end_tick": w.end_tick,
            "sides": {match.players[k].steamid64 or k: SIDE_TEXT[s] for k, s in state.sides.items() if k in match.players},
            "shots": [{"tick": s.tick, "shooter": match.name_of(s.shooter),
                       "steamid": match.players[s.shooter].steamid64 if s.shooter in match.players else "",
                       "weapon": s.weapon, "yaw": s.yaw, "pitch": s.pitch,
                       **({"x": s.position[0], "y": s.position[1], "z": s.position[2]} if s.position else {})}
                      for s in state.shots],
            "fires": [{"tick": g.tick, "x": g.position[0], "y": g.position[1], "thrower": match.name_of(g.thrower),
                       "side": SIDE_TEXT.get(state.sides.get(g.thrower, 0), "")}
                      for g in state.grenades if g.kind in ("molotov", "incendiary")],
        })
    return {"tick_rate": match.tick_rate, "rounds": out}
