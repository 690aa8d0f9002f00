"""What a media file holds, read by ffprobe (WebP and fonts by their own headers): its kind,
duration, size, frame rate, codecs, sound, transparency and whether it is a looping animation,
and whether the web view can play it as it is."""

from __future__ import annotations

import json
import math
import os
import struct
from dataclasses import asdict, dataclass
from pathlib import Path

from media.files import open_regular, regular_stat
from media.processes import MediaProcesses, MediaStopped, MediaTimeout
from media.stream_ends import PACKET_ENTRIES, PAST_THE_END, finite_seconds, stream_ends
from server.atomic_files import AtomicFile

VIDEO_EXTENSIONS = {"mp4", "m4v", "mov", "mkv", "avi", "webm"}
IMAGE_EXTENSIONS = {"png", "jpg", "jpeg", "webp", "gif", "bmp", "tif", "tiff"}
AUDIO_EXTENSIONS = {"mp3", "wav", "m4a", "aac", "flac", "ogg", "opus"}
FONT_EXTENSIONS = {"ttf", "otf", "woff", "woff2", "ttc"}
MEDIA_EXTENSIONS = VIDEO_EXTENSIONS | IMAGE_EXTENSIONS | AUDIO_EXTENSIONS
ACCEPTED_EXTENSIONS = MEDIA_EXTENSIONS | FONT_EXTENSIONS

MIME_TYPES = {
    "mp4": "video/mp4", "m4v": "video/mp4", "mov": "video/quicktime", "mkv": "video/x-matroska",
    "avi": "video/x-msvideo", "webm": "video/webm", "png": "image/png", "jpg": "image/jpeg",
    "jpeg": "image/jpeg", "webp": "image/webp", "gif": "image/gif", "bmp": "image/bmp", "tif": "image/tiff",
    "tiff": "image/tiff", "mp3": "audio/mpeg", "wav": "audio/wav", "m4a": "audio/mp4", "aac": "audio/aac",
    "flac": "audio/flac", "ogg": "audio/ogg", "opus": "audio/ogg", "ttf": "font/ttf", "otf": "font/otf",
    "woff": "font/woff", "woff2": "font/woff2", "ttc": "font/collection",
}

# What the web view decodes itself (Chromium, and WebKitGTK with GStreamer's good plugins and libav).
PLAYABLE_CONTAINERS = ("mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm", "ogg")
PLAYABLE_VIDEO = {"h264", "vp8", "vp9", "av1"}
PLAYABLE_AUDIO = {"aac", "mp3", "opus", "vorbis", "flac", "pcm_s16le", "pcm_f32le"}
EIGHT_BIT_420 = {"yuv420p", "yuvj420p", "yuva420p"}
ALPHA_FORMATS_PREFIXES = ("yuva", "rgba", "bgra", "argb", "abgr", "ya8", "ya16", "gbrap", "rgba64", "bgra64")

PROBE_SECONDS_BASE = 20.0
PROBE_SECONDS_PER_GB = 20.0
WEBP_READ_LIMIT = 64 << 20
END_TOLERANCE_SECONDS = 0.5   # a file whose streams stop this much before its header says is cut
# Formats that are lists of other files or addresses, not media: FFmpeg would read what they name.
PLAYLIST_FORMATS = {"hls", "applehttp", "concat", "dash", "sdp"}
PLAYLIST_HEADS = (b"#EXTM3U", b"ffconcat", b"<?xml", b"<MPD")
KINDS = ("video", "audio", "image", "font")


class ProbeError(Exception):
    """The file is not media this editor can use (damaged, empty or of another kind); ``code``
    and ``params`` name refusals the interface words itself."""

    def __init__(self, message: str, code: str | None = None, params: dict | None = None) -> None:
        super().__init__(message)
        self.code = code
        self.params = params or {}


def source_args(path: str | Path) -> list[str]:
    """The input options that make FFmpeg or ffprobe read ``path`` as one local file, and reach no
    other file or address through it."""
    return ["-protocol_whitelist", "file", "-i", f"file:{path}"]


