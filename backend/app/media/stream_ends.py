"""Where each stream of a media file really ends, from its last packets rather than from what its
header claims: a file cut short (a recording that stopped, a copy that broke off) keeps the
header of the whole file, and only its packets tell where the data stops. Nothing is decoded.

ffprobe reads packets from a seek target on (``-read_intervals``): past the end it lands on the
last key frame, which finds every stream's end in one read. When that key frame's data is gone
the end is searched for by halving the span between the start and the claimed end, each step a
short read after one seek."""

from __future__ import annotations

import math
from typing import Callable, Iterable

PACKET_ENTRIES = "packet=stream_index,pts_time,dts_time,duration_time"
PAST_THE_END = "99999999%"
WINDOW_SECONDS = 5.0
MAX_STEPS = 40    # halvings: far more than any claimed length needs to come within the window


def finite_seconds(value) -> float | None:
    try:
        number = float(value)
    except (TypeError, ValueError):
        return None
    return number if math.isfinite(number) else None


def packet_ends(answer: dict, indices: Iterable[int]) -> tuple[dict[int, float], float | None]:
    """The end (time plus length) of the last packet of each stream of ``indices`` in an ffprobe
    answer, and the latest packet time among them."""
    wanted = set(indices)
    ends: dict[int, float] = {}
    latest = None
    for packet in answer.get("packets") or []:
        index = packet.get("stream_index")
        at = finite_seconds(packet.get("pts_time"))
        at = at if at is not None else finite_seconds(packet.get("dts_time"))
        if index not in wanted or at is None:
            continue
        end = at + max(0.0, finite_seconds(packet.get("duration_time")) or 0.0)
        ends[index] = max(ends.get(index, end), end)
        latest = at if latest is None else max(latest, at)
    return ends, latest


def stream_ends(read: Callable[[str], dict], past_the_end: dict, indices: list[int], claimed_end: float,
                enough: float | None = None) -> dict[int, float]:
    """The end of each stream of ``indices`` on the file's clock. ``past_the_end`` is the answer
    of a read from ``PAST_THE_END``; ``read(interval)`` answers another read. A stream whose end
    cannot be found is left out; so are the others once one of them reaches ``enough``."""
    ends, _ = packet_ends(past_the_end, indices)
    missing = [i for i in indices if i not in ends]
    if missing and not (enough is not None and ends and max(ends.values()) >= enough):
        ends.update(_search(read, missing, claimed_end))
    return ends


def _search(read: Callable[[str], dict], indices: list[int], claimed_end: float) -> dict[int, float]:
    at = max(0.0, claimed_end - WINDOW_SECONDS)
    ends, _ = packet_ends(read(f"{at:.3f}%"), indices)
    if ends:
        return ends
    lo, hi = 0.0, at   # data at the start (the first second decodes), none from ``hi`` on
    for _ in range(MAX_STEPS):
        if hi - lo <= WINDOW_SECONDS:
            break
        mid = (lo + hi) / 2
        ends, latest = packet_ends(read(f"{mid:.3f}%+{WINDOW_SECONDS:g}"), indices)
        if not ends:
            hi = mid
        elif latest is not None and latest >= mid:
            lo = mid
        else:
            return ends   # the data stops between the key frame before ``mid`` and ``mid``
    ends, _ = packet_ends(read(f"{lo:.3f}%"), indices)
    return ends
