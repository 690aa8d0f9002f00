"""Style presets applied to a project body: a colour grade on the main track's clips, a
transition rhythm on its cuts, or a packaging bundle of both with text styles and the audio mix.
Whatever a preset cannot apply is listed as a warning; the body is never half-changed."""

from __future__ import annotations

import copy
import os
import re
import uuid

from server.routing import ApiError
from snipline import contract as c
from snipline.timing import clamp, clip_end, clip_start, dicts_of, number_or
from snipline.transitions import spec

MAIN_TRACK = "v1"
_HEX = re.compile(r"^#[0-9a-fA-F]{6}$")


def _main_clips(body: dict) -> list[dict]:
    track = next((t for t in dicts_of(body.get("tracks")) if t.get("id") == MAIN_TRACK and t.get("type") == "video"), None)
    return sorted(dicts_of(track.get("clips")), key=clip_start) if track else []


def _warn(warnings: list, kind: str, path: str, message: str) -> None:
    warnings.append({"kind": kind, "path": path, "message": message})


def _colour(body: dict, grade: dict, warnings: list) -> None:
    clips = _main_clips(body)
    if not clips:
        _warn(warnings, "color_grade", "tracks.v1", "The main video track has no clips to grade")
        return
    lo, hi = c.COLOR_ADJUST_LIMITS
    preset = grade.get("filter_preset")
    if preset is not None and preset not in c.FILTER_PRESETS:
        _warn(warnings, "color_grade", "filter_preset", f"Unknown filter preset {preset!r}; left out")
        preset = None
    colour = {k: clamp(number_or(grade.get(k), 0), lo, hi) for k in ("brightness", "contrast", "saturation")}
    colour["filter_preset"] = None if preset in (None, "none") else preset
    for clip in clips:
        clip["color"] = dict(colour)


def _rhythm(body: dict, rhythm: dict, warnings: list) -> None:
    clips = _main_clips(body)
    pairs = [(a, b) for a, b in zip(clips, clips[1:]) if abs(clip_end(a) - clip_start(b)) <= c.BOUNDARY_EPSILON]
    if not pairs:
        _warn(warnings, "transition_rhythm", "tracks.v1", "The main video track has no touching clips to join")
        return
    kind, duration = spec(rhythm.get("default_type", "fade"), rhythm.get("default_duration_sec", 0.4))
    every = rhythm.get("flash_every_n")
    every = int(every) if isinstance(every, (int, float)) and not isinstance(every, bool) and every >= 1 else None
    flash_kind, _ = spec(rhythm.get("flash_type", "flash"), duration)
    touched = {str(clip.get("id")) for pair in pairs for clip in pair}
    kept = [e for e in dicts_of(body.get("transitions"))
            if not any(isinstance(e.get(side), dict) and e[side].get("kind") == "clip" and str(e[side].get("id")) in touched
                       for side in ("from", "to"))]
    for n, (a, b) in enumerate(pairs, start=1):
        this = flash_kind if every and n % every == 0 else kind
        if this == "cut":
            continue
        kept.append({"id": f"tr-{uuid.uuid4().hex[:8]}", "type": this, "duration_sec": duration, "easing": "linear",
                     "from": {"kind": "clip", "track_id": MAIN_TRACK, "id": str(a.get("id"))},
                     "to": {"kind": "clip", "track_id": MAIN_TRACK, "id": str(b.get("id"))}})
    body["transitions"] = kept
    body["transition_model_version"] = 1


def _text_styles(body: dict, styles, warnings: list) -> None:
    style = next(iter(dicts_of(styles)), None)
    texts = [o for o in dicts_of(body.get("overlays")) if o.get("type") == "text"]
    if style is None:
        return
    if not texts:
        _warn(warnings, "text_styles", "overlays", "The project has no text layers to style")
        return
    lo, hi, default = c.TEXT_LIMITS["font_size"]
    patch = {"preset_id": style.get("preset_id"), "font_family": style.get("font_family") or c.DEFAULT_FONT_FAMILY,
             "font_file": style.get("font_file") or None,
             "font_size": int(round(clamp(number_or(style.get("font_size"), default), lo, hi))),
             "font_weight": clamp(number_or(style.get("font_weight"), 700), 100, 900),
             "line_height": clamp(number_or(style.get("line_height"), 1.2), 0.5, 4), "letter_spacing": 0,
             "align": style.get("align") if style.get("align") in ("left", "center", "right") else "center",
             "fill_color": style["fill_color"].lower() if isinstance(style.get("fill_color"), str) and _HEX.match(style["fill_color"]) else None}
    if patch["font_file"] and not os.path.isfile(str(patch["font_file"])):
        _warn(warnings, "text_styles", "font_file", f"The font file is gone: {patch['font_file']}; the family's face is used")
        patch["font_file"] = None
    for overlay in texts:
        overlay["text"] = {**(overlay.get("text") if isinstance(overlay.get("text"), dict) else {}), **patch}


def _audio_mix(body: dict, mix, warnings: list) -> None:
    if not isinstance(mix, dict):
        return
    audio = body.setdefault("audio", {}) if isinstance(body.get("audio"), dict) else body.setdefault("audio", {})
    if "master_volume" in mix:
        audio["master_volume"] = clamp(number_or(mix.get("master_volume"), 1), 0, 2)
    bgm = mix.get("bgm")
    if isinstance(bgm, dict):
        if bgm.get("path") and os.path.isfile(str(bgm["path"])):
            audio["bgm"] = copy.deepcopy(bgm)
        else:
            _warn(warnings, "audio_mix", "bgm", f"The music file is gone: {bgm.get('path')}; the music bed is unchanged")


def apply(kind: str, preset_body: dict, project_body: dict) -> tuple[dict, list[dict]]:
    if not isinstance(project_body, dict):
        raise ApiError(400, "'project_body' must be the project body")
    body = copy.deepcopy(project_body)
    warnings: list[dict] = []
    if kind == "color_grade":
        _colour(body, preset_body, warnings)
    elif kind == "transition_rhythm":
        _rhythm(body, preset_body, warnings)
    elif kind == "packaging_bundle":
        if isinstance(preset_body.get("color_grade"), dict):
            _colour(body, preset_body["color_grade"], warnings)
        if isinstance(preset_body.get("transition_rhythm"), dict):
            _rhythm(body, preset_body["transition_rhythm"], warnings)
        _text_styles(body, preset_body.get("text_styles"), warnings)
        _audio_mix(body, preset_body.get("audio_mix"), warnings)
    else:
        raise ApiError(400, f"Unknown preset kind {kind!r}")
    return body, warnings