@dataclass
class MediaInfo:
    kind: str                      # "video", "audio", "image" or "font"
    duration_sec: float | None
    width: int | None
    height: int | None
    fps: float | None
    codec_name: str | None
    audio_codec_name: str | None
    has_audio: bool
    has_alpha: bool
    is_looping_animation: bool
    mime_type: str
    container: str
    pix_fmt: str | None = None
    frame_count: int | None = None
    alpha_decoder: str | None = None   # the decoder that keeps a VP8/VP9 alpha plane
    browser_playable: bool = True
    audio_channels: int | None = None

    def to_dict(self) -> dict:
        return asdict(self)

    @classmethod
    def from_dict(cls, data: dict) -> "MediaInfo":
        names = cls.__dataclass_fields__
        return cls(**{k: v for k, v in data.items() if k in names})

    @classmethod
    def unknown(cls, kind: str) -> "MediaInfo":
        return cls(kind, None, None, None, None, None, None, False, False, False, "application/octet-stream", "")

    @classmethod
    def from_stored(cls, data, kind: str) -> "MediaInfo":
        """What a stored record (or a project file) says a file holds, every field of the type it
        must have; ValueError names the first field that is not. Unknown fields are ignored."""
        if not isinstance(data, dict):
            raise ValueError("info")
        info = cls.unknown(kind)
        for name, value in data.items():
            check = _STORED_FIELDS.get(name)
            if check is None:
                continue
            if not check(value):
                raise ValueError(f"info.{name}")
            setattr(info, name, value)
        info.kind = kind
        return info


def _number(value) -> bool:
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value) and value >= 0


def _count(value) -> bool:
    return isinstance(value, int) and not isinstance(value, bool) and 0 <= value < 1 << 31


def _optional(check):
    return lambda value: value is None or check(value)


def plain_text(value, limit: int = 200) -> bool:
    """Whether ``value`` is a text of at most ``limit`` characters without NUL."""
    return isinstance(value, str) and len(value) <= limit and "\x00" not in value


_STORED_TYPES = {*MIME_TYPES.values(), "application/octet-stream"}
_STORED_FIELDS = {
    "kind": lambda v: v in KINDS, "duration_sec": _optional(_number), "width": _optional(_count),
    "height": _optional(_count), "fps": _optional(_number), "codec_name": _optional(plain_text),
    "audio_codec_name": _optional(plain_text), "has_audio": lambda v: isinstance(v, bool),
    "has_alpha": lambda v: isinstance(v, bool), "is_looping_animation": lambda v: isinstance(v, bool),
    "mime_type": lambda v: v in _STORED_TYPES, "container": plain_text, "pix_fmt": _optional(plain_text),
    "frame_count": _optional(_count), "alpha_decoder": lambda v: v in (None, "libvpx", "libvpx-vp9"),
    "browser_playable": lambda v: isinstance(v, bool), "audio_channels": _optional(_count),
}


def extension(path: str | Path) -> str:
    return os.path.splitext(str(path))[1].lower().lstrip(".")


def _rate(text) -> float | None:
    if not isinstance(text, str) or "/" not in text:
        return None
    num, _, den = text.partition("/")
    try:
        value = float(num) / float(den)
    except (ValueError, ZeroDivisionError):
        return None
    return round(value, 3) if math.isfinite(value) and 0 < value <= 1000 else None


def _float(value) -> float | None:
    number = finite_seconds(value)
    return number if number is not None and number > 0 else None


def _playlist(path: Path) -> ProbeError:
    return ProbeError(f"{path.name} is a playlist or a list of other files, not media; link the media files themselves",
                      "SNIPLINE_ASSET_PLAYLIST_REFUSED", {"name": path.name})


def _refuse_playlist_head(path: Path) -> None:
    """Refuses a file that begins as a playlist (HLS, FFmpeg's concatenation list, a DASH or XML
    manifest) before any tool opens it."""
    try:
        with open_regular(path) as f:
            head = f.read(256)
    except OSError as error:
        raise ProbeError(f"{path.name} cannot be read: {error.strerror or error}") from None
    if head.removeprefix(b"\xef\xbb\xbf").lstrip().startswith(PLAYLIST_HEADS):
        raise _playlist(path)


