"""Recoil patterns: per weapon, the average aim offset of each follow-up shot of a spray.

The shots are the demo's ``weapon_fire`` rows with the shooter's view angles at the shot (kept
per round with the analysis). A spray is a run of two or more shots of one player with one
weapon, each at most ``gap_ticks`` after the one before. Offsets are degrees from the spray's
first shot as the screen shows them: yaw to the right positive (the game's yaw grows to the
left), pitch upwards negative (the game's pitch grows downwards). Shots of players the demo does
not identify carry no angles and are left out.
"""

from __future__ import annotations

from dataclasses import dataclass, field

from analysis.weapons import UTILITY_WEAPONS, display_name, is_knife, model_of

MAX_SHOTS = 30               # a curve follows at most this many shots of a spray
NOT_GUNS = UTILITY_WEAPONS | {"c4", "planted_c4", "taser", "world", "inferno"}


@dataclass
class _Spray:
    weapon: str
    angles: list[tuple[float, float]] = field(default_factory=list)   # (pitch, yaw) per shot
    last_tick: int = 0


def _wrapped(degrees: float) -> float:
    return (degrees + 180.0) % 360.0 - 180.0


def sprays(shots: list[dict], gap_ticks: int) -> tuple[int, list[_Spray]]:
    """(shots with angles of tracked players' guns, their sprays of two or more shots)."""
    runs: dict[str, _Spray] = {}
    done: list[_Spray] = []
    counted = 0
    for shot in sorted(shots, key=lambda s: s["tick"]):
        shooter = shot.get("steamid") or shot.get("shooter") or ""
        weapon = model_of(str(shot.get("weapon") or ""))
        pitch, yaw = shot.get("pitch"), shot.get("yaw")
        if not shooter or not isinstance(pitch, (int, float)) or not isinstance(yaw, (int, float)) \
                or weapon in NOT_GUNS or is_knife(weapon):
            continue
        counted += 1
        run = runs.get(shooter)
        if run is None or run.weapon != weapon or shot["tick"] - run.last_tick > gap_ticks:
            if run is not None and len(run.angles) >= 2:
                done.append(run)
            run = runs[shooter] = _Spray(weapon)
        run.angles.append((float(pitch), float(yaw)))
        run.last_tick = shot["tick"]
    done += [r for r in runs.values() if len(r.angles) >= 2]
    return counted, done


def recoil_report(replay: dict, gap_ticks: int, language: str = "zh") -> dict:
    """``replay``: the analysis's replay facts (``rounds`` with their ``shots``)."""
    shots = [s for r in replay.get("rounds", []) for s in r.get("shots", [])]
    total, found = sprays(shots, gap_ticks)
    by_weapon: dict[str, list[_Spray]] = {}
    for spray in found:
        by_weapon.setdefault(spray.weapon, []).append(spray)
    weapons = {}
    for weapon, runs in sorted(by_weapon.items(), key=lambda kv: (-len(kv[1]), -sum(len(r.angles) for r in kv[1]), kv[0])):
        length = min(MAX_SHOTS, max(len(r.angles) for r in runs))
        curve = []
        for k in range(length):
            offsets = [(-_wrapped(r.angles[k][1] - r.angles[0][1]), r.angles[k][0] - r.angles[0][0])
                       for r in runs if len(r.angles) > k]
            curve.append({"yaw": round(sum(o[0] for o in offsets) / len(offsets), 3),
                          "pitch": round(sum(o[1] for o in offsets) / len(offsets), 3), "samples": len(offsets)})
        weapons[display_name(weapon, language)] = {"sprays": len(runs), "shots": sum(len(r.angles) for r in runs),
                                                   "curve": curve}
    return {"total_shots": total, "spray_count": len(found), "gap_ticks": gap_ticks, "weapons": weapons}
