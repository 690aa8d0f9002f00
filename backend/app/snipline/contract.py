"""The editor's contract as the backend holds it: schema version, limits, defaults and
vocabularies of a project body (the interface compiles the same values in)."""

from __future__ import annotations

PROJECT_SCHEMA_VERSION = 3

OUTPUT_DEFAULTS = {
    "dir": "", "filename": "snipline_export.mp4", "width": 1920, "height": 1080, "fps": 60, "encoder": "auto",
    "encoder_tier": "quality", "tweenforge_enabled": False, "sharpen_enabled": False, "sharpen_amount": 0.15,
    "canvas_fit": "contain", "background_color": "#000000", "blur_amount": 24, "range_mode": "full",
    "range_start_sec": 0, "range_end_sec": None,
}
OUTPUT_INT_LIMITS = {"width": (320, 7680), "height": (180, 4320), "fps": (1, 1000), "blur_amount": (4, 80)}
ENCODERS = ("auto", "h264_nvenc", "h264_qsv", "h264_amf", "libx264")
ENCODER_TIERS = ("quality", "fast")
CANVAS_FITS = ("contain", "cover", "blur")
CONTENT_FITS = ("inherit", "fill", "contain", "cover", "blur")
RANGE_MODES = ("full", "custom")

TRANSFORM_FIELDS = ("x", "y", "width", "height", "scale", "rotation", "opacity")
TRANSFORM_LIMITS = {"x": (-10, 10), "y": (-10, 10), "width": (0.0001, 20), "height": (0.0001, 20),
                    "scale": (0.01, 20), "rotation": (-3600, 3600), "opacity": (0, 1)}
VIDEO_TRANSFORM_DEFAULTS = {"x": 0.5, "y": 0.5, "width": 1, "height": 1, "scale": 1, "rotation": 0, "opacity": 1}
OVERLAY_TRANSFORM_DEFAULTS = {"x": 0.5, "y": 0.5, "width": 0.33, "height": 0.33, "scale": 1, "rotation": 0, "opacity": 1}
MIN_CROP_SIZE = 0.05

SPEED_LIMITS = (0.25, 4.0)
FREEZE_LIMITS = (0.0, 30.0)
COLOR_ADJUST_LIMITS = (-100, 100)
GAIN_LIMITS = {"clip": (0, 5), "track": (0, 2), "master": (0, 2), "bgm": (0, 2)}
FADE_MAX = 86400
DUCKING_DEFAULT = 0.35
MIN_ITEM_LENGTH = 0.1
TIME_MAX = 86400

TEXT_LIMITS = {"font_size": (12, 1000, 48), "font_weight": (100, 900, 700), "line_height": (0.5, 4, 1.2)}
TEXT_OUTLINE = {"width": 3, "color": "000000", "opacity": 0.72}
DEFAULT_FONT_FAMILY = "微软雅黑"

TRANSITION_TYPES = ("cut", "fade", "flash", "dip", "zoom", "wipe_l", "wipe_r", "slide_up", "slide_down")
TRANSITION_DURATION = {"min": 0.05, "max": 10.0, "default": 0.4}
BOUNDARY_EPSILON = 0.05

TEXT_STYLE_FILLS = {"plain": "#ffffff", "creator": "#fde047", "retro": "#f0abfc", "bubble": "#ffffff",
                    "large-title": "#ffffff", "ace": "#fbbf24", "clutch": "#67e8f9", "namecard": "#ffffff"}

# Each family with its faces: (lowest weight, highest weight, face id). The face id is what the
# interface asks the font address for and what the export draws with.
TEXT_FONTS = (
    ("微软雅黑", ("microsoft yahei", "rajdhani", "rajdhani bold", "sans-serif"),
     ((100, 300, "msyhl.ttc"), (301, 599, "msyh.ttc"), (600, 900, "msyhbd.ttc"))),
    ("思源黑体 Medium", (), ((100, 900, "NotoSansSC-Medium.ttf"),)),
    ("Impact", (), ((100, 900, "impact.ttf"),)),
    ("Noto Sans SC", (), ((100, 599, "NotoSansSC-Medium.ttf"), (600, 900, "NotoSansSC-Bold.ttf"))),
)

_SEPIA_WARM = "colorchannelmixer=rr=0.78755:rg=0.26915:rb=0.06615:gr=0.12215:gg=0.8901:gb=0.0588:br=0.0952:bg=0.1869:bb=0.69585"
_SEPIA_VINTAGE = "colorchannelmixer=rr=0.66615:rg=0.42295:rb=0.10395:gr=0.19195:gg=0.8273:gb=0.0924:br=0.1496:bg=0.2937:bb=0.52205"
FILTER_PRESETS = {
    "none": "",
    "esports": "eq=contrast=1.12:saturation=1.35",
    "cold": "eq=saturation=0.9,hue=h=15,colorchannelmixer=rr=1.05:gg=1.05:bb=1.05",
    "warm": f"{_SEPIA_WARM},eq=saturation=1.2",
    "vintage": f"{_SEPIA_VINTAGE},eq=contrast=1.08,colorchannelmixer=rr=0.95:gg=0.95:bb=0.95",
    "highcon": "eq=contrast=1.35:saturation=1.1",
    "fade": "eq=saturation=0.55,colorchannelmixer=rr=1.08:gg=1.08:bb=1.08",
    "night": "colorchannelmixer=rr=0.82:gg=0.82:bb=0.82,eq=saturation=0.75,hue=h=-8",
}

IMPORT_EXTENSIONS = ("mp4", "m4v", "mov", "mkv", "avi", "webm", "png", "jpg", "jpeg", "webp", "gif", "mp3", "wav",
                     "m4a", "aac", "flac", "ogg", "ttf", "otf", "woff", "woff2")

RETIRED_OUTPUT_FIELDS = ("frame_blend_enabled", "frame_blend_frames", "high_frame_downsample_enabled", "delivery_fps")
RETIRED_CLIP_FIELDS = ("transition_in", "transition_out", "canvas_fit")
RETIRED_OVERLAY_FIELDS = ("transition_in", "transition_out", "fade_in_sec", "fade_out_sec")
RETIRED_TEXT_FIELDS = ("anim_in", "anim_out")


def font_face(family: object, weight: object) -> str:
    """The face id of a family (looked up by name or alias, else the default family) at a weight."""
    wanted = str(family or "").strip().lower()
    chosen = next((f for f in TEXT_FONTS if f[0].lower() == wanted or wanted in f[1]), TEXT_FONTS[0])
    try:
        w = float(weight)
    except (TypeError, ValueError):
        w = float("nan")
    return next((face for low, high, face in chosen[2] if low <= w <= high), chosen[2][0][2])
