"""A whole project body as one FFmpeg run: the layers and sounds it holds, the transitions that
act on them, the output range, size, rate and encoder. Whatever the body asks that this renderer
cannot draw as the preview shows it is refused here, before anything starts."""

from __future__ import annotations

from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable

from media.probe import MediaInfo, ProbeError
from snipline import contract as c
from snipline.render import audio as sound
from snipline.render import visual as vis
from snipline.render.effects import Effect
from snipline.render.graph import Graph, filt, num
from snipline.schema import BodyRefused, check_export_body, output_of
from snipline.timing import (clamp, clip_end, clip_start, dicts_of, meta_of, normalize_transform,
                             normalized_keyframes, number_or, overlay_end, overlay_start)
from snipline.transitions import resolved_transitions

XFADE = {"fade": "fade", "wipe_l": "wipeleft", "wipe_r": "wiperight", "slide_up": "slideup",
         "slide_down": "slidedown", "zoom": "zoomin"}
ENCODER_ARGS = {
    ("libx264", "quality"): ["-preset", "medium", "-crf", "18"],
    ("libx264", "fast"): ["-preset", "veryfast", "-crf", "21"],
    ("h264_nvenc", "quality"): ["-preset", "p5", "-cq", "19", "-b:v", "0"],
    ("h264_nvenc", "fast"): ["-preset", "p2", "-cq", "23", "-b:v", "0"],
    ("h264_qsv", "quality"): ["-preset", "slower", "-global_quality", "20"],
    ("h264_qsv", "fast"): ["-preset", "veryfast", "-global_quality", "24"],
    ("h264_amf", "quality"): ["-quality", "quality", "-rc", "cqp", "-qp_i", "19", "-qp_p", "21"],
    ("h264_amf", "fast"): ["-quality", "speed", "-rc", "cqp", "-qp_i", "23", "-qp_p", "25"],
}


@dataclass
class Render:
    argv: list[str]
    script: str
    start: float
    end: float
    width: int
    height: int
    fps: int
    encoder: str
    inputs: list[str] = field(default_factory=list)
    layers: int = 0            # pictures composed on the canvas
    source_pixels: int = 0     # pixels of one picture of every visual source together

    @property
    def duration(self) -> float:
        return self.end - self.start

    @property
    def total_frames(self) -> int:
        return max(1, round(self.duration * self.fps))


def project_length(body: dict) -> float:
    end = 0.0
    for track in dicts_of(body.get("tracks")):
        for clip in dicts_of(track.get("clips")):
            end = max(end, clip_end(clip))
    for overlay in dicts_of(body.get("overlays")):
        end = max(end, overlay_end(overlay))
    return end


def export_range(output: dict, total: float) -> tuple[float, float]:
    T = min(total, c.TIME_MAX) if total > 0 else 1.0   # a timeline ends by its time limit, whatever its items say
    start = clamp(number_or(output.get("range_start_sec"), 0), 0, max(0.0, T - 0.1))
    if output.get("range_mode") != "custom":
        return 0.0, T
    raw_end = number_or(output.get("range_end_sec"), 0)
    wanted = raw_end if raw_end > 0 else T
    if min(T, wanted) <= start + 0.05:
        raise BodyRefused("SNIPLINE_EXPORT_RANGE_INVALID",
                          f"The export range ends before it starts ({start:.2f} s to {wanted:.2f} s)",
                          {"start": start, "end": wanted})
    return start, min(T, max(start + 0.1, wanted))


@dataclass
class Sources:
    """How the plan reaches the files: a probe per path and the path of a recorded clip."""
    probe: Callable[[str], MediaInfo]
    recording_path: Callable[[object], str | None]


def _name(item: dict, path: str) -> str:
    return str(meta_of(item).get("name") or Path(path).name or path)


def _clip_source(clip: dict, sources: Sources) -> str:
    if clip.get("source_type") == "recorded_clip":
        path = sources.recording_path(clip.get("source_id"))
        if not path:
            raise BodyRefused("MONTAGE_CLIP_NOT_FOUND", f"Recorded clip #{clip.get('source_id')} is not in the library",
                                {"id": clip.get("source_id")})
        return path
    return str(clip.get("file_path") or "")


