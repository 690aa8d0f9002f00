"""Waveforms of an asset's sound: the file is read once into an envelope of 100 peaks a second
(kept beside the editor's other files), and every tile the timeline asks for is cut from it."""

from __future__ import annotations

import math
from array import array

from media.files import open_regular
from media.probe import source_args
from server.atomic_files import write_atomic
from server.keyed_locks import KeyedLocks
from snipline.timing import clamp

ENVELOPE_RATE = 100          # peaks per second
DECODE_RATE = 8000           # samples per second read for the envelope
SECONDS_BASE = 30.0
SECONDS_PER_MINUTE = 6.0     # time allowed per minute of sound


class Waveforms:
    def __init__(self, folder, media) -> None:
        self.folder = folder
        self.media = media
        self._locks = KeyedLocks()

    def envelope(self, asset) -> bytes:
        """One byte per hundredth of a second: the largest sample there, 0 to 255."""
        cached = self.folder.cache_file("waveforms", f"{asset.uid}.env")
        with self._locks.of(asset.uid):
            if cached.is_file():
                with open_regular(cached) as f:
                    return f.read()
            if not asset.info.has_audio:
                return b""
            minutes = (asset.info.duration_sec or 60) / 60
            argv = [self.media.tools.get().ffmpeg, "-hide_banner", "-nostdin", "-v", "error", *source_args(asset.file_path),
                    "-map", "0:a:0", "-ac", "1", "-ar", str(DECODE_RATE), "-f", "s16le", "-"]
            run = self.media.processes.run_answered(argv, timeout=SECONDS_BASE + SECONDS_PER_MINUTE * minutes,
                                                    task=f"Reading the sound of {asset.name}",
                                                    failed=f"The sound of {asset.name} cannot be read")
            samples = array("h")
            samples.frombytes(run.stdout[: len(run.stdout) // 2 * 2])
            step = DECODE_RATE // ENVELOPE_RATE
            peaks = bytearray()
            for i in range(0, len(samples), step):
                block = samples[i:i + step]
                peaks.append(min(255, max(max(block), -min(block)) * 255 // 32767))
            with self.folder.writing():   # where the folder is now: a move may have ended meanwhile
                write_atomic(self.folder.sub("waveforms") / cached.name, bytes(peaks))
            return bytes(peaks)

    def tile(self, asset, buckets: int, start: float | None, end: float | None) -> dict:
        env = self.envelope(asset)
        duration = asset.info.duration_sec or len(env) / ENVELOPE_RATE
        buckets = max(8, min(512, buckets))
        reach = max(duration, len(env) / ENVELOPE_RATE)   # no sound lies past this
        first = clamp(start or 0.0, 0.0, reach)
        last = min(end, reach) if end is not None and end > first else max(first + 1 / ENVELOPE_RATE, duration)
        peaks = []
        for k in range(buckets):
            a = first + (last - first) * k / buckets
            b = first + (last - first) * (k + 1) / buckets
            lo, hi = int(math.floor(a * ENVELOPE_RATE)), max(int(math.floor(a * ENVELOPE_RATE)) + 1, int(math.ceil(b * ENVELOPE_RATE)))
            part = env[lo:hi]
            peaks.append(round(max(part) / 255, 4) if part else 0.0)
        return {"peaks": peaks, "start_sec": first, "end_sec": last, "duration_sec": duration, "buckets": buckets,
                "has_audio": asset.info.has_audio}
