"""Where a layer's picture lands on the canvas, as the preview lays it out: the source crop, the
content fit inside the authored box, the box's scale around its centre, and the centre's place.

Sizes are output pixels. A box is given by its transform (canvas fractions, centre anchor); the
viewport is the fitted picture, centred in the box (for "cover" it may be larger than the box)."""

from __future__ import annotations

from dataclasses import dataclass

MAX_LAYER_SIDE = 8192


@dataclass(frozen=True)
class Crop:
    x: float = 0.0
    y: float = 0.0
    width: float = 1.0
    height: float = 1.0

    @property
    def full(self) -> bool:
        return self.x <= 1e-6 and self.y <= 1e-6 and self.width >= 1 - 1e-6 and self.height >= 1 - 1e-6


def crop_of(value) -> Crop:
    if not isinstance(value, dict):
        return Crop()
    def part(key, default):
        v = value.get(key, default)
        return float(v) if isinstance(v, (int, float)) and not isinstance(v, bool) else default
    w = min(1.0, max(0.05, part("width", 1.0)))
    h = min(1.0, max(0.05, part("height", 1.0)))
    return Crop(min(max(0.0, part("x", 0.0)), 1 - w), min(max(0.0, part("y", 0.0)), 1 - h), w, h)


def viewport(fit: str, box_w: float, box_h: float, content_aspect: float) -> tuple[float, float]:
    """The fitted picture's size for a box (``fill`` for anything but contain and cover)."""
    box_aspect = box_w / box_h
    if fit == "contain":
        return (box_w, box_w / content_aspect) if content_aspect > box_aspect else (box_h * content_aspect, box_h)
    if fit == "cover":
        return (box_h * content_aspect, box_h) if content_aspect > box_aspect else (box_w, box_w / content_aspect)
    return box_w, box_h


def even(value: float) -> int:
    return max(2, int(round(value / 2)) * 2)


@dataclass(frozen=True)
class Placement:
    """A static, unrotated picture's visible part: the source rectangle to take (pixels of the
    cropped-by-nothing source) and where on the canvas it goes, at what size."""
    src_x: int
    src_y: int
    src_w: int
    src_h: int
    out_x: int
    out_y: int
    out_w: int
    out_h: int


def visible_placement(source_w: int, source_h: int, crop: Crop, view_w: float, view_h: float, centre_x: float,
                      centre_y: float, canvas_w: int, canvas_h: int, flip_h: bool, flip_v: bool) -> Placement | None:
    """The part of a fitted picture that lies on the canvas, and the source pixels it shows
    (mirrors included); None when nothing of it is visible."""
    left, top = centre_x - view_w / 2, centre_y - view_h / 2
    x0, y0 = max(0.0, left), max(0.0, top)
    x1, y1 = min(float(canvas_w), left + view_w), min(float(canvas_h), top + view_h)
    if x1 - x0 < 1 or y1 - y0 < 1:
        return None
    out_x, out_y = int(round(x0)), int(round(y0))
    out_w, out_h = even(x1 - x0), even(y1 - y0)   # an odd last pixel lies past the canvas edge
    # Fractions of the viewport that show, in the picture's own (unmirrored) orientation.
    fx0, fx1 = (x0 - left) / view_w, (x1 - left) / view_w
    fy0, fy1 = (y0 - top) / view_h, (y1 - top) / view_h
    if flip_h:
        fx0, fx1 = 1 - fx1, 1 - fx0
    if flip_v:
        fy0, fy1 = 1 - fy1, 1 - fy0
    cx0 = (crop.x + fx0 * crop.width) * source_w
    cx1 = (crop.x + fx1 * crop.width) * source_w
    cy0 = (crop.y + fy0 * crop.height) * source_h
    cy1 = (crop.y + fy1 * crop.height) * source_h
    src_x, src_y = max(0, int(round(cx0))), max(0, int(round(cy0)))
    src_w = max(1, min(source_w - src_x, int(round(cx1 - cx0))))
    src_h = max(1, min(source_h - src_y, int(round(cy1 - cy0))))
    return Placement(src_x, src_y, src_w, src_h, out_x, out_y, out_w, out_h)
