"""The sound of an export, as the preview plays it: every clip of the audible audio tracks (solo,
mute and hidden respected) and the project's music bed, each trimmed, sped up or slowed (tempo
kept or not), reversed, its envelope, gain and fades applied, placed on the timeline and mixed
without normalisation. The music bed drops to its ducking gain while another item sounds."""

from __future__ import annotations

import math
from dataclasses import dataclass

from media.probe import MediaInfo
from snipline import contract as c
from snipline.render.graph import Graph, filt, num, piecewise
from snipline.timing import (audio_span, clamp, clip_duration, clip_gain, clip_speed, normalized_audio_keyframes,
                             number_or, played_length, source_span, speed_segments, trim_in_of)

RATE = 48000
REVERSE_CHUNK_SECONDS = 20.0


@dataclass
class Sound:
    clip: dict
    path: str
    info: MediaInfo
    start: float
    track_gain: float
    master: float
    ducking_volume: float | None = None     # the music bed's gain while something else sounds

    @property
    def end(self) -> float:
        return self.start + clip_duration(self.clip)


def _tempo(speed: float, keep_pitch: bool) -> list[str]:
    if abs(speed - 1) < 1e-9:
        return []
    if not keep_pitch:
        return [filt("asetrate", round(RATE * speed)), filt("aresample", RATE)]
    out, left = [], speed
    while left < 0.5 - 1e-9:
        out.append(filt("atempo", 0.5))
        left /= 0.5
    return out + [filt("atempo", num(left))]


def _format(sound: Sound) -> list[str]:
    # Mono plays at full level on both sides, as the web view plays it (no centre attenuation).
    both = [filt("pan", "stereo|c0=c0|c1=c0")] if sound.info.audio_channels == 1 else []
    return [*both, filt("aformat", sample_fmts="fltp", sample_rates=RATE, channel_layouts="stereo"), "asetpts=PTS-STARTPTS"]


def _progress(g: Graph, sound: Sound) -> str:
    clip = sound.clip
    t0, span = trim_in_of(clip), source_span(clip)
    if clip.get("reverse") is not True:
        index = g.add_input(sound.path, "-ss", num(t0), "-t", num(span + 0.3))
        return g.chain(f"{index}:a:0", _format(sound))
    chunks = []
    for k in range(max(1, math.ceil(span / REVERSE_CHUNK_SECONDS - 1e-9))):
        hi = t0 + span - k * REVERSE_CHUNK_SECONDS
        lo = max(t0, hi - REVERSE_CHUNK_SECONDS)
        index = g.add_input(sound.path, "-ss", num(lo), "-t", num(hi - lo + 0.05))
        chunks.append(g.chain(f"{index}:a:0", [*_format(sound), filt("atrim", duration=num(hi - lo)), "areverse"]))
    if len(chunks) == 1:
        return chunks[0]
    return g.chain(chunks, [filt("concat", n=len(chunks), v=0, a=1)])


def _stretched(g: Graph, sound: Sound, source: str) -> str:
    clip = sound.clip
    keep_pitch = clip.get("preserve_pitch") is not False
    segments = speed_segments(clip)
    if len(segments) == 1:
        return g.chain(source, _tempo(clip_speed(clip), keep_pitch)) if abs(clip_speed(clip) - 1) > 1e-9 else source
    t0 = trim_in_of(clip)
    parts = []
    for seg, copy in zip(segments, g.split(source, len(segments), audio=True)):
        parts.append(g.chain(copy, [filt("atrim", start=num(seg.source_start - t0), end=num(seg.source_end - t0)),
                                    "asetpts=PTS-STARTPTS", *_tempo(seg.speed, keep_pitch)]))
    return g.chain(parts, [filt("concat", n=len(parts), v=0, a=1)])


def _gain(sound: Sound) -> list[str]:
    clip = sound.clip
    scale = clamp(sound.track_gain, 0, 2) * clamp(sound.master, 0, 2)
    frames = normalized_audio_keyframes(clip, audio_span(clip))
    if not frames:
        return [filt("volume", num(clip_gain(clip.get("volume")) * scale))]
    points = [(time, clamp(volume, 0, 5) * scale) for time, volume in frames]
    return [filt("volume", volume=piecewise(points), eval="frame")]


def _fades(clip: dict, length: float) -> list[str]:
    out = []
    fade_in = clamp(number_or(clip.get("fade_in_sec"), 0), 0, c.FADE_MAX)
    fade_out = clamp(number_or(clip.get("fade_out_sec"), 0), 0, c.FADE_MAX)
    if fade_in > 0:
        out.append(filt("afade", t="in", st=0, d=num(fade_in), curve="tri"))
    if fade_out > 0:
        out.append(filt("afade", t="out", st=num(length - fade_out), d=num(fade_out), curve="tri"))
    return out


def sound_stream(g: Graph, sound: Sound, ducked: list[tuple[float, float]]) -> str:
    """One item on the timeline's clock, silent outside its span."""
    clip = sound.clip
    length = clip_duration(clip)
    played = played_length(clip)
    stretched = _stretched(g, sound, _progress(g, sound))
    chain = [filt("atrim", duration=num(played)), filt("apad", whole_dur=num(length)),
             filt("atrim", duration=num(length)), "asetpts=PTS-STARTPTS", *_gain(sound), *_fades(clip, length),
             filt("adelay", delays=round(sound.start * 1000), all=1)]
    if sound.ducking_volume is not None and ducked:
        busy = "+".join(f"between(t,{num(a)},{num(b)})" for a, b in ducked)
        chain.append(filt("volume", volume=f"if({busy},{num(sound.ducking_volume)},1)", eval="frame"))
    return g.chain(stretched, chain)


def busy_spans(sounds: list[Sound]) -> list[tuple[float, float]]:
    """Where some item sounds (merged spans), for the music bed's ducking."""
    spans = sorted((s.start, s.end) for s in sounds if s.ducking_volume is None
                   and clip_gain(s.clip.get("volume")) * s.track_gain * s.master > 0)
    merged: list[list[float]] = []
    for a, b in spans:
        if merged and a <= merged[-1][1] + 1e-6:
            merged[-1][1] = max(merged[-1][1], b)
        else:
            merged.append([a, b])
    return [(a, b) for a, b in merged]


def mix(g: Graph, sounds: list[Sound], length: float) -> str:
    """All items mixed over a silent bed of the whole length."""
    bed = g.chain([], [filt("anullsrc", r=RATE, cl="stereo"), filt("atrim", duration=num(length))])
    ducked = busy_spans(sounds)
    streams = [bed] + [sound_stream(g, s, ducked) for s in sounds]
    if len(streams) == 1:
        return bed
    return g.chain(streams, [filt("amix", inputs=len(streams), duration="first", dropout_transition=0, normalize=0)])
