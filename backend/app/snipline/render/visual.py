"""The pictures of an export: each clip of a visible video track and each overlay becomes a layer
of the canvas, drawn bottom to top as the preview stacks them (the last video track lowest, the
first above it, overlays above every track). A layer is its source stretched in time (trim,
speed, ramp, reverse, freeze), then laid out (crop, fit, box, mirror, colour, scale, rotation,
position, opacity), then changed by the transitions that act on it."""

from __future__ import annotations

import math
from dataclasses import dataclass, field
from pathlib import Path

from media.probe import MediaInfo
from snipline import contract as c
from snipline.render import effects as fx
from snipline.render.geometry import MAX_LAYER_SIDE, crop_of, even, viewport, visible_placement
from snipline.render.graph import Graph, filt, num, piecewise
from snipline.render.text import font_file, text_filters
from snipline.schema import BodyRefused
from snipline.timing import (clip_duration, clip_speed, normalize_transform, normalized_keyframes, number_or,
                             played_length, source_span, speed_segments, trim_in_of)

REVERSE_CHUNK_SECONDS = 1.0
BLUR_DOWNSCALE = 4
BLUR_ROWS_PER_THREAD = 8


def unsupported(field_name: str, message: str) -> BodyRefused:
    """A body field the export cannot render as the preview shows it."""
    return BodyRefused("SNIPLINE_EXPORT_UNSUPPORTED", message, {"field": field_name})


@dataclass
class Canvas:
    width: int
    height: int
    fps: int
    background: str
    fit: str
    blur_amount: int
    work_dir: Path
    fonts: object
    project_fonts: set = field(default_factory=set)
    decoder_threads: int = 2


@dataclass
class Layer:
    item: dict
    role: str                 # "clip" or "overlay"
    kind: str                 # "video", "image" or "text"
    path: str | None
    info: MediaInfo | None
    start: float              # the item's own start and end on the timeline
    end: float
    win_start: float          # what is drawn, transition holds included
    win_end: float
    effects: list = field(default_factory=list)

    @property
    def defaults(self) -> dict:
        return c.VIDEO_TRANSFORM_DEFAULTS if self.role == "clip" else c.OVERLAY_TRANSFORM_DEFAULTS


def fit_of(layer: Layer, canvas: Canvas) -> str:
    """The layer's own fit, else (none, "inherit") the project's; cover and blur are drawn as
    fill on a layer whose keyframes resize it."""
    own = layer.item.get("content_fit")
    fit = own if own in ("fill", "contain", "cover", "blur") else canvas.fit
    frames = normalized_keyframes(layer.item, layer.end - layer.start, layer.defaults)
    if fit in ("cover", "blur") and len(frames) >= 2:
        first = frames[0][1]
        if any(abs(t[k] - first[k]) > 1e-9 for _, t in frames for k in ("width", "height", "scale")):
            return "fill"
    return fit


# -- the source in time -----------------------------------------------------------------------
def _shift(canvas: Canvas, layer: Layer) -> str:
    return f"setpts=PTS-STARTPTS+{num(layer.win_start)}/TB"


def _video_input(g: Graph, canvas: Canvas, layer: Layer, start: float, length: float, *extra: str) -> str:
    options = ["-threads", str(canvas.decoder_threads)]
    if layer.info and layer.info.alpha_decoder:
        options += ["-c:v", layer.info.alpha_decoder]
    index = g.add_input(layer.path, *options, *extra, "-ss", num(max(0.0, start)), "-t", num(length))
    return f"{index}:v:0"


def _progress_stream(g: Graph, canvas: Canvas, layer: Layer) -> str:
    """The clip's used source span, played forwards or backwards, timestamps from 0."""
    clip = layer.item
    t0, span = trim_in_of(clip), source_span(clip)
    if clip.get("reverse") is not True:
        return g.chain(_video_input(g, canvas, layer, t0, span + 0.5), ["setpts=PTS-STARTPTS"])
    chunks = []
    count = max(1, math.ceil(span / REVERSE_CHUNK_SECONDS - 1e-9))
    for k in range(count):
        hi = t0 + span - k * REVERSE_CHUNK_SECONDS
        lo = max(t0, hi - REVERSE_CHUNK_SECONDS)
        src = _video_input(g, canvas, layer, lo, hi - lo)
        chunks.append(g.chain(src, [filt("trim", duration=num(hi - lo)), "setpts=PTS-STARTPTS", "reverse"]))
    if len(chunks) == 1:
        return g.chain(chunks[0], ["setpts=PTS-STARTPTS"])
    return g.chain(chunks, [filt("concat", n=len(chunks), v=1, a=0), "setpts=PTS-STARTPTS"])


