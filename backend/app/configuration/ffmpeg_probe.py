"""What the configured FFmpeg is: found by running it (``-version``), remembered per path.

No GET may start a program (a foreign page can make the browser send one), so the check runs at
start and whenever an update of the configuration changes the FFmpeg path; ``GET
config/ffmpeg-check`` answers what the last check of the current path found, waiting for a check
still under way.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import threading

WAIT_S = 15.0
_BASE = {"tweenforge_available": False, "tweenforge_sharpen_available": False, "tweenforge_legacy_sharpen": False}


def ffmpeg_path(config) -> str | None:
    configured = config.get("ffmpeg_path", default="")
    if isinstance(configured, str) and configured.strip() and os.path.isfile(configured.strip()) \
            and os.access(configured.strip(), os.X_OK):
        return configured.strip()
    return shutil.which("ffmpeg")


def _run(path: str | None) -> dict:
    if path is None:
        return {"ok": False, "path": "", "version": "", "reason": "FFmpeg is not installed (apt-get install ffmpeg)", **_BASE}
    try:
        run = subprocess.run([path, "-hide_banner", "-version"], capture_output=True, text=True, timeout=10,
                             stdin=subprocess.DEVNULL)
    except (OSError, subprocess.TimeoutExpired) as error:
        return {"ok": False, "path": path, "version": "", "reason": f"FFmpeg did not run: {error}", **_BASE}
    first = (run.stdout or "").splitlines()[0] if run.stdout else ""
    version = re.search(r"ffmpeg version (\S+)", first)
    if run.returncode != 0 or not version:
        return {"ok": False, "path": path, "version": "", "reason": f"FFmpeg exited with {run.returncode}", **_BASE}
    return {"ok": True, "path": path, "version": version.group(1), "reason": "", **_BASE}


class FfmpegProbe:
    def __init__(self) -> None:
        self._lock = threading.Condition()
        self._results: dict[str | None, dict] = {}
        self._running: set[str | None] = set()

    def refresh(self, config) -> dict:
        """Runs the check of the configured FFmpeg now (start-up, configuration updates)."""
        path = ffmpeg_path(config)
        with self._lock:
            self._running.add(path)
        try:
            result = _run(path)
        finally:
            with self._lock:
                self._running.discard(path)
                self._lock.notify_all()
        with self._lock:
            self._results[path] = result
        return result

    def refresh_in_background(self, config) -> None:
        threading.Thread(target=self.refresh, args=(config,), name="ffmpeg-check", daemon=True).start()

    def current(self, config) -> dict:
        """The last check of the configured path, without running anything."""
        path = ffmpeg_path(config)
        with self._lock:
            self._lock.wait_for(lambda: path not in self._running, WAIT_S)
            found = self._results.get(path)
        if found is not None:
            return dict(found)
        return {"ok": False, "path": path or "", "version": "",
                "reason": "FFmpeg has not been checked yet; save the settings to check it", **_BASE}
