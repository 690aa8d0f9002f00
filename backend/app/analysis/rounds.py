"""Round windows of a demo from its round events.

A demo may carry the game's own ``round_start``/``round_end`` events, the parser's rows made
from the rules' counters, or both (then at about the same tick). Both are merged. A round runs
from its start to the tick before the next start (the last one to the demo's end); its end is
the first round end inside that window. Rounds before the last ``begin_new_match`` are warmup.
A demo without any round event is one window over its whole length, without an outcome.
"""

from __future__ import annotations

from bisect import bisect_left, bisect_right
from dataclasses import dataclass

from analysis.columns import EventTable, tick_of

# The game's round-end reasons by code, named as the parser names them in its own round_end rows.
REASON_NAMES = (
    "still_in_progress", "bomb_exploded", "vip_escaped", "vip_killed", "t_saved", "ct_stopped_escape",
    "RoundEndReasonTerroristsStopped", "bomb_defused", "t_killed", "ct_killed", "draw", "hostage_rescued",
    "time_ran_out", "RoundEndReasonHostagesNotRescued", "terrorists_not_escaped", "vip_not_escaped", "game_start",
    "t_surrender", "ct_surrender", "t_planted", "ct_reached_hostage",
)
NOT_A_ROUND = {"still_in_progress", "game_start"}
SAME_EVENT_TICKS = 32  # rows of the two sources this close are one event


@dataclass
class RoundWindow:
    number: int
    start_tick: int
    end_tick: int                 # the window's last tick
    freeze_end_tick: int | None = None
    round_end_tick: int | None = None
    winner_side: int | None = None   # 2 terrorists, 3 counter-terrorists
    reason: str = ""

    @property
    def play_start(self) -> int:
        return self.freeze_end_tick if self.freeze_end_tick is not None else self.start_tick

    @property
    def outcome_tick(self) -> int:
        return self.round_end_tick if self.round_end_tick is not None else self.end_tick


def side_code(value) -> int | None:
    if isinstance(value, str):
        text = value.strip().upper()
        return {"T": 2, "TERRORIST": 2, "2": 2, "CT": 3, "COUNTERTERRORIST": 3, "3": 3}.get(text)
    if isinstance(value, int) and not isinstance(value, bool) and value in (2, 3):
        return value
    return None


def reason_name(value) -> str:
    if isinstance(value, str):
        return value.strip()
    if isinstance(value, int) and not isinstance(value, bool) and 0 <= value < len(REASON_NAMES):
        return REASON_NAMES[value]
    return ""


def _merged_ticks(ticks: list[int]) -> list[int]:
    out: list[int] = []
    for tick in sorted(ticks):
        if not out or tick - out[-1] > SAME_EVENT_TICKS:
            out.append(tick)
    return out


@dataclass
class _End:
    tick: int
    winner: int | None
    reason: str


def _merged_ends(table: EventTable | None) -> list[_End]:
    ends: list[_End] = []
    rows = table.rows() if table else []
    for row in sorted(rows, key=tick_of):
        end = _End(tick_of(row), side_code(row.get("winner")), reason_name(row.get("reason")))
        if ends and end.tick - ends[-1].tick <= SAME_EVENT_TICKS:
            last = ends[-1]
            last.winner = last.winner or end.winner
            # The parser's rows name the reason; the game's event carries a code.
            if not last.reason or isinstance(row.get("reason"), str):
                last.reason = end.reason or last.reason
            continue
        ends.append(end)
    return [e for e in ends if e.reason not in NOT_A_ROUND]


def round_windows(tables: dict[str, EventTable], first_tick: int, last_tick: int) -> list[RoundWindow]:
    def ticks(name: str) -> list[int]:
        table = tables.get(name)
        return table.ticks if table else []

    starts = _merged_ticks(ticks("round_start"))
    ends = _merged_ends(tables.get("round_end"))
    freezes = _merged_ticks(ticks("round_freeze_end"))
    matches = ticks("begin_new_match")
    if matches:
        begin = max(matches)
        if any(s >= begin - SAME_EVENT_TICKS for s in starts) or any(e.tick > begin for e in ends):
            starts = [s for s in starts if s >= begin - SAME_EVENT_TICKS]
            ends = [e for e in ends if e.tick > begin]
            freezes = [f for f in freezes if f >= begin - SAME_EVENT_TICKS]
    last_tick = max([last_tick, *starts, *(e.tick for e in ends)])

    if not starts and not ends:
        if last_tick <= first_tick:
            return []
        window = RoundWindow(1, first_tick, last_tick)
        window.freeze_end_tick = next((f for f in freezes if f >= first_tick), None)
        return [window]

    bounds: list[tuple[int, int]] = []
    if ends and (not starts or ends[0].tick < starts[0]):
        bounds.append((first_tick, (starts[0] - 1) if starts else last_tick))
    for i, start in enumerate(starts):
        bounds.append((start, starts[i + 1] - 1 if i + 1 < len(starts) else last_tick))

    # Both lists ascend: a window's round end and freeze end are found by bisection.
    end_ticks = [e.tick for e in ends]
    windows: list[RoundWindow] = []
    for index, (start, stop) in enumerate(bounds):
        k = bisect_right(end_ticks, start)
        end = ends[k] if k < len(ends) and ends[k].tick <= stop else None
        is_last = index == len(bounds) - 1
        k = bisect_left(freezes, start)
        freeze = freezes[k] if k < len(freezes) and freezes[k] <= (end.tick if end else stop) else None
        if end is None and not is_last:
            continue  # a restart: the round never ended
        window = RoundWindow(len(windows) + 1, start, stop, freeze)
        if end is not None:
            window.round_end_tick = end.tick
            window.winner_side = end.winner
            window.reason = end.reason
        windows.append(window)
    return windows