def _speed(clip: dict) -> list[str]:
    """Source progress (from 0) to played time: one rate, or the ramp's rates piece by piece."""
    t0 = trim_in_of(clip)
    segments = speed_segments(clip)
    if len(segments) == 1:
        speed = clip_speed(clip)
        return [] if abs(speed - 1) < 1e-9 else [f"setpts=PTS/{num(speed)}"]
    points, played = [(0.0, 0.0)], 0.0
    for seg in segments:
        played += seg.played
        points.append((seg.source_end - t0, played))
    return [filt("setpts", f"({piecewise(points, 'T')})/TB")]


def _window(layer: Layer, own_length: float) -> list[str]:
    """Cuts and holds that turn the item's own time into its drawn window."""
    out = []
    head_trim = max(0.0, layer.win_start - layer.start)
    tail_trim = max(0.0, layer.end - layer.win_end)
    if head_trim > 1e-6 or tail_trim > 1e-6:
        out += [filt("trim", start=num(head_trim), end=num(max(head_trim + 1e-3, own_length - tail_trim))),
                "setpts=PTS-STARTPTS"]
    head_hold = max(0.0, layer.start - layer.win_start)
    tail_hold = max(0.0, layer.win_end - layer.end)
    if head_hold > 1e-6 or tail_hold > 1e-6:
        out.append(filt("tpad", start_mode="clone", start_duration=num(head_hold),
                        stop_mode="clone", stop_duration=num(tail_hold)))
    return out


def clip_stream(g: Graph, canvas: Canvas, layer: Layer) -> str:
    """A clip of a video track in its window, on the timeline's clock."""
    clip = layer.item
    length = clip_duration(clip)
    if layer.kind == "image":
        return _still(g, canvas, layer)
    played = played_length(clip)
    freeze = length - played
    chain = [*_speed(clip), filt("fps", canvas.fps), filt("trim", duration=num(played)), "setpts=PTS-STARTPTS"]
    if freeze > 1e-6:
        chain.append(filt("tpad", stop_mode="clone", stop_duration=num(freeze)))
    chain += _window(layer, length) + [_shift(canvas, layer)]
    return g.chain(_progress_stream(g, canvas, layer), chain)


def _still(g: Graph, canvas: Canvas, layer: Layer) -> str:
    """A picture (a looping animation plays over and over) for the window's length."""
    length = layer.win_end - layer.win_start
    if layer.info and layer.info.is_looping_animation and layer.info.container in ("gif", "apng"):
        index = g.add_input(layer.path, "-ignore_loop", "0", "-t", num(length + 0.5))
    else:
        index = g.add_input(layer.path, "-f", "image2", "-pattern_type", "none", "-loop", "1",
                            "-framerate", str(canvas.fps), "-t", num(length + 0.5))
    return g.chain(f"{index}:v:0", ["setpts=PTS-STARTPTS", filt("fps", canvas.fps),
                                    filt("trim", duration=num(length)), _shift(canvas, layer)])


def overlay_media_stream(g: Graph, canvas: Canvas, layer: Layer) -> str:
    overlay = layer.item
    if layer.kind == "image":
        return _still(g, canvas, layer)
    own = layer.end - layer.start
    looping = bool(layer.info and (layer.info.is_looping_animation or overlay.get("meta", {}).get("is_looping_animation")))
    extra = ("-stream_loop", "-1") if looping else ()
    src = _video_input(g, canvas, layer, max(0.0, number_or(overlay.get("trim_in"), 0)), own + 0.5, *extra)
    chain = ["setpts=PTS-STARTPTS", filt("fps", canvas.fps), filt("trim", duration=num(own)), "setpts=PTS-STARTPTS"]
    return g.chain(src, chain + _window(layer, own) + [_shift(canvas, layer)])


