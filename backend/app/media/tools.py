"""Where FFmpeg and ffprobe are, whether they are usable, and which H.264 encoders really work.

The configured ``ffmpeg_path`` wins; otherwise the programs on ``PATH`` (Debian's ``ffmpeg``
package brings both). The answers are cached per program file (path, size and time), so a
check on every focus of the editor costs a ``stat``.
"""

from __future__ import annotations

import os
import re
import shutil
import threading
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field

from media.processes import MediaProcesses, MediaStopped, MediaTimeout

# What the editor's export needs from the build: the encoders, filters and demuxers it uses.
REQUIRED_ENCODERS = ("libx264", "aac", "libvpx", "libopus")
REQUIRED_FILTERS = ("drawtext", "xfade", "overlay", "scale", "rotate", "geq", "gblur", "amix", "atempo",
                    "adelay", "afade", "areverse", "reverse", "tpad", "volume", "colorchannelmixer", "lutrgb")
HARDWARE_H264 = ("h264_nvenc", "h264_qsv", "h264_amf")
VERSION_SECONDS = 10
PROBE_ENCODE_SECONDS = 15


class ToolMissing(Exception):
    """FFmpeg or ffprobe cannot be used; ``reason`` is the interface's gate reason."""

    def __init__(self, reason: str, message: str):
        super().__init__(message)
        self.reason = reason


@dataclass
class ToolSet:
    ffmpeg: str
    ffprobe: str
    version: str
    ffprobe_version: str
    encoders: frozenset = field(default_factory=frozenset)
    filters: frozenset = field(default_factory=frozenset)


def _file_key(path: str) -> tuple:
    try:
        info = os.stat(path)
    except OSError:
        return (path, None)
    return (path, info.st_size, info.st_mtime_ns)


def _executable(path: str) -> bool:
    return os.path.isfile(path) and os.access(path, os.X_OK)


def configured_path(config) -> str:
    value = config.get("ffmpeg_path", default="") if config is not None else ""
    return value.strip() if isinstance(value, str) else ""


def locate(config) -> tuple[str, str]:
    """(ffmpeg, ffprobe) paths, or ToolMissing with the gate reason."""
    named = configured_path(config)
    if named:
        if not _executable(named):
            raise ToolMissing("path_not_found", f"The configured FFmpeg does not exist or is not executable: {named}")
        ffmpeg = named
        beside = os.path.join(os.path.dirname(named), "ffprobe")
        ffprobe = beside if _executable(beside) else (shutil.which("ffprobe") or "")
    else:
        ffmpeg = shutil.which("ffmpeg") or ""
        if not ffmpeg:
            raise ToolMissing("not_configured", "FFmpeg is not installed (Debian: apt-get install ffmpeg)")
        beside = os.path.join(os.path.dirname(ffmpeg), "ffprobe")
        ffprobe = beside if _executable(beside) else (shutil.which("ffprobe") or "")
    if not ffprobe:
        raise ToolMissing("ffprobe_missing", f"ffprobe was not found beside {ffmpeg} or on PATH")
    return ffmpeg, ffprobe


_VERSION = re.compile(rb"(?:ffmpeg|ffprobe) version (\S+)")
_LIST_LINE = re.compile(rb"^\s*([A-Z.]{6})\s+(\S+)", re.MULTILINE)
_FILTER_LINE = re.compile(rb"^\s*[T.][S.][C.]\s+(\S+)", re.MULTILINE)