def _probe(item: dict, path: str, sources: Sources) -> MediaInfo:
    try:
        found = bool(path) and Path(path).is_absolute() and Path(path).is_file()
    except OSError:   # a folder on the way the user may not enter, a name longer than the system takes
        raise BodyRefused("MONTAGE_SOURCE_NOT_READABLE", f"The source file cannot be read: {path}",
                          {"name": _name(item, path)}) from None
    if not found:
        raise BodyRefused("MONTAGE_CLIP_FILE_MISSING", f"The source file does not exist: {path or '(empty)'}",
                            {"name": _name(item, path) if path else str(meta_of(item).get("name") or "")})
    try:
        return sources.probe(path)
    except ProbeError as error:   # a refusal of its own (a playlist, a picture too large) keeps its code
        raise BodyRefused(error.code or "MONTAGE_FFPROBE_FAILED", str(error), {"name": _name(item, path), **error.params}) from None
    except Exception as error:  # the probe's own error text goes to the message
        raise BodyRefused("MONTAGE_FFPROBE_FAILED", str(error), {"name": _name(item, path)}) from None


def _video_layers(body: dict, sources: Sources) -> tuple[list[list[vis.Layer]], dict[str, vis.Layer]]:
    """The layers of the visible video tracks, lowest track first, each track's clips by start."""
    by_key: dict[str, vis.Layer] = {}
    rows = []
    tracks = [t for t in dicts_of(body.get("tracks")) if t.get("type") == "video"]
    for track in reversed(tracks):
        if track.get("hidden") is True:
            continue
        row = []
        clips = sorted(dicts_of(track.get("clips")), key=clip_start)
        for clip in clips:
            path = _clip_source(clip, sources)
            info = _probe(clip, path, sources)
            if info.kind not in ("video", "image"):
                continue
            if info.kind == "image" and info.codec_name == "webp" and info.is_looping_animation:
                raise vis.unsupported("file_path", f"{Path(path).name}: animated WebP cannot be decoded by this FFmpeg; use a GIF")
            layer = vis.Layer(clip, "clip", info.kind, path, info, clip_start(clip), clip_end(clip),
                              clip_start(clip), clip_end(clip))
            row.append(layer)
            by_key[f"clip:{track.get('id')}:{clip.get('id')}"] = layer
        # An earlier clip that still plays covers the start of a later one.
        for earlier, later in zip(row, row[1:]):
            later.win_start = max(later.win_start, min(later.win_end, earlier.win_end))
        rows.append([layer for layer in row if layer.win_end - layer.win_start > 1e-3])
    return rows, by_key


def _overlay_layers(body: dict, sources: Sources) -> tuple[list[vis.Layer], dict[str, vis.Layer]]:
    hidden = {str(r.get("id")) for r in dicts_of(body.get("overlay_tracks")) if r.get("hidden") is True}
    layers, by_key = [], {}
    for overlay in dicts_of(body.get("overlays")):
        row = str(meta_of(overlay).get("overlay_track_id") or "ot1")
        if row in hidden:
            continue
        start, end = overlay_start(overlay), overlay_end(overlay)
        if overlay.get("type") == "text":
            layer = vis.Layer(overlay, "overlay", "text", None, None, start, end, start, end)
        else:
            path = str(overlay.get("asset_path") or "")
            info = _probe(overlay, path, sources)
            if info.kind == "image" and info.codec_name == "webp" and info.is_looping_animation:
                raise vis.unsupported("asset_path", f"{Path(path).name}: animated WebP cannot be decoded by this FFmpeg; use a GIF")
            if info.kind not in ("video", "image"):
                raise vis.unsupported("asset_path", f"{Path(path).name} holds no picture for an overlay")
            layer = vis.Layer(overlay, "overlay", info.kind, path, info, start, end, start, end)
        layers.append(layer)
        by_key[f"overlay:{row}:{overlay.get('id')}"] = layer
    return layers, by_key


@dataclass
class Chain:
    """Clips of one track joined by transitions between them, drawn as one picture."""
    members: list[vis.Layer]
    joins: list[tuple[str, float, float]]    # (xfade transition, start, duration) between neighbours