def text_stream(g: Graph, canvas: Canvas, layer: Layer, box_w: int, box_h: int, scale: float, stem: str) -> str:
    text = layer.item.get("text") if isinstance(layer.item.get("text"), dict) else {}
    font = font_file(text, canvas.fonts, canvas.project_fonts)
    length = layer.win_end - layer.win_start
    source = filt("color", c="black@0", s=f"{box_w}x{box_h}", r=canvas.fps, d=num(length))
    painted = text_filters(text, box_w, box_h, scale, font, canvas.work_dir, stem)
    return g.chain([], [source, "format=rgba", *painted, _shift(canvas, layer)])


# -- colour -----------------------------------------------------------------------------------
def colour_filters(item: dict) -> list[str]:
    """The preview's colour filter: the preset, then brightness, contrast and saturation."""
    colour = item.get("color") if isinstance(item.get("color"), dict) else None
    if not colour:
        return []
    out = []
    preset = c.FILTER_PRESETS.get(str(colour.get("filter_preset") or "none"), "")
    if preset:
        out.append(preset)
    lo, hi = c.COLOR_ADJUST_LIMITS
    b = 1 + max(lo, min(hi, number_or(colour.get("brightness"), 0))) / 100
    k = 1 + max(lo, min(hi, number_or(colour.get("contrast"), 0))) / 100
    s = 1 + max(lo, min(hi, number_or(colour.get("saturation"), 0))) / 100
    if abs(b - 1) > 1e-9 or abs(k - 1) > 1e-9:
        curve = f"clip((clip(val*{num(b)},0,255)-127.5)*{num(k)}+127.5,0,255)"
        out.append(filt("lutrgb", r=curve, g=curve, b=curve))
    if abs(s - 1) > 1e-9:
        # The saturation matrix of CSS filters.
        m = [0.213 + 0.787 * s, 0.715 - 0.715 * s, 0.072 - 0.072 * s,
             0.213 - 0.213 * s, 0.715 + 0.285 * s, 0.072 - 0.072 * s,
             0.213 - 0.213 * s, 0.715 - 0.715 * s, 0.072 + 0.928 * s]
        out.append(filt("colorchannelmixer", **{k2: num(v) for k2, v in zip(
            ("rr", "rg", "rb", "gr", "gg", "gb", "br", "bg", "bb"), m)}))
    return out


def _with_colour(g: Graph, source: str, item: dict, has_alpha: bool) -> str:
    filters = colour_filters(item)
    if not filters:
        return source
    if not has_alpha:
        return g.chain(source, filters)
    # The presets' filters drop alpha: colour the picture and put its alpha back.
    picture, mask = g.split(g.chain(source, ["format=rgba"]), 2)
    alpha = g.chain(mask, ["alphaextract"])
    return g.chain([g.chain(picture, filters + ["format=rgb24"]), alpha], ["alphamerge"])


# -- layout -----------------------------------------------------------------------------------
@dataclass
class Piece:
    label: str
    x: str
    y: str


def _flips(item: dict) -> list[str]:
    return (["hflip"] if item.get("flip_horizontal") is True else []) + (["vflip"] if item.get("flip_vertical") is True else [])


def static_transform(layer: Layer) -> dict | None:
    frames = normalized_keyframes(layer.item, layer.end - layer.start, layer.defaults)
    if not frames:
        return normalize_transform(layer.item.get("transform"), layer.defaults)
    first = frames[0][1]
    if all(abs(t[k] - first[k]) < 1e-9 for _, t in frames for k in c.TRANSFORM_FIELDS):
        return first
    return None


def _opacity_filters(opacity: float | str) -> list[str]:
    if isinstance(opacity, str):
        return [filt("geq", lum="lum(X,Y)", cb="cb(X,Y)", cr="cr(X,Y)", a=f"alpha(X,Y)*({opacity})")]
    return [] if opacity >= 1 - 1e-9 else [filt("lutyuv", a=f"val*{num(opacity)}")]


