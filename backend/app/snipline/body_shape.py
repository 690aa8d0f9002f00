"""The types of a project body's parts: lists where the body holds lists, objects where it holds
objects, texts, numbers and flags where it holds those. Fields this backend does not name pass
(other writers' fields travel on), and null stands for a field left out; anything else of
another type is refused with its path, before the body is stored or drawn."""

from __future__ import annotations

TEXT, NUMBER, FLAG, SCALAR = "a text", "a number", "true or false", "a text or a number"


def _object(**fields) -> tuple:
    return ("object", fields)


def _list(element) -> tuple:
    return ("list", element)


OBJECT = _object()   # an object whose members this backend does not check
_TRANSFORM = _object(x=NUMBER, y=NUMBER, width=NUMBER, height=NUMBER, scale=NUMBER, rotation=NUMBER, opacity=NUMBER)
_CROP = _object(x=NUMBER, y=NUMBER, width=NUMBER, height=NUMBER)
_COLOR = _object(brightness=NUMBER, contrast=NUMBER, saturation=NUMBER, filter_preset=TEXT)
_VISUAL = dict(id=SCALAR, timeline_start=NUMBER, trim_in=NUMBER, transform=_TRANSFORM,
               keyframes=_list(_object(time_sec=NUMBER, transform=_TRANSFORM)), crop=_CROP, content_fit=TEXT,
               color=_COLOR, flip_horizontal=FLAG, flip_vertical=FLAG, meta=OBJECT)
_CLIP = _object(**_VISUAL, source_type=TEXT, source_id=SCALAR, file_path=TEXT, trim_out=NUMBER, speed=NUMBER,
                speed_keyframes=_list(_object(source_sec=NUMBER, speed=NUMBER)), reverse=FLAG, preserve_pitch=FLAG,
                freeze_frame_sec=NUMBER, volume=NUMBER, muted=FLAG, fade_in_sec=NUMBER, fade_out_sec=NUMBER,
                audio_keyframes=_list(_object(time_sec=NUMBER, volume=NUMBER)))
_TRACK = _object(id=SCALAR, type=TEXT, label=TEXT, name=TEXT, locked=FLAG, hidden=FLAG, muted=FLAG, solo=FLAG,
                 volume=NUMBER, clips=_list(_CLIP))
_TEXT_STYLE = _object(content=TEXT, font_family=TEXT, font_file=TEXT, font_size=NUMBER, font_weight=NUMBER,
                      line_height=NUMBER, letter_spacing=NUMBER, align=TEXT, preset_id=TEXT, fill_color=TEXT)
_OVERLAY = _object(**_VISUAL, type=TEXT, duration=NUMBER, asset_path=TEXT, text=_TEXT_STYLE)
_ENDPOINT = _object(kind=TEXT, track_id=SCALAR, id=SCALAR)
_TRANSITION = _object(id=SCALAR, type=TEXT, duration_sec=NUMBER, easing=TEXT, **{"from": _ENDPOINT, "to": _ENDPOINT})
_OUTPUT = _object(dir=TEXT, filename=TEXT, width=NUMBER, height=NUMBER, fps=NUMBER, encoder=TEXT, encoder_tier=TEXT,
                  tweenforge_enabled=FLAG, sharpen_enabled=FLAG, sharpen_amount=NUMBER, canvas_fit=TEXT,
                  background_color=TEXT, blur_amount=NUMBER, range_mode=TEXT, range_start_sec=NUMBER,
                  range_end_sec=NUMBER)
_BGM = _object(path=TEXT, name=TEXT, asset_id=SCALAR, duration_sec=NUMBER, volume=NUMBER, start_sec=NUMBER,
               fade_in_sec=NUMBER, fade_out_sec=NUMBER, ducking_enabled=FLAG, ducking_volume=NUMBER)
BODY = _object(template_id=TEXT, created_from_template=FLAG, tracks=_list(_TRACK), overlays=_list(_OVERLAY),
               overlay_tracks=_list(_object(id=SCALAR, label=TEXT, locked=FLAG, hidden=FLAG)),
               markers=_list(_object(id=SCALAR, time_sec=NUMBER, label=TEXT, color=TEXT)),
               transitions=_list(_TRANSITION), transition_model_version=NUMBER, output=_OUTPUT,
               audio=_object(master_volume=NUMBER, bgm=_BGM))


_TYPES = {TEXT: (str,), NUMBER: (int, float), FLAG: (bool,), SCALAR: (str, int, float)}   # exact types: a flag is no number


def _checker(kind):
    """A function of a value: None when it has the type ``kind`` says (through every part), else
    (the path to the part that has not, innermost key first; the type it must have)."""
    if isinstance(kind, str):
        allowed = _TYPES[kind]
        return lambda value: None if type(value) in allowed else ([], kind)
    if kind[0] == "list":
        inner = _checker(kind[1])

        def check_list(value):
            if type(value) is not list:
                return [], "a list"
            for i, item in enumerate(value):
                found = inner(item) if item is not None else ([], _described(kind[1]))
                if found:
                    found[0].append(i)
                    return found
            return None
        return check_list
    plain = [(name, _TYPES[inner], inner) for name, inner in kind[1].items() if isinstance(inner, str)]
    nested = [(name, _checker(inner)) for name, inner in kind[1].items() if not isinstance(inner, str)]

    def check_object(value):
        if type(value) is not dict:
            return [], "an object"
        for name, allowed, described in plain:
            item = value.get(name)
            if item is not None and type(item) not in allowed:
                return [name], described
        for name, inner in nested:
            item = value.get(name)
            if item is not None:
                found = inner(item)
                if found:
                    found[0].append(name)
                    return found
        return None
    return check_object


def _described(kind) -> str:
    return kind if isinstance(kind, str) else "an object" if kind[0] == "object" else "a list"


_CHECK_BODY = _checker(BODY)


def wrong_type(body: dict) -> tuple[str, str] | None:
    """The first part of ``body`` of another type than the body holds there, as (its path, the
    type it must have); None when every part has its type. An element of a list is never null."""
    found = _CHECK_BODY(body)
    if found is None:
        return None
    keys, kind = found
    path = ""
    for key in reversed(keys):
        path += f"[{key}]" if isinstance(key, int) else (f".{key}" if path else key)
    return path, kind