def _has_alpha(stream: dict) -> tuple[bool, str | None]:
    pix = str(stream.get("pix_fmt") or "")
    tags = {str(k).lower(): str(v) for k, v in (stream.get("tags") or {}).items()}
    if tags.get("alpha_mode") == "1" and stream.get("codec_name") in ("vp8", "vp9"):
        return True, "libvpx-vp9" if stream.get("codec_name") == "vp9" else "libvpx"
    return pix.startswith(ALPHA_FORMATS_PREFIXES) or pix == "pal8", None


def font_kind(path: Path) -> bool:
    """A TrueType/OpenType font, a collection or a WOFF file, by its first bytes."""
    try:
        with open_regular(path) as f:
            head = f.read(4)
    except OSError:
        return False
    return head in (b"\x00\x01\x00\x00", b"OTTO", b"true", b"ttcf", b"wOFF", b"wOF2")


def webp_info(path: Path) -> MediaInfo | None:
    """Size, frames and play time of a WebP file from its chunks (animated WebP too, which this
    FFmpeg cannot decode)."""
    try:
        with open_regular(path) as f:
            data = f.read(WEBP_READ_LIMIT + 1)
    except OSError:
        return None
    if len(data) > WEBP_READ_LIMIT:
        return None
    if len(data) < 30 or data[:4] != b"RIFF" or data[8:12] != b"WEBP":
        return None
    width = height = None
    animated = alpha = False
    frames, duration_ms, pos = 0, 0, 12
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b"VP8X" and len(body) >= 10:
            flags = body[0]
            animated, alpha = bool(flags & 0x02), bool(flags & 0x10)
            width = 1 + int.from_bytes(body[4:7], "little")
            height = 1 + int.from_bytes(body[7:10], "little")
        elif tag == b"ANMF" and len(body) >= 16:
            frames += 1
            duration_ms += int.from_bytes(body[12:15], "little")
        elif tag == b"VP8 " and len(body) >= 10 and width is None:
            width, height = struct.unpack_from("<HH", body, 6)
            width, height = width & 0x3FFF, height & 0x3FFF
        elif tag == b"VP8L" and len(body) >= 5 and width is None:
            bits = int.from_bytes(body[1:5], "little")
            width, height = (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1
            alpha = bool((bits >> 28) & 1)
        pos += 8 + size + (size & 1)
    if not width or not height:
        return None
    looping = animated and frames > 1
    return MediaInfo("image", duration_ms / 1000 if looping and duration_ms > 0 else None, width, height,
                     round(frames / (duration_ms / 1000), 3) if looping and duration_ms > 0 else None,
                     "webp", None, False, alpha, looping, "image/webp", "webp_pipe",
                     frame_count=frames or 1, browser_playable=True)


class Prober:
    def __init__(self, processes: MediaProcesses, tools) -> None:
        self.processes = processes
        self.tools = tools

    def _ffprobe(self, path: Path, *extra: str) -> dict:
        size_gb = regular_stat(path).st_size / (1 << 30)
        argv = [self.tools.get().ffprobe, "-hide_banner", "-loglevel", "error", "-print_format", "json",
                "-show_format", "-show_streams", *extra, *source_args(path)]
        try:
            run = self.processes.run(argv, timeout=PROBE_SECONDS_BASE + PROBE_SECONDS_PER_GB * size_gb)
        except MediaTimeout as error:
            raise ProbeError(f"ffprobe gave up on {path.name}: {error}") from None
        except MediaStopped:
            raise
        if run.returncode != 0:
            raise ProbeError(f"ffprobe could not read {path.name}: {run.stderr_tail(2) or 'exit ' + str(run.returncode)}")
        try:
            return json.loads(run.stdout.decode("utf-8", "replace") or "{}")
        except json.JSONDecodeError:
            raise ProbeError(f"ffprobe gave no readable answer for {path.name}") from None

    def _packets(self, path: Path, interval: str) -> dict:
        """ffprobe's answer with the packets read from ``interval`` on."""
        return self._ffprobe(path, "-read_intervals", interval, "-show_entries", PACKET_ENTRIES)

    def _stream_lengths(self, path: Path, answer: dict, indices: list[int], claimed: float,
                        enough: float | None = None) -> dict[int, float]:
        """How long each stream of ``indices`` really plays, from the start of the file (the
        others are not searched for once one plays ``enough``)."""
        start = finite_seconds((answer.get("format") or {}).get("start_time")) or 0.0
        ends = stream_ends(lambda interval: self._packets(path, interval), answer, indices, start + claimed,
                           None if enough is None else start + enough)
        return {index: end - start for index, end in ends.items()}

    def _real_length(self, path: Path, answer: dict, indices: list[int], claimed: float) -> float:
        """The play time of a file: the header's, unless its streams stop well before it (a file
        cut short), then where the last of them stops."""
        lengths = self._stream_lengths(path, answer, indices, claimed, claimed - END_TOLERANCE_SECONDS)
        if not lengths:
            raise ProbeError(f"{path.name} ends before its header says ({claimed:.1f} s), and where it ends cannot be found",
                             "SNIPLINE_ASSET_CUT_SHORT", {"name": path.name, "duration_sec": round(claimed, 3)})
        real = max(lengths.values())
        return real if real < claimed - END_TOLERANCE_SECONDS else claimed

    def stream_lengths(self, path: Path) -> dict[str, float]:
        """How long the first video and the first sound stream of a file really play (a stream
        whose end cannot be found is left out)."""
        answer = self._packets(path, PAST_THE_END)
        first = {}
        for stream in answer.get("streams") or []:
            first.setdefault(stream.get("codec_type"), stream.get("index"))
        picks = {kind: first[kind] for kind in ("video", "audio") if isinstance(first.get(kind), int)}
        claimed = _float((answer.get("format") or {}).get("duration")) or 0.0
        lengths = self._stream_lengths(path, answer, list(picks.values()), claimed)
        return {kind: round(lengths[index], 3) for kind, index in picks.items() if index in lengths}

    def probe(self, path: Path) -> MediaInfo:
        ext = extension(path)
        if ext in FONT_EXTENSIONS:
            if not font_kind(path):
                raise ProbeError(f"{path.name} is not a TrueType, OpenType or WOFF font")
            return MediaInfo("font", None, None, None, None, None, None, False, False, False,
                             MIME_TYPES.get(ext, "application/octet-stream"), "font")
        if ext == "webp":
            info = webp_info(path)
            if info is None:
                raise ProbeError(f"{path.name} is not a readable WebP image")
            return info
        _refuse_playlist_head(path)
        data = self._packets(path, PAST_THE_END)
        streams = data.get("streams") or []
        fmt = data.get("format") or {}
        container = str(fmt.get("format_name") or "")
        if PLAYLIST_FORMATS & set(container.split(",")):
            raise _playlist(path)
        video = next((s for s in streams if s.get("codec_type") == "video"
                      and not (s.get("disposition") or {}).get("attached_pic")), None)
        audio = next((s for s in streams if s.get("codec_type") == "audio"), None)
        duration = _float(fmt.get("duration")) or _float((video or audio or {}).get("duration"))
        mime = MIME_TYPES.get(ext, "application/octet-stream")
        if video is None and audio is None:
            raise ProbeError(f"{path.name} holds no picture and no sound")
        is_image = container.endswith("_pipe") or container in ("image2", "gif", "apng") or ext in IMAGE_EXTENSIONS
        if not duration and (audio is not None or ext in VIDEO_EXTENSIONS):
            duration = self.measure(path)
        elif duration and not is_image:
            duration = self._real_length(path, data, [s["index"] for s in (video, audio) if s], duration)
        if video is None:   # sound only, also in a video container (a recording made in the page)
            if ext in IMAGE_EXTENSIONS:
                raise ProbeError(f"{path.name} holds no picture")
            if not duration:
                raise ProbeError(f"{path.name} has no readable play time")
            codec = audio.get("codec_name")
            return MediaInfo("audio", round(duration, 3), None, None, None, None, codec, True, False, False,
                             mime, container, browser_playable=codec in PLAYABLE_AUDIO,
                             audio_channels=audio.get("channels"))
        width, height = int(video.get("width") or 0), int(video.get("height") or 0)
        if width <= 0 or height <= 0:
            raise ProbeError(f"{path.name} has no picture size")
        alpha, alpha_decoder = _has_alpha(video)
        codec = video.get("codec_name")
        if is_image:
            frames = 1
            if container in ("gif", "apng"):
                counted = self._ffprobe(path, "-count_frames", "-select_streams", "v:0")
                stream = next(iter(counted.get("streams") or []), {})
                frames = int(stream.get("nb_read_frames") or 1)
            looping = frames > 1
            return MediaInfo("image", round(duration, 3) if looping and duration else None, width, height,
                             _rate(video.get("avg_frame_rate")) if looping else None, codec, None, False,
                             alpha, looping, mime, container, video.get("pix_fmt"), frames,
                             browser_playable=True)
        if ext in AUDIO_EXTENSIONS and audio is not None:   # a song with cover art
            return MediaInfo("audio", round(duration or 0, 3) or None, None, None, None, None,
                             audio.get("codec_name"), True, False, False, mime, container,
                             browser_playable=audio.get("codec_name") in PLAYABLE_AUDIO,
                             audio_channels=audio.get("channels"))
        if not duration:
            raise ProbeError(f"{path.name} has no readable play time")
        fps = _rate(video.get("avg_frame_rate")) or _rate(video.get("r_frame_rate"))
        acodec = audio.get("codec_name") if audio else None
        pix = video.get("pix_fmt")
        playable = (container in PLAYABLE_CONTAINERS and ext != "mkv" and codec in PLAYABLE_VIDEO
                    and (codec != "h264" or pix in EIGHT_BIT_420) and (acodec is None or acodec in PLAYABLE_AUDIO))
        return MediaInfo("video", round(duration, 3), width, height, fps, codec, acodec, audio is not None,
                         alpha, False, mime, container, pix, None, alpha_decoder, playable,
                         audio.get("channels") if audio else None)

    def decodes(self, path: Path, info: MediaInfo) -> None:
        """Decodes the first second (an image: its frame) and fails on a damaged file, which
        ffprobe alone may pass."""
        if info.kind == "font" or (info.kind == "image" and info.codec_name == "webp"):
            return
        argv = [self.tools.get().ffmpeg, "-hide_banner", "-nostdin", "-v", "error", "-xerror"]
        if info.alpha_decoder:
            argv += ["-c:v", info.alpha_decoder]
        argv += ["-t", "1", *source_args(path), "-frames:v", "2", "-f", "null", "-"]
        try:
            run = self.processes.run(argv, timeout=PROBE_SECONDS_BASE)
        except MediaTimeout as error:
            raise ProbeError(f"{path.name} could not be decoded in time: {error}") from None
        if run.returncode != 0:
            raise ProbeError(f"{path.name} cannot be decoded: {run.stderr_tail(2) or 'exit ' + str(run.returncode)}")

    def measure(self, path: Path) -> float | None:
        """The play time of a file whose header does not say it (a recording made in the page),
        by reading it through."""
        size_gb = regular_stat(path).st_size / (1 << 30)
        argv = [self.tools.get().ffmpeg, "-hide_banner", "-nostdin", "-v", "error", *source_args(path),
                "-map", "0", "-c", "copy", "-f", "null", "-progress", "pipe:1", "-nostats", "-"]
        try:
            run = self.processes.run(argv, timeout=PROBE_SECONDS_BASE + PROBE_SECONDS_PER_GB * size_gb)
        except MediaTimeout:
            return None
        times = [line.split(b"=", 1)[1] for line in run.stdout.splitlines() if line.startswith(b"out_time_us=")]
        try:
            value = int(times[-1]) / 1e6 if times else 0
        except ValueError:
            return None
        return round(value, 3) if value > 0 else None

    def finished_copy(self, path: Path) -> Path:
        """A WebM or Ogg recording rewritten (streams copied) so that it carries its play time
        and cues; other files, and files the copy fails on, stay as they are."""
        ext = extension(path)
        if ext not in ("webm", "ogg", "opus"):
            return path
        with AtomicFile(path) as out:
            argv = [self.tools.get().ffmpeg, "-hide_banner", "-nostdin", "-v", "error", "-y", *source_args(path),
                    "-map", "0", "-c", "copy", "-f", "webm" if ext == "webm" else "ogg", f"file:{out.path}"]
            try:
                run = self.processes.run(argv, timeout=PROBE_SECONDS_BASE + path.stat().st_size / (1 << 30) * PROBE_SECONDS_PER_GB)
            except MediaTimeout:
                run = None
            if run is None or run.returncode != 0 or not out.path.is_file() or out.path.stat().st_size == 0:
                out.discard()
        return path