def _transitions(body: dict, layers: dict[str, vis.Layer]) -> tuple[list[tuple[vis.Layer, vis.Layer, str, float, float]], list[tuple[str, float, float]]]:
    """Puts every transition on its layers: windows held open, effects on the upper endpoint.
    Answers the same-track pairs that cross-dissolve (for chains) and the canvas plates of flash
    and dip cuts."""
    pairs, plates = [], []
    for tr in resolved_transitions(body):
        frm = layers.get(tr.from_node.key) if tr.from_node else None
        to = layers.get(tr.to_node.key) if tr.to_node else None
        if tr.mode == "boundary" and tr.from_node and tr.to_node:
            same_track = tr.from_node.kind == tr.to_node.kind == "clip" and tr.from_node.track_id == tr.to_node.track_id
            if same_track and frm and to:
                if tr.type in ("flash", "dip"):
                    frm.win_end, to.win_start = tr.cut, tr.cut
                    plates.append((tr.type, tr.start, tr.end))
                else:
                    frm.win_end, to.win_start = max(frm.win_end, tr.end), min(to.win_start, tr.start)
                    pairs.append((frm, to, XFADE[tr.type], tr.start, tr.end - tr.start))
                continue
            if frm:
                frm.win_end = max(frm.win_end, tr.end)
            if to:
                to.win_start = min(to.win_start, tr.start)
            upper_is_to = tr.to_node.layer >= tr.from_node.layer
            target, role = (to, "to") if upper_is_to else (frm, "from")
            if target:
                target.effects.append(Effect(tr.type, role, tr.start, tr.end))
        elif tr.mode == "enter" and to:
            to.effects.append(Effect(tr.type, "to", tr.start, tr.end))
        elif tr.mode == "exit" and frm:
            frm.effects.append(Effect(tr.type, "from", tr.start, tr.end))
    return pairs, plates


def _chains(rows: list[list[vis.Layer]], pairs) -> list[list[Chain | vis.Layer]]:
    joined = {id(a): (b, kind, start, duration) for a, b, kind, start, duration in pairs}
    out = []
    for row in rows:
        items: list[Chain | vis.Layer] = []
        taken = set()
        for layer in row:
            if id(layer) in taken:
                continue
            if id(layer) not in joined:
                items.append(layer)
                continue
            chain = Chain([layer], [])
            current = layer
            while id(current) in joined:
                nxt, kind, start, duration = joined[id(current)]
                if nxt not in row:
                    break
                chain.members.append(nxt)
                chain.joins.append((kind, start, duration))
                taken.add(id(nxt))
                current = nxt
            items.append(chain if len(chain.members) > 1 else layer)
        out.append(items)
    return out


def _layer_stream(g: Graph, canvas: vis.Canvas, layer: vis.Layer, stem: str) -> tuple[str, int, int, bool, str]:
    """(picture, its width and height, whether it has alpha, its fit)."""
    if layer.kind == "text":
        frames = normalized_keyframes(layer.item, layer.end - layer.start, layer.defaults)
        transforms = [t for _, t in frames] or [normalize_transform(layer.item.get("transform"), layer.defaults)]
        scale = max(t["scale"] for t in transforms)
        t = transforms[0]
        box_w = vis.even(t["width"] * canvas.width * scale)
        box_h = vis.even(t["height"] * canvas.height * scale)
        if max(box_w, box_h) > vis.MAX_LAYER_SIDE:
            raise vis.unsupported("transform", "A text box of more than 8192 pixels is too large to render")
        return vis.text_stream(g, canvas, layer, box_w, box_h, scale, stem), box_w, box_h, True, "fill"
    info = layer.info
    stream = vis.clip_stream(g, canvas, layer) if layer.role == "clip" else vis.overlay_media_stream(g, canvas, layer)
    return stream, info.width, info.height, info.has_alpha, vis.fit_of(layer, canvas)


def _pieces(g: Graph, canvas: vis.Canvas, layer: vis.Layer, stem: str) -> list[vis.Piece]:
    stream, w, h, alpha, fit = _layer_stream(g, canvas, layer, stem)
    return vis.place(g, canvas, layer, stream, w, h, alpha, fit)


def _chain_piece(g: Graph, canvas: vis.Canvas, chain: Chain, stem: str) -> vis.Piece:
    plates = []
    for n, member in enumerate(chain.members):
        length = member.win_end - member.win_start
        plate = g.chain([], [filt("color", c="black@0", s=f"{canvas.width}x{canvas.height}", r=canvas.fps, d=num(length)),
                             "format=yuva420p", f"setpts=PTS-STARTPTS+{num(member.win_start)}/TB"])
        plate = vis.composite(g, plate, _pieces(g, canvas, member, f"{stem}m{n}"))
        plates.append(g.chain(plate, [filt("trim", duration=num(length)), "setpts=PTS-STARTPTS"]))
    joined = plates[0]
    origin = chain.members[0].win_start
    for (kind, start, duration), plate in zip(chain.joins, plates[1:]):
        joined = g.chain([joined, plate], [filt("xfade", transition=kind, duration=num(duration), offset=num(start - origin))])
    return vis.Piece(g.chain(joined, [f"setpts=PTS-STARTPTS+{num(origin)}/TB"]), "0", "0")