def place(g: Graph, canvas: Canvas, layer: Layer, source: str, src_w: int, src_h: int, has_alpha: bool,
          fit: str) -> list[Piece]:
    """The layer's picture laid out on the canvas: the pieces to composite, in order."""
    crop = crop_of(layer.item.get("crop")) if layer.kind != "text" else crop_of(None)
    aspect = (src_w * crop.width) / (src_h * crop.height)
    fits = [("cover", True), ("contain", False)] if fit == "blur" else [(fit, False)]
    sources = g.split(source, len(fits)) if len(fits) > 1 else [source]
    static = static_transform(layer)
    # An opaque contained picture hides the blurred copy under it; the copy is cut out exactly
    # there, so that the layer's opacity and fades show what lies under the layer, not the copy.
    first = static or normalized_keyframes(layer.item, layer.end - layer.start, layer.defaults)[0][1]
    hole = None
    if fit == "blur" and not has_alpha:
        hole = viewport("contain", first["width"] * canvas.width * first["scale"],
                        first["height"] * canvas.height * first["scale"], aspect)
    pieces = []
    for (each_fit, blurred), src in zip(fits, sources):
        cut = hole if blurred else None
        if static is not None:
            pieces.append(_place_static(g, canvas, layer, src, src_w, src_h, has_alpha, each_fit, blurred, crop, aspect, static, cut))
        else:
            pieces.append(_place_animated(g, canvas, layer, src, src_w, src_h, has_alpha, each_fit, blurred, crop, aspect, cut))
    return [p for p in pieces if p is not None]


def _hole(x: int, y: int, w: int, h: int) -> list[str]:
    """Makes the rectangle at (x, y) of a picture with alpha transparent."""
    if w < 1 or h < 1:
        return []
    return [filt("drawbox", x=x, y=y, w=w, h=h, color="black@0", t="fill", replace=1)]


def _trunc_even(value: float) -> int:
    """A size as the per-frame scale expressions round it."""
    return max(2, int(value / 2) * 2)


def _blur_sigma(canvas: Canvas) -> int:
    low, high = c.OUTPUT_INT_LIMITS["blur_amount"]
    return max(low, min(high, canvas.blur_amount))


def _blur_margin(canvas: Canvas) -> int:
    """How far outside the canvas a blurred picture reaches into what is blurred: three sigmas."""
    return int(math.ceil(3 * _blur_sigma(canvas) / 2)) * 2