class Tools:
    """The usable tools. FFmpeg is run to check it only at start, after a change of the
    configured path and on the explicit detect calls (no GET runs this check); what it can do
    (its encoders and filters) is read once, the first time work needs it."""

    CHECK_WAIT_SECONDS = 15.0

    def __init__(self, processes: MediaProcesses, config) -> None:
        self.processes = processes
        self.config = config
        self._lock = threading.Condition()
        self._checked: dict[tuple, ToolSet | ToolMissing] = {}
        self._checking: set[tuple] = set()
        self._capable: dict[tuple, ToolSet | ToolMissing] = {}
        self._encoder_probes: dict[tuple, dict] = {}

    def _version(self, program: str) -> str:
        try:
            run = self.processes.run([program, "-hide_banner", "-version"], timeout=VERSION_SECONDS)
        except (OSError, MediaTimeout, MediaStopped) as error:
            raise ToolMissing("not_runnable", f"{program} did not run: {error}") from None
        found = _VERSION.search(run.stdout)
        if run.returncode != 0 or not found:
            raise ToolMissing("not_runnable", f"{program} exited with {run.returncode}")
        return found.group(1).decode("utf-8", "replace")

    def _names(self, ffmpeg: str, what: str, pattern: re.Pattern) -> frozenset:
        run = self.processes.run([ffmpeg, "-hide_banner", f"-{what}"], timeout=VERSION_SECONDS)
        return frozenset(m.group(m.lastindex).decode() for m in pattern.finditer(run.stdout))

    def _key(self) -> tuple:
        try:
            ffmpeg, ffprobe = locate(self.config)
        except ToolMissing as missing:
            return ("missing", missing.reason, str(missing))
        return (_file_key(ffmpeg), _file_key(ffprobe))

    def refresh(self, key: tuple | None = None) -> ToolSet | ToolMissing:
        """Checks the configured tools now: both run and have one version."""
        key = key or self._key()
        with self._lock:
            self._checking.add(key)
        try:
            if key[0] == "missing":
                result: ToolSet | ToolMissing = ToolMissing(key[1], key[2])
            else:
                ffmpeg, ffprobe = key[0][0], key[1][0]
                try:
                    version = self._version(ffmpeg)
                    probe_version = self._version(ffprobe)
                    result = (ToolSet(ffmpeg, ffprobe, version, probe_version) if probe_version == version else
                              ToolMissing("version_mismatch", f"ffprobe {probe_version} does not match ffmpeg {version}"))
                except ToolMissing as missing:
                    result = missing
        finally:
            with self._lock:
                self._checking.discard(key)
                self._lock.notify_all()
        with self._lock:
            self._checked[key] = result
        return result

    def refresh_in_background(self) -> None:
        key = self._key()
        with self._lock:
            self._checking.add(key)   # a check asked for right after waits for this one
        threading.Thread(target=self.refresh, args=(key,), name="ffmpeg-check", daemon=True).start()

    def get(self) -> ToolSet:
        """The tools as the last check found them (nothing is run); ToolMissing otherwise."""
        key = self._key()
        if key[0] == "missing":
            raise ToolMissing(key[1], key[2])
        with self._lock:
            self._lock.wait_for(lambda: key not in self._checking, self.CHECK_WAIT_SECONDS)
            known = self._checked.get(key)
        if known is None:
            raise ToolMissing("not_runnable", "FFmpeg has not been checked yet; save the settings to check it")
        if isinstance(known, ToolMissing):
            raise known
        return known

    def capable(self) -> ToolSet:
        """The tools, with the encoders and filters the editor's work uses (read once)."""
        tools = self.get()
        key = (_file_key(tools.ffmpeg),)
        with self._lock:
            known = self._capable.get(key)
        if known is None:
            encoders = self._names(tools.ffmpeg, "encoders", _LIST_LINE)
            filters = self._names(tools.ffmpeg, "filters", _FILTER_LINE)
            missing = [e for e in REQUIRED_ENCODERS if e not in encoders] + [f for f in REQUIRED_FILTERS if f not in filters]
            known = (ToolMissing("incompatible", f"FFmpeg {tools.version} lacks {', '.join(missing)}") if missing else
                     ToolSet(tools.ffmpeg, tools.ffprobe, tools.version, tools.ffprobe_version, encoders, filters))
            with self._lock:
                self._capable[key] = known
        if isinstance(known, ToolMissing):
            raise known
        return known

    # -- encoders ---------------------------------------------------------------------------
    def _encodes(self, tools: ToolSet, encoder: str) -> bool:
        argv = [tools.ffmpeg, "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                "color=c=gray:s=256x144:r=30:d=0.2", "-frames:v", "3", "-c:v", encoder, "-f", "null", "-"]
        try:
            return self.processes.run(argv, timeout=PROBE_ENCODE_SECONDS).returncode == 0
        except (OSError, MediaTimeout, MediaStopped):
            return False

    def encoder_probe(self) -> dict:
        """Which H.264 encoders of this build encode here, and what "auto" takes."""
        tools = self.capable()
        key = (_file_key(tools.ffmpeg),)
        with self._lock:
            known = self._encoder_probes.get(key)
        if known is not None:
            return known
        present = [e for e in HARDWARE_H264 if e in tools.encoders]
        candidates = present + (["libx264"] if "libx264" in tools.encoders else [])
        with ThreadPoolExecutor(max_workers=max(1, len(candidates))) as pool:
            works = dict(zip(candidates, pool.map(lambda e: self._encodes(tools, e), candidates)))
        hardware = [{"codec": e, "probe_ok": works[e]} for e in present]
        selected = next((e for e in present if works[e]), "libx264" if works.get("libx264") else "none")
        answer = {"selected": selected, "hw": hardware, "libx264_available": bool(works.get("libx264")),
                  "ffmpeg_path": tools.ffmpeg, "version": tools.version}
        with self._lock:
            self._encoder_probes[key] = answer
        return answer

    def encoder_for(self, wanted: str) -> tuple[str, bool]:
        """(encoder to use, whether it replaces the one asked for)."""
        probe = self.encoder_probe()
        if wanted in ("", "auto"):
            return probe["selected"], False
        if wanted == "libx264" and probe["libx264_available"]:
            return "libx264", False
        if any(h["codec"] == wanted and h["probe_ok"] for h in probe["hw"]):
            return wanted, False
        return probe["selected"], True
