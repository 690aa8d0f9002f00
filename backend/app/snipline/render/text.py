"""A text overlay drawn as the preview lays it out: explicit lines in one block, centred
vertically in the authored box, each line aligned left, centre or right; line boxes of
line-height × font size with the font's ascent and descent centred in them; a 3-pixel outline of
black at 72 % under the fill; whatever leaves the box is cut off. The text reaches FFmpeg through
files, so quotes, colons, percent signs and line ends render as written."""

from __future__ import annotations

import re
from pathlib import Path

from snipline import contract as c
from snipline.fonts import FontUnavailable, font_metrics
from snipline.render.graph import filt, num
from snipline.schema import BodyRefused
from snipline.timing import clamp, number_or

_HEX = re.compile(r"^#[0-9a-fA-F]{6}$")


def _refused(message: str) -> BodyRefused:
    return BodyRefused("SNIPLINE_EXPORT_UNSUPPORTED", message, {"field": "text"})


def text_fill(text: dict) -> str:
    fill = text.get("fill_color")
    if isinstance(fill, str) and _HEX.match(fill):
        return fill.lower()
    return c.TEXT_STYLE_FILLS.get(str(text.get("preset_id") or ""), "#ffffff")


def font_file(text: dict, fonts, project_fonts: set[str]) -> Path:
    """The project font the text names (a linked font asset), else the family's face."""
    own = text.get("font_file")
    if isinstance(own, str) and own.strip():
        if own.strip() in project_fonts and Path(own.strip()).is_file():
            return Path(own.strip())
        raise _refused(f"The text's font file is not a linked font of the project: {own}")
    weight = clamp(number_or(text.get("font_weight"), c.TEXT_LIMITS["font_weight"][2]), 100, 900)
    face = c.font_face(text.get("font_family") or c.DEFAULT_FONT_FAMILY, weight)
    try:
        return fonts.resolve(face)
    except FontUnavailable as error:
        raise _refused(f"No font for {face}: {error}") from None


def text_filters(text: dict, box_w: int, box_h: int, scale: float, font: Path, work_dir: Path, stem: str) -> list[str]:
    """The drawtext filters that paint the text on a transparent ``box_w`` × ``box_h`` picture
    (the box at ``scale``)."""
    try:
        units, ascender, descender = font_metrics(font)
    except FontUnavailable as error:
        raise _refused(str(error)) from None
    lo, hi, default = c.TEXT_LIMITS["font_size"]
    size = clamp(number_or(text.get("font_size"), default), lo, hi) * scale
    lo, hi, default = c.TEXT_LIMITS["line_height"]
    line = clamp(number_or(text.get("line_height"), default), lo, hi) * size
    ascent, descent = ascender / units * size, descender / units * size
    align = text.get("align") if text.get("align") in ("left", "right") else "center"
    x = {"left": "0", "right": "w-text_w"}.get(align, "(w-text_w)/2")
    lines = str(text.get("content") or "").replace("\r\n", "\n").replace("\r", "\n").split("\n")
    top = (box_h - len(lines) * line) / 2
    fill = "0x" + text_fill(text)[1:]
    border = max(1, round(c.TEXT_OUTLINE["width"] / 2 * scale))
    out = []
    for i, content in enumerate(lines):
        if not content.strip():
            continue
        path = work_dir / f"{stem}-line{i}.txt"
        path.write_text(content, encoding="utf-8")
        baseline = top + i * line + (line - (ascent + descent)) / 2 + ascent
        out.append(filt("drawtext", fontfile=str(font), textfile=str(path), expansion="none",
                        fontsize=max(1, round(size)), fontcolor=fill, borderw=border,
                        bordercolor=f"0x{c.TEXT_OUTLINE['color']}@{c.TEXT_OUTLINE['opacity']}",
                        x=x, y=f"{num(baseline)}-ascent", text_shaping=1))
    return out
