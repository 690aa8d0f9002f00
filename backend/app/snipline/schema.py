"""The backend's checks of a project body: the schema version, retired fields, the types of its
parts and the ranges the backend owns (output size and rate, master volume, blur amount, crops, text sizes). A body that
fails is refused with the interface's code; nothing is repaired here."""

from __future__ import annotations

import math

from server.routing import coded_error
from snipline import contract as c
from snipline.body_shape import wrong_type


class BodyRefused(Exception):
    """A body refused with the interface's code: 422, or 400 for a part of the wrong type."""

    def __init__(self, code: str, message: str, params: dict | None = None, status: int = 422):
        super().__init__(message)
        self.code = code
        self.params = dict(params or {})
        self.status = status

    def api_error(self):
        return coded_error(self.status, self.code, self.params, message=str(self))


def _dict(value) -> dict:
    return value if isinstance(value, dict) else {}


def _list(value) -> list:
    return value if isinstance(value, list) else []


def assert_compatible(body) -> None:
    if not isinstance(body, dict):
        raise BodyRefused("SNIPLINE_PROJECT_INVALID", "Snipline project body must be an object")
    version = body.get("schema_version")
    if isinstance(version, bool) or not isinstance(version, int) or version != c.PROJECT_SCHEMA_VERSION:
        shown = "undefined" if "schema_version" not in body else str(version)
        raise BodyRefused("SNIPLINE_PROJECT_VERSION_UNSUPPORTED",
                          f"Snipline project schema {shown} is unsupported; schema 3 is required", {"version": shown})
    found = [f"output.{k}" for k in c.RETIRED_OUTPUT_FIELDS if k in _dict(body.get("output"))]
    for i, track in enumerate(_list(body.get("tracks"))):
        for j, clip in enumerate(_list(_dict(track).get("clips"))):
            found += [f"tracks[{i}].clips[{j}].{k}" for k in c.RETIRED_CLIP_FIELDS if k in _dict(clip)]
    for i, overlay in enumerate(_list(body.get("overlays"))):
        found += [f"overlays[{i}].{k}" for k in c.RETIRED_OVERLAY_FIELDS if k in _dict(overlay)]
        found += [f"overlays[{i}].text.{k}" for k in c.RETIRED_TEXT_FIELDS if k in _dict(_dict(overlay).get("text"))]
    if found:
        raise BodyRefused("SNIPLINE_LEGACY_PROJECT_FIELDS_UNSUPPORTED",
                          "Retired Snipline project fields are not supported: " + ", ".join(sorted(found)),
                          {"fields": sorted(found)})


def _number(value) -> float | None:
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return None
    return float(value) if math.isfinite(value) else None


def _integer_in(value, low: int, high: int) -> bool:
    number = _number(value)
    return number is not None and number == int(number) and low <= number <= high


def output_of(body: dict) -> dict:
    """The output settings with the defaults for what is missing."""
    return {**c.OUTPUT_DEFAULTS, **_dict(body.get("output"))}


def check_ranges(body: dict) -> None:
    """The ranges the backend rejects (the interface repairs some of them before sending)."""
    output = output_of(body)
    for name, (low, high) in c.OUTPUT_INT_LIMITS.items():
        if not _integer_in(output.get(name), low, high):
            raise BodyRefused("SNIPLINE_PROJECT_INVALID", f"output.{name} must be an integer from {low} to {high}",
                              {"field": f"output.{name}", "value": output.get(name), "min": low, "max": high})
    audio = _dict(body.get("audio"))
    if "master_volume" in audio:
        volume = _number(audio.get("master_volume"))
        if volume is None or not 0 <= volume <= 2:
            raise BodyRefused("SNIPLINE_PROJECT_INVALID", "audio.master_volume must be a number from 0 to 2",
                              {"field": "audio.master_volume", "value": audio.get("master_volume")})
    items = [(f"tracks[{i}].clips[{j}]", clip) for i, track in enumerate(_list(body.get("tracks")))
             for j, clip in enumerate(_list(_dict(track).get("clips")))]
    items += [(f"overlays[{i}]", overlay) for i, overlay in enumerate(_list(body.get("overlays")))]
    for where, item in items:
        crop = _dict(item).get("crop")
        if crop is None:
            continue
        if not isinstance(crop, dict) or not _crop_ok(crop):
            raise BodyRefused("SNIPLINE_PROJECT_INVALID",
                              f"{where}.crop must lie inside the source (positions 0 to 1, sizes at least {c.MIN_CROP_SIZE})",
                              {"field": f"{where}.crop"})
    for i, overlay in enumerate(_list(body.get("overlays"))):
        text = _dict(_dict(overlay).get("text"))
        if _dict(overlay).get("type") == "text" and "font_size" in text:
            low, high, _ = c.TEXT_LIMITS["font_size"]
            if not _integer_in(text.get("font_size"), low, high):
                raise BodyRefused("SNIPLINE_PROJECT_INVALID",
                                  f"overlays[{i}].text.font_size must be an integer from {low} to {high}",
                                  {"field": f"overlays[{i}].text.font_size", "value": text.get("font_size")})


def _crop_ok(crop: dict) -> bool:
    values = {k: _number(crop.get(k, default)) for k, default in (("x", 0), ("y", 0), ("width", 1), ("height", 1))}
    if any(v is None for v in values.values()):
        return False
    eps = 1e-9
    return (c.MIN_CROP_SIZE - eps <= values["width"] <= 1 + eps and c.MIN_CROP_SIZE - eps <= values["height"] <= 1 + eps
            and -eps <= values["x"] <= 1 - values["width"] + eps and -eps <= values["y"] <= 1 - values["height"] + eps)


def check_types(body: dict) -> None:
    found = wrong_type(body)
    if found:
        where, kind = found
        raise BodyRefused("SNIPLINE_PROJECT_INVALID", f"{where} must be {kind}", {"field": where, "expected": kind},
                          status=400)


def check_body(body) -> dict:
    """A body the backend stores, applies presets to or reads from a project file."""
    assert_compatible(body)
    check_types(body)
    check_ranges(body)
    return body


def check_export_body(body) -> dict:
    """A body to export: also an even output size, which H.264 in 4:2:0 needs."""
    check_body(body)
    width, height = int(output_of(body)["width"]), int(output_of(body)["height"])
    if width % 2 or height % 2:
        raise BodyRefused("SNIPLINE_EXPORT_RESOLUTION_INVALID",
                          f"Export width and height must both be even (currently {width} × {height})",
                          {"width": width, "height": height})
    return body