def _covers(layer: vis.Layer, canvas: vis.Canvas) -> bool:
    """Whether a clip is drawn opaque over the whole canvas for its whole window, untouched by
    transitions: then nothing under it shows and its track can be one run of clips."""
    info = layer.info
    if layer.role != "clip" or layer.effects or info is None or info.has_alpha or not info.width or not info.height:
        return False
    t = vis.static_transform(layer)
    if t is None or any(abs(t[k] - c.VIDEO_TRANSFORM_DEFAULTS[k]) > 1e-9 for k in c.TRANSFORM_FIELDS):
        return False
    fit = vis.fit_of(layer, canvas)
    crop = vis.crop_of(layer.item.get("crop"))
    aspect = info.width * crop.width / (info.height * crop.height)
    return fit in ("fill", "cover") or abs(aspect - canvas.width / canvas.height) < 1e-3


def _run_of_clips(g: Graph, canvas: vis.Canvas, layers: list[vis.Layer], end: float, stem: str) -> str:
    """A track of covering clips as one stream: the clips one after another, the background
    colour in the gaps."""
    parts, at = [], 0.0
    background = canvas.background if len(canvas.background) == 7 and canvas.background.startswith("#") else "#000000"

    def gap(length: float) -> None:
        parts.append(g.chain([], [filt("color", c="0x" + background[1:], s=f"{canvas.width}x{canvas.height}",
                                       r=canvas.fps, d=num(length)), "format=yuv420p", "setsar=1"]))

    for i, layer in enumerate(sorted(layers, key=lambda l: l.win_start)):
        if layer.win_start - at > 0.5 / canvas.fps:
            gap(layer.win_start - at)
        piece = _pieces(g, canvas, layer, f"{stem}r{i}")[-1]
        parts.append(g.chain(piece.label, ["format=yuv420p", "setsar=1", "setpts=PTS-STARTPTS"]))
        at = layer.win_end
    if end - at > 0.5 / canvas.fps:
        gap(end - at)
    if len(parts) == 1:
        return g.chain(parts[0], [])
    return g.chain(parts, [filt("concat", n=len(parts), v=1, a=0)])


def _sounds(body: dict, sources: Sources) -> list[sound.Sound]:
    tracks = [t for t in dicts_of(body.get("tracks")) if t.get("type") == "audio"]
    solo = any(t.get("solo") is True for t in tracks)
    master = clamp(number_or((body.get("audio") or {}).get("master_volume"), 1), 0, 2)
    out = []
    for track in tracks:
        if track.get("hidden") is True or track.get("muted") is True or (solo and track.get("solo") is not True):
            continue
        gain = clamp(number_or(track.get("volume"), 1), 0, 2)
        for clip in dicts_of(track.get("clips")):
            if clip.get("muted") is True:
                continue
            path = _clip_source(clip, sources)
            info = _probe(clip, path, sources)
            if info.has_audio:
                out.append(sound.Sound(clip, path, info, clip_start(clip), gain, master))
    bgm = (body.get("audio") or {}).get("bgm") if isinstance(body.get("audio"), dict) else None
    if not solo and isinstance(bgm, dict) and bgm.get("path") and bgm.get("asset_id") is not None:
        path = str(bgm["path"])
        info = _probe({"meta": {"name": bgm.get("name")}}, path, sources)
        known = number_or(bgm.get("duration_sec"), 0)
        length = known if known > 0 else (info.duration_sec or 0)
        bed = {"id": "project-bgm", "trim_in": 0, "trim_out": length,
               "volume": clamp(number_or(bgm.get("volume"), 1), *c.GAIN_LIMITS["bgm"]),
               "fade_in_sec": bgm.get("fade_in_sec"), "fade_out_sec": bgm.get("fade_out_sec"), "speed": 1,
               "meta": {"duration_sec": length}}
        ducking = clamp(number_or(bgm.get("ducking_volume"), c.DUCKING_DEFAULT), 0, 1) if bgm.get("ducking_enabled") is True else None
        if info.has_audio and length > 0:
            out.append(sound.Sound(bed, path, info, max(0.0, number_or(bgm.get("start_sec"), 0)), 1.0, master, ducking))
    return out