def _blur(canvas: Canvas, out_w: int, out_h: int) -> list[str]:
    sigma = _blur_sigma(canvas)
    small_w, small_h = even(out_w / BLUR_DOWNSCALE), even(out_h / BLUR_DOWNSCALE)
    # FFmpeg's blur smears dark bars over a picture cut into slices of fewer than about four
    # rows each; every slice gets eight rows at least.
    threads = max(1, small_h // BLUR_ROWS_PER_THREAD)
    return [filt("scale", small_w, small_h), filt("gblur", sigma=num(sigma / BLUR_DOWNSCALE), threads=threads),
            filt("scale", out_w, out_h, flags="bilinear")]


def _crop_filter(crop, src_w: int, src_h: int) -> list[str]:
    if crop.full:
        return []
    return [filt("crop", w=max(2, round(crop.width * src_w)), h=max(2, round(crop.height * src_h)),
                 x=round(crop.x * src_w), y=round(crop.y * src_h), exact=1)]


def _fixed(g: Graph, canvas: Canvas, layer: Layer, source: str, width: int, height: int) -> str:
    """A picture whose size changes from frame to frame, centred on a transparent picture of one
    size, so that the filters after it see one size."""
    holder = g.chain([], [filt("color", c="black@0", s=f"{width}x{height}", r=canvas.fps,
                               d=num(layer.win_end - layer.win_start)), "format=yuva420p", _shift(canvas, layer)])
    return g.chain([holder, source], [filt("overlay", x="(main_w-overlay_w)/2", y="(main_h-overlay_h)/2",
                                           eof_action="endall")])


def _place_static(g, canvas, layer, src, src_w, src_h, has_alpha, fit, blurred, crop, aspect, t, hole=None) -> Piece | None:
    W, H = canvas.width, canvas.height
    box_w, box_h = t["width"] * W * t["scale"], t["height"] * H * t["scale"]
    view_w, view_h = viewport(fit if layer.kind != "text" else "fill", box_w, box_h, aspect)
    cx, cy = t["x"] * W, t["y"] * H
    zoom = fx.zoom_factor(layer.effects)
    slide = fx.slide_offset(layer.effects, t["height"] * H)
    needs_alpha = has_alpha or hole is not None or t["opacity"] < 1 or t["rotation"] % 360 != 0 or any(
        e.type != "slide_up" and e.type != "slide_down" for e in layer.effects)
    alpha_format = ["format=yuva420p"] if needs_alpha else []
    # Only the part on the canvas is drawn, unless a slide brings more of it into view. A blurred
    # picture is taken with a margin around the canvas, so its edge is blurred as a whole picture's.
    if t["rotation"] % 360 == 0 and zoom is None and slide is None and layer.kind != "text":
        margin = _blur_margin(canvas) if blurred else 0
        spot = visible_placement(src_w, src_h, crop, view_w, view_h, cx + margin, cy + margin, W + 2 * margin,
                                 H + 2 * margin, layer.item.get("flip_horizontal") is True,
                                 layer.item.get("flip_vertical") is True)
        if spot is None:
            return None
        chain = []
        if (spot.src_x, spot.src_y, spot.src_w, spot.src_h) != (0, 0, src_w, src_h):
            chain.append(filt("crop", w=spot.src_w, h=spot.src_h, x=spot.src_x, y=spot.src_y, exact=1))
        chain += _blur(canvas, spot.out_w, spot.out_h) if blurred else [filt("scale", spot.out_w, spot.out_h)]
        chain += _flips(layer.item)
        coloured = _with_colour(g, g.chain(src, chain), layer.item, has_alpha)
        out_x, out_y = spot.out_x - margin, spot.out_y - margin
        cut = []
        if hole is not None:
            # Exactly where the contained picture lands (the same placement as its own piece).
            inner = visible_placement(src_w, src_h, crop, hole[0], hole[1], cx, cy, W, H,
                                      layer.item.get("flip_horizontal") is True, layer.item.get("flip_vertical") is True)
            if inner is not None:
                cut = _hole(inner.out_x - out_x, inner.out_y - out_y, inner.out_w, inner.out_h)
        if margin:
            x0, y0 = max(0, -out_x), max(0, -out_y)
            w = min(spot.out_w - x0, W - max(0, out_x)) // 2 * 2
            h = min(spot.out_h - y0, H - max(0, out_y)) // 2 * 2
            if w < 2 or h < 2:
                return None
            cut.append(filt("crop", w=w, h=h, x=x0, y=y0, exact=1))
            out_x, out_y = out_x + x0, out_y + y0
        box_left = cx - box_w / 2 - out_x
        tail = [*alpha_format, *cut, *_opacity_filters(t["opacity"]), *fx.alpha_filters(layer.effects, box_left, box_w),
                *fx.brightness_filters(layer.effects)]
        label = g.chain(coloured, tail) if tail else coloured
        return Piece(label, str(out_x), str(out_y))
    out_w, out_h = even(view_w), even(view_h)
    grow = fx.max_zoom(layer.effects)
    biggest = max(out_w, out_h) * grow
    if biggest > MAX_LAYER_SIDE:
        raise unsupported("transform.scale", f"A layer of {round(biggest)} pixels is too large to render")
    chain = _crop_filter(crop, src_w, src_h)
    chain += _blur(canvas, out_w, out_h) if blurred else [filt("scale", out_w, out_h)]
    chain += _flips(layer.item)
    coloured = _with_colour(g, g.chain(src, chain), layer.item, has_alpha)
    cut = [] if hole is None else _hole((out_w - even(hole[0])) // 2, (out_h - even(hole[1])) // 2, even(hole[0]), even(hole[1]))
    label = g.chain(coloured, ["format=yuva420p", *cut, *_opacity_filters(t["opacity"]),
                               *fx.alpha_filters(layer.effects, (out_w - box_w) / 2, box_w),
                               *fx.brightness_filters(layer.effects)])
    if zoom is not None:
        label = g.chain(label, [filt("scale", w=f"max(2,trunc({out_w}*{zoom}/2)*2)", h=f"max(2,trunc({out_h}*{zoom}/2)*2)",
                                     eval="frame")])
        label = _fixed(g, canvas, layer, label, even(out_w * grow + 2), even(out_h * grow + 2))
    if t["rotation"] % 360 != 0:
        side = even(math.hypot(out_w, out_h) * grow + 2)
        label = g.chain(label, [filt("rotate", a=f"{num(t['rotation'])}*PI/180", ow=side, oh=side, c="none")])
    y = f"{num(cy)}-overlay_h/2" + ("" if slide is None else f"+{slide}")
    return Piece(label, f"{num(cx)}-overlay_w/2", y)


def _place_animated(g, canvas, layer, src, src_w, src_h, has_alpha, fit, blurred, crop, aspect, hole=None) -> Piece:
    W, H = canvas.width, canvas.height
    frames = normalized_keyframes(layer.item, layer.end - layer.start, layer.defaults)

    def at(key: str, scale: float = 1.0, var: str = "t") -> str:
        return piecewise([(layer.start + time, tr[key] * scale) for time, tr in frames], var)

    box_w = f"({at('width', W)})*({at('scale')})"
    box_h = f"({at('height', H)})*({at('scale')})"
    if fit in ("contain", "cover") and layer.kind != "text":
        wider = f"gt({num(aspect)},({box_w})/({box_h}))"
        if fit == "contain":
            view_w, view_h = f"if({wider},{box_w},({box_h})*{num(aspect)})", f"if({wider},({box_w})/{num(aspect)},{box_h})"
        else:
            view_w, view_h = f"if({wider},({box_h})*{num(aspect)},{box_w})", f"if({wider},{box_h},({box_w})/{num(aspect)})"
    else:
        view_w, view_h = box_w, box_h
    zoom = fx.zoom_factor(layer.effects)
    if zoom:
        view_w, view_h = f"({view_w})*{zoom}", f"({view_h})*{zoom}"
    # The largest the picture gets: its frame holds it at every moment.
    sizes = []
    for _, tr in frames:
        bw, bh = tr["width"] * W * tr["scale"], tr["height"] * H * tr["scale"]
        sizes.append(viewport(fit if layer.kind != "text" else "fill", bw, bh, aspect))
    grow = fx.max_zoom(layer.effects)
    frame_w, frame_h = even(max(w for w, _ in sizes) * grow + 2), even(max(h for _, h in sizes) * grow + 2)
    rotates = any(tr["rotation"] % 360 != 0 for _, tr in frames)
    side = even(math.hypot(frame_w, frame_h) + 2) if rotates else 0
    if max(frame_w, frame_h, side) > MAX_LAYER_SIDE:
        raise unsupported("keyframes", f"A keyframed layer of {max(frame_w, frame_h, side)} pixels is too large to render")
    sized = [filt("scale", w=f"max(2,trunc(({view_w})/2)*2)", h=f"max(2,trunc(({view_h})/2)*2)", eval="frame")]
    if blurred:
        # Keyframes that resize a layer make it "fill", so a blurred picture keeps one size:
        # it is blurred at that size, in output pixels, before a zoom scales it.
        still_w, still_h = _trunc_even(sizes[0][0]), _trunc_even(sizes[0][1])
        chain = _crop_filter(crop, src_w, src_h) + _blur(canvas, still_w, still_h) + _flips(layer.item)
        coloured = _with_colour(g, g.chain(src, chain), layer.item, has_alpha)
        cut = []
        if hole is not None:
            hw, hh = _trunc_even(hole[0]), _trunc_even(hole[1])
            cut = _hole((still_w - hw) // 2, (still_h - hh) // 2, hw, hh)
        picture = g.chain(coloured, ["format=yuva420p", *cut, *sized])
    else:
        chain = _crop_filter(crop, src_w, src_h) + sized + _flips(layer.item)
        coloured = _with_colour(g, g.chain(src, chain), layer.item, has_alpha)
        picture = g.chain(coloured, ["format=yuva420p"])
    held = _fixed(g, canvas, layer, picture, frame_w, frame_h)
    mid = frames[len(frames) // 2][1]
    mid_box = mid["width"] * W * mid["scale"]
    opacities = {round(tr["opacity"], 9) for _, tr in frames}
    opacity = frames[0][1]["opacity"] if len(opacities) == 1 else at("opacity", var="T")
    tail = [*_opacity_filters(opacity), *fx.alpha_filters(layer.effects, (frame_w - mid_box) / 2, mid_box),
            *fx.brightness_filters(layer.effects)]
    if rotates:
        tail.append(filt("rotate", a=f"({at('rotation')})*PI/180", ow=side, oh=side, c="none"))
    slide = fx.slide_offset(layer.effects, mid["height"] * H)
    y = f"{at('y', H)}-overlay_h/2" + ("" if slide is None else f"+{slide}")
    return Piece(g.chain(held, tail) if tail else held, f"{at('x', W)}-overlay_w/2", y)


def composite(g: Graph, base: str, pieces: list[Piece]) -> str:
    for piece in pieces:
        base = g.chain([base, piece.label], [filt("overlay", x=piece.x, y=piece.y, eof_action="pass")])
    return base
