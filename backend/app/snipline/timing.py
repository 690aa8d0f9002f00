"""Clip and overlay timing, transform keyframes and the audio envelope: how long an item plays,
which source time shows at a moment, and what its transform and gain are. The editor computes
the same values for its preview; the export reads them from here."""

from __future__ import annotations

import math
from dataclasses import dataclass

from snipline import contract as c

EPS = 1e-4


def number_or(value, fallback: float) -> float:
    """A number (numeric texts count; blanks, booleans and null do not), else the fallback."""
    if value is None or isinstance(value, bool) or (isinstance(value, str) and not value.strip()):
        return fallback
    try:
        number = float(value)
    except (TypeError, ValueError):
        return fallback
    return number if math.isfinite(number) else fallback


def is_number(value) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)


def clamp(v: float, lo: float, hi: float) -> float:
    return min(hi, max(lo, v))


def dicts_of(value) -> list[dict]:
    """The objects of a list (tracks, clips, overlays); none when it is not a list."""
    return [v for v in value if isinstance(v, dict)] if isinstance(value, list) else []


def meta_of(item) -> dict:
    meta = item.get("meta") if isinstance(item, dict) else None
    return meta if isinstance(meta, dict) else {}


# -- clips ------------------------------------------------------------------------------------
def source_span(clip) -> float:
    if not clip:
        return 5.0
    trim_in = number_or(clip.get("trim_in"), 0)
    known = number_or(meta_of(clip).get("duration_sec"), math.nan)
    if is_number(clip.get("trim_out")):
        span = clip["trim_out"] - trim_in
    elif not math.isnan(known):
        span = known - trim_in
    else:
        span = 5.0
    return max(c.MIN_ITEM_LENGTH, span)


def clip_speed(clip) -> float:
    s = number_or((clip or {}).get("speed"), math.nan)
    return clamp(s, *c.SPEED_LIMITS) if not math.isnan(s) and s > 0 else 1.0


def trim_in_of(clip) -> float:
    return max(0.0, number_or(clip.get("trim_in"), 0))


def speed_ramp_points(clip) -> list[tuple[float, float]]:
    t0 = trim_in_of(clip)
    t1 = t0 + source_span(clip)
    raw = []
    for k in clip.get("speed_keyframes") or [] if isinstance(clip.get("speed_keyframes"), list) else []:
        if not isinstance(k, dict):
            continue
        s, v = number_or(k.get("source_sec"), math.nan), number_or(k.get("speed"), math.nan)
        if math.isnan(s) or math.isnan(v):
            continue
        raw.append((clamp(s, t0, t1), clamp(v, *c.SPEED_LIMITS)))
    raw.sort(key=lambda p: p[0])
    points: list[tuple[float, float]] = []
    for p in raw:
        if points and abs(p[0] - points[-1][0]) <= EPS:
            points[-1] = p
        else:
            points.append(p)
    if len(points) < 2:
        return []
    if points[0][0] > t0 + EPS:
        points.insert(0, (t0, clip_speed(clip)))
    if points[-1][0] < t1 - EPS:
        points.append((t1, points[-1][1]))
    return points


@dataclass(frozen=True)
class SpeedSegment:
    source_start: float
    source_end: float
    speed: float

    @property
    def played(self) -> float:
        return (self.source_end - self.source_start) / self.speed


def speed_segments(clip) -> list[SpeedSegment]:
    t0 = trim_in_of(clip)
    ramp = speed_ramp_points(clip)
    if not ramp:
        return [SpeedSegment(t0, t0 + source_span(clip), clip_speed(clip))]
    return [SpeedSegment(a[0], b[0], a[1]) for a, b in zip(ramp, ramp[1:]) if b[0] - a[0] >= EPS]


def played_length(clip) -> float:
    out = trim_in_of(clip) + source_span(clip)
    total = 0.0
    for seg in speed_segments(clip):
        if seg.source_start >= out:
            break
        total += (min(out, seg.source_end) - seg.source_start) / seg.speed
    return max(c.MIN_ITEM_LENGTH, total)


def freeze_seconds(clip) -> float:
    f = number_or((clip or {}).get("freeze_frame_sec"), math.nan)
    return clamp(f, *c.FREEZE_LIMITS) if not math.isnan(f) else 0.0


def clip_duration(clip) -> float:
    return played_length(clip) + freeze_seconds(clip)


def clip_start(clip) -> float:
    return max(0.0, number_or(clip.get("timeline_start"), 0))


def clip_end(clip) -> float:
    return clip_start(clip) + clip_duration(clip)


# -- overlays ---------------------------------------------------------------------------------
def overlay_start(overlay) -> float:
    return max(0.0, number_or(overlay.get("timeline_start"), 0))


def overlay_duration(overlay) -> float:
    return max(c.MIN_ITEM_LENGTH, number_or(overlay.get("duration"), 3))


def overlay_end(overlay) -> float:
    return overlay_start(overlay) + overlay_duration(overlay)


# -- transform keyframes ------------------------------------------------------------------------
def normalize_transform(t, defaults=c.VIDEO_TRANSFORM_DEFAULTS) -> dict:
    src = t if isinstance(t, dict) else {}
    return {f: clamp(number_or(src.get(f), defaults[f]), *c.TRANSFORM_LIMITS[f]) for f in c.TRANSFORM_FIELDS}


def normalized_keyframes(item, duration: float, defaults=c.VIDEO_TRANSFORM_DEFAULTS) -> list[tuple[float, dict]]:
    frames = [(clamp(number_or(k.get("time_sec"), 0), 0, max(0.0, duration)), normalize_transform(k.get("transform"), defaults))
              for k in (item.get("keyframes") if isinstance(item.get("keyframes"), list) else []) if isinstance(k, dict)]
    return sorted(frames, key=lambda k: k[0])


# -- the audio envelope -----------------------------------------------------------------------
def clip_gain(value, fallback: float = 1.0) -> float:
    n = number_or(value, math.nan)
    return clamp(n, *c.GAIN_LIMITS["clip"]) if not math.isnan(n) else fallback


def audio_span(clip) -> float:
    own = number_or(clip.get("duration"), math.nan)
    if not math.isnan(own) and own > 0:
        return own
    trim_in = number_or(clip.get("trim_in"), 0)
    if is_number(clip.get("trim_out")):
        span = clip["trim_out"] - trim_in
    else:
        known = meta_of(clip).get("duration_sec")
        span = (number_or(known, 5) if known is not None else 5) - trim_in
    return max(c.MIN_ITEM_LENGTH, max(c.MIN_ITEM_LENGTH, span) / clip_speed(clip))


def normalized_audio_keyframes(clip, span: float) -> list[tuple[float, float]]:
    base = clip_gain(clip.get("volume"))
    frames = [(clamp(number_or(k.get("time_sec"), 0), 0, span), clip_gain(k.get("volume"), base))
              for k in (clip.get("audio_keyframes") if isinstance(clip.get("audio_keyframes"), list) else [])
              if isinstance(k, dict)]
    return sorted(frames, key=lambda k: k[0])