def build(body: dict, sources: Sources, *, fonts, project_fonts: set[str], work_dir: Path, ffmpeg: str,
          encoder: str, output_path: str, decoder_threads: int = 2) -> Render:
    check_export_body(body)
    output = output_of(body)
    if output.get("tweenforge_enabled") is True:
        raise BodyRefused("MONTAGE_TWEENFORGE_REQUIRED", "Frame blending (Tweenforge) is not available here; switch it off to export")
    width, height, fps = int(output["width"]), int(output["height"]), int(output["fps"])
    total = project_length(body)
    start, end = export_range(output, total)
    canvas = vis.Canvas(width, height, fps, str(output.get("background_color") or "#000000"),
                        output.get("canvas_fit") if output.get("canvas_fit") in c.CANVAS_FITS else "contain",
                        int(number_or(output.get("blur_amount"), 24)), work_dir, fonts, project_fonts, decoder_threads)
    rows, clip_layers = _video_layers(body, sources)
    overlays, overlay_layers = _overlay_layers(body, sources)
    pairs, plates = _transitions(body, {**clip_layers, **overlay_layers})
    sounds = _sounds(body, sources)
    if total <= 0 or (not clip_layers and not overlays and not sounds):
        raise BodyRefused("MONTAGE_NO_CLIPS", "The project has nothing to export")

    g = Graph()
    colour = canvas.background if len(canvas.background) == 7 and canvas.background.startswith("#") else "#000000"
    visible = lambda layer: layer.win_end > start + 1e-6 and layer.win_start < end - 1e-6
    rows_of_items = _chains(rows, pairs)
    lowest = [i for i in rows_of_items[0] if not isinstance(i, Chain) and visible(i)] if rows_of_items else []
    if lowest and len(lowest) == len(rows_of_items[0]) and all(_covers(layer, canvas) for layer in lowest):
        base = _run_of_clips(g, canvas, lowest, end, "v0")
        rows_of_items = rows_of_items[1:]
    else:
        base = g.chain([], [filt("color", c="0x" + colour[1:], s=f"{width}x{height}", r=fps, d=num(end)), "format=yuv420p"])
    for r, row in enumerate(rows_of_items, start=1):
        for i, item in enumerate(row):
            if isinstance(item, Chain):
                if any(visible(m) for m in item.members):
                    base = vis.composite(g, base, [_chain_piece(g, canvas, item, f"v{r}c{i}")])
            elif visible(item):
                base = vis.composite(g, base, _pieces(g, canvas, item, f"v{r}l{i}"))
    for i, layer in enumerate(overlays):
        if visible(layer):
            base = vis.composite(g, base, _pieces(g, canvas, layer, f"o{i}"))
    for kind, a, b in plates:
        half = num((b - a) / 2)
        plate = g.chain([], [filt("color", c="white" if kind == "flash" else "black", s=f"{width}x{height}", r=fps,
                                  d=num(b - a)), "format=yuva420p",
                             filt("fade", t="in", st=0, d=half, alpha=1), filt("fade", t="out", st=half, d=half, alpha=1),
                             f"setpts=PTS-STARTPTS+{num(a)}/TB"])
        base = vis.composite(g, base, [vis.Piece(plate, "0", "0")])
    finish = [filt("trim", start=num(start), end=num(end)), "setpts=PTS-STARTPTS"]
    if output.get("sharpen_enabled") is True:
        amount = clamp(number_or(output.get("sharpen_amount"), 0.15), 0.1, 0.3)
        finish.append(filt("unsharp", 5, 5, num(amount * 5), 5, 5, 0))
    g.chain(base, finish + ["format=yuv420p"], out="vout")
    g.chain(sound.mix(g, sounds, end), [filt("atrim", start=num(start), end=num(end)), "asetpts=PTS-STARTPTS"], out="aout")

    tier = output.get("encoder_tier") if output.get("encoder_tier") in c.ENCODER_TIERS else "quality"
    argv = [ffmpeg, "-hide_banner", "-nostdin", "-y", "-loglevel", "error", "-progress", "pipe:1", "-nostats",
            *g.input_args(), "-filter_complex_script", "SCRIPT",
            "-map", "[vout]", "-map", "[aout]", "-c:v", encoder, *ENCODER_ARGS.get((encoder, tier), []),
            "-pix_fmt", "yuv420p", "-r", str(fps), "-c:a", "aac", "-b:a", "192k", "-ar", str(sound.RATE), "-ac", "2",
            "-t", num(end - start), "-movflags", "+faststart", "-f", "mp4", "file:" + output_path]
    inputs = [item[-1][5:] for item in g.inputs if item[-1].startswith("file:")]
    pictures = [*clip_layers.values(), *overlays]
    pixels = sum((layer.info.width or 0) * (layer.info.height or 0) for layer in pictures if layer.info)
    return Render(argv, g.script(), start, end, width, height, fps, encoder, inputs, len(pictures), pixels)
