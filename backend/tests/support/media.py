"""Media made by FFmpeg for the tests (test patterns, colour runs, tones, pictures, a GIF, a
damaged file), and readers of what an output holds: a pixel of a frame, the level of a stretch
of sound, the stream facts; and the form body of an upload."""

from __future__ import annotations

import json
import math
import shutil
import subprocess
import uuid
from array import array
from pathlib import Path

FFMPEG = shutil.which("ffmpeg")
FFPROBE = shutil.which("ffprobe")


def multipart(name: str, filename: str, data: bytes, content_type: str = "application/octet-stream") -> tuple[bytes, dict]:
    """A form body with one file part, and its content type header."""
    boundary = uuid.uuid4().hex
    body = (f"--{boundary}\r\nContent-Disposition: form-data; name=\"{name}\"; filename=\"{filename}\"\r\n"
            f"Content-Type: {content_type}\r\n\r\n").encode() + data + f"\r\n--{boundary}--\r\n".encode()
    return body, {"Content-Type": f"multipart/form-data; boundary={boundary}"}


def have_ffmpeg() -> bool:
    return bool(FFMPEG and FFPROBE)


def ffmpeg(*args: str) -> None:
    run = subprocess.run([FFMPEG, "-hide_banner", "-loglevel", "error", "-nostdin", "-y", *args],
                         capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        raise RuntimeError(f"ffmpeg {' '.join(args)}: {run.stderr}")


def colour_clip(path: Path, colour: str, seconds: float = 2, size: str = "160x120", fps: int = 30,
                tone: int | None = 440, codec: str = "libx264") -> Path:
    """One colour for the whole clip, with a tone (or silence)."""
    audio = ["-f", "lavfi", "-i", f"sine=f={tone}:d={seconds}:sample_rate=48000"] if tone else []
    acodec = (["-c:a", "aac"] if path.suffix != ".webm" else ["-c:a", "libopus"]) if tone else []
    ffmpeg("-f", "lavfi", "-i", f"color=c={colour}:s={size}:r={fps}:d={seconds}", *audio, "-c:v", codec,
           "-pix_fmt", "yuv420p", *acodec, "-shortest", str(path))
    return path


def colour_run(path: Path, colours: list[str], size: str = "160x120", fps: int = 30) -> Path:
    """One second of each colour in turn: which colour shows tells which source second plays."""
    parts = ";".join(f"color=c={c}:s={size}:r={fps}:d=1[c{i}]" for i, c in enumerate(colours))
    joined = "".join(f"[c{i}]" for i in range(len(colours)))
    ffmpeg("-filter_complex", f"{parts};{joined}concat=n={len(colours)}:v=1:a=0[v]", "-map", "[v]",
           "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "5", str(path))
    return path


def pattern_clip(path: Path, seconds: float = 3, size: str = "320x240", fps: int = 25, codec: str = "libx264",
                 extra: tuple[str, ...] = ()) -> Path:
    ffmpeg("-f", "lavfi", "-i", f"testsrc2=s={size}:r={fps}:d={seconds}", "-f", "lavfi", "-i",
           f"sine=f=330:d={seconds}", "-c:v", codec, *extra, "-shortest", str(path))
    return path


def tone(path: Path, frequency: int = 440, seconds: float = 3, volume: float = 1.0) -> Path:
    ffmpeg("-f", "lavfi", "-i", f"sine=f={frequency}:d={seconds}:sample_rate=48000", "-af", f"volume={volume}",
           *(["-c:a", "libmp3lame"] if path.suffix == ".mp3" else []), str(path))
    return path


def picture(path: Path, colour: str = "yellow", size: str = "64x32") -> Path:
    ffmpeg("-f", "lavfi", "-i", f"color=c={colour}:s={size}:d=0.04", "-frames:v", "1", str(path))
    return path


def animated_gif(path: Path) -> Path:
    ffmpeg("-f", "lavfi", "-i", "color=c=red:s=32x32:r=10:d=0.5", "-f", "lavfi", "-i", "color=c=blue:s=32x32:r=10:d=0.5",
           "-filter_complex", "[0][1]concat=n=2:v=1:a=0[v]", "-map", "[v]", "-loop", "0", str(path))
    return path


def cut_short(path: Path, seconds: float = 30, cut_at: float = 8, size: str = "320x240") -> Path:
    """A faststart MP4 (its index first) of ``seconds`` whose data breaks off after ``cut_at``
    seconds, as a copy that stopped does: its header still promises the whole length."""
    whole = path.with_name(f".whole-{path.name}")
    ffmpeg("-f", "lavfi", "-i", f"testsrc2=s={size}:r=25:d={seconds}", "-f", "lavfi", "-i", f"sine=f=330:d={seconds}",
           "-c:v", "libx264", "-g", "50", "-c:a", "aac", "-movflags", "+faststart", "-shortest", str(whole))
    run = subprocess.run([FFPROBE, "-v", "error", "-print_format", "json", "-show_entries", "packet=pts_time,pos,size",
                          str(whole)], capture_output=True, text=True, timeout=60, check=True)
    end = max(int(p["pos"]) + int(p["size"]) for p in json.loads(run.stdout)["packets"] if float(p["pts_time"]) < cut_at)
    path.write_bytes(whole.read_bytes()[:end])
    whole.unlink()
    return path


def damaged(path: Path, source: Path) -> Path:
    """The source's first bytes, then garbage: its header still promises a whole file."""
    data = source.read_bytes()
    path.write_bytes(data[:2048] + bytes((i * 37) % 256 for i in range(len(data) - 2048)))
    return path


def probe(path: Path) -> dict:
    run = subprocess.run([FFPROBE, "-v", "error", "-print_format", "json", "-show_format", "-show_streams", str(path)],
                         capture_output=True, text=True, timeout=60, check=True)
    return json.loads(run.stdout)


def pixel(path: Path, seconds: float, x: int, y: int) -> tuple[int, int, int]:
    """The colour at (x, y) of the frame shown at ``seconds``."""
    run = subprocess.run([FFMPEG, "-v", "error", "-ss", f"{seconds:.3f}", "-i", str(path), "-frames:v", "1",
                          "-vf", f"format=rgb24,crop=1:1:{x}:{y}", "-f", "rawvideo", "-"], capture_output=True, timeout=60)
    data = run.stdout
    return (data[0], data[1], data[2]) if len(data) >= 3 else (-1, -1, -1)


def frame(path: Path, seconds: float) -> tuple[int, int, bytes]:
    """The whole frame at ``seconds`` as RGB bytes, with its width and height."""
    info = next(s for s in probe(path)["streams"] if s["codec_type"] == "video")
    run = subprocess.run([FFMPEG, "-v", "error", "-ss", f"{seconds:.3f}", "-i", str(path), "-frames:v", "1",
                          "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], capture_output=True, timeout=60)
    return info["width"], info["height"], run.stdout


def level(path: Path, start: float, length: float) -> float:
    """The RMS level (0 to 1) of the left channel from ``start`` for ``length`` seconds."""
    run = subprocess.run([FFMPEG, "-v", "error", "-ss", f"{start:.3f}", "-t", f"{length:.3f}", "-i", str(path),
                          "-vn", "-af", "pan=mono|c0=c0", "-f", "s16le", "-ar", "48000", "-"], capture_output=True, timeout=60)
    samples = array("h")
    samples.frombytes(run.stdout[: len(run.stdout) // 2 * 2])
    if not samples:
        return 0.0
    return math.sqrt(sum(s * s for s in samples) / len(samples)) / 32768


def near(colour: tuple[int, int, int], wanted: tuple[int, int, int], tolerance: int = 40) -> bool:
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))
