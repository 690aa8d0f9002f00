"""Preview proxies for sources the web view cannot play: short VP8 segments made on request (the
shown segment first, look-ahead and warm-up segments after it), a whole-file Opus copy of the
sound, and the proxy cache they live in."""

from __future__ import annotations

import heapq
import itertools
import math
import os
import shutil
import threading
import time
from dataclasses import dataclass, field
from pathlib import Path

from media.probe import source_args
from media.processes import MediaStopped, MediaTimeout
from server.atomic_files import AtomicFile, write_atomic
from server.keyed_locks import KeyedLocks
from server.routing import ApiError
from snipline.assets import SEGMENT_SECONDS, Asset
from snipline.store import DEFAULT_PROXY_RESOLUTION, PROXY_RESOLUTIONS, setting

WORKERS = 2
INTERACTIVE_WAIT_SECONDS = 2.5
SEGMENT_SECONDS_BASE = 30.0
SEGMENT_SECONDS_PER_SOURCE_SECOND = 10.0
AUDIO_SECONDS_BASE = 30.0
AUDIO_SECONDS_PER_SOURCE_SECOND = 0.5
PRIORITY = {"interactive": 0, "prefetch": 1}


@dataclass(order=True)
class _Job:
    rank: int
    seq: int
    key: tuple = field(compare=False)
    asset: Asset = field(compare=False)
    version: str = field(compare=False)
    index: int = field(compare=False)


class Previews:
    def __init__(self, folder, media, store) -> None:
        self.folder = folder
        self.media = media
        self.store = store
        self._cond = threading.Condition()
        self._queue: list[_Job] = []
        self._state: dict[tuple, str] = {}
        self._seq = itertools.count()
        self._audio_locks = KeyedLocks()
        self._stopping = False
        for n in range(WORKERS):
            threading.Thread(target=self._work, name=f"preview-{n}", daemon=True).start()

    def stop(self) -> None:
        with self._cond:
            self._stopping = True
            self._queue.clear()
            self._cond.notify_all()

    def resolution(self) -> int:
        with self.store.read() as conn:
            value = setting(conn, "proxy_resolution", DEFAULT_PROXY_RESOLUTION)
        return value if value in PROXY_RESOLUTIONS else DEFAULT_PROXY_RESOLUTION

    # -- segments ---------------------------------------------------------------------------
    def _segment_path(self, asset: Asset, version: str, index: int) -> Path:
        return self.folder.cache_file("proxies", asset.uid, version, f"{index}.webm")

    def segment_file(self, asset: Asset, version: str, index: int) -> Path:
        if version != asset.proxy_version(self.resolution()):
            raise ApiError(404, "Preview segment not found")
        path = self._segment_path(asset, version, index)
        if not path.is_file():
            raise ApiError(404, "Preview segment not found")
        return path

    def _status(self, key: tuple, path: Path) -> tuple[str, str]:
        if path.is_file():
            return "ready", ""
        failed = path.with_suffix(".failed")
        if failed.is_file():
            return "failed", failed.read_text(encoding="utf-8", errors="replace") or "分段预览生成失败"
        with self._cond:
            return self._state.get(key, "idle"), ""

    def _schedule(self, asset: Asset, version: str, index: int, rank: int) -> None:
        key = (asset.uid, version, index)
        with self._cond:
            if self._stopping:
                return
            state = self._state.get(key)
            if state == "running":
                return
            if state == "queued":
                for job in self._queue:
                    if job.key == key and job.rank > rank:
                        job.rank = rank
                        heapq.heapify(self._queue)
                return
            self._state[key] = "queued"
            heapq.heappush(self._queue, _Job(rank, next(self._seq), key, asset, version, index))
            self._cond.notify()

    def request(self, asset: Asset, time_sec: float, look_ahead: float, priority: str, retry: bool) -> dict:
        if asset.kind != "video":
            raise ApiError(400, "Preview segments are made for videos only")
        version = asset.proxy_version(self.resolution())
        duration = asset.info.duration_sec or SEGMENT_SECONDS
        count = max(1, math.ceil(duration / SEGMENT_SECONDS - 1e-9))
        index = min(count - 1, int(min(max(0.0, time_sec), duration) // SEGMENT_SECONDS))
        look_ahead = min(max(0.0, look_ahead), duration)   # never more segments than the source has
        path = self._segment_path(asset, version, index)
        if retry:
            with self.folder.writing():
                self._segment_path(asset, version, index).with_suffix(".failed").unlink(missing_ok=True)
        rank = PRIORITY.get(priority, 1)
        key = (asset.uid, version, index)
        status, error = self._status(key, path)
        if status not in ("ready", "failed"):
            self._schedule(asset, version, index, rank)
            if rank == 0:
                deadline = time.monotonic() + INTERACTIVE_WAIT_SECONDS
                with self._cond:
                    while self._state.get(key) in ("queued", "running") and time.monotonic() < deadline:
                        self._cond.wait(max(0.01, deadline - time.monotonic()))
                status, error = self._status(key, path)
        if rank == 0:
            for ahead in range(1, math.ceil(look_ahead / SEGMENT_SECONDS) + 1):
                if index + ahead < count and not self._segment_path(asset, version, index + ahead).is_file():
                    self._schedule(asset, version, index + ahead, 1)
        start = index * SEGMENT_SECONDS
        return {"status": status, "requested_segment": index, "segment_start_sec": start,
                "segment_end_sec": min(duration, start + SEGMENT_SECONDS), "segment_count": count,
                "segment_url": f"/api/snipline/assets/{asset.id}/preview/segments/{version}/{index}" if status == "ready" else None,
                "error": error, "priority": priority, "preview_proxy_version": version}

    def _work(self) -> None:
        while True:
            with self._cond:
                while not self._queue and not self._stopping:
                    self._cond.wait()
                if self._stopping:
                    return
                job = heapq.heappop(self._queue)
                self._state[job.key] = "running"
            try:
                with self.folder.writing():   # where the folder is now: a move holds segments until it ends
                    self._make_segment(job)
            except Exception as error:  # a failed segment is reported, the worker goes on
                try:
                    with self.folder.writing():
                        failed = self._segment_path(job.asset, job.version, job.index).with_suffix(".failed")
                        failed.parent.mkdir(parents=True, exist_ok=True)
                        write_atomic(failed, f"分段预览生成失败：{error}".encode("utf-8"))
                except OSError:
                    pass
            finally:
                with self._cond:
                    self._state.pop(job.key, None)
                    self._cond.notify_all()

    def _make_segment(self, job: _Job) -> None:
        asset, path = job.asset, self._segment_path(job.asset, job.version, job.index)
        if path.is_file():
            return
        path.parent.mkdir(parents=True, exist_ok=True)
        res = self.resolution()
        start = job.index * SEGMENT_SECONDS
        length = min(SEGMENT_SECONDS, max(0.1, (asset.info.duration_sec or SEGMENT_SECONDS) - start))
        scale = f"scale='if(gte(iw,ih),min({res},iw),-2)':'if(gte(iw,ih),-2,min({res},ih))':flags=fast_bilinear"
        argv = [self.media.tools.capable().ffmpeg, "-hide_banner", "-nostdin", "-v", "error", "-y", "-threads", "4"]
        if asset.info.alpha_decoder:
            argv += ["-c:v", asset.info.alpha_decoder]
        argv += ["-ss", f"{start:.3f}", "-t", f"{length:.3f}", *source_args(asset.file_path), "-map", "0:v:0", "-an",
                 "-vf", scale + (",format=yuva420p" if asset.info.has_alpha else ",format=yuv420p"),
                 "-c:v", "libvpx", "-deadline", "realtime", "-cpu-used", "16", "-b:v", "2M", "-auto-alt-ref", "0",
                 "-threads", "8", "-slices", "4", "-f", "webm"]
        with AtomicFile(path) as out:
            try:
                run = self.media.processes.run([*argv, "file:" + str(out.path)],
                                               timeout=SEGMENT_SECONDS_BASE + SEGMENT_SECONDS_PER_SOURCE_SECOND * length)
                ok = run.returncode == 0 and out.path.stat().st_size > 0
                message = run.stderr_tail(2) if not ok else ""
            except MediaTimeout as error:
                ok, message = False, str(error)
            except MediaStopped:
                out.discard()
                return
            if not ok:
                out.discard()
                write_atomic(path.with_suffix(".failed"), f"分段预览生成失败：{message or 'FFmpeg failed'}".encode("utf-8"))

    # -- sound --------------------------------------------------------------------------------
    def audio_file(self, asset: Asset) -> tuple[Path, str]:
        """The file the preview plays an asset's sound from: the source itself when the web view
        plays its sound, else an Opus copy made once."""
        if not asset.info.has_audio:
            raise ApiError(404, "The asset has no sound")
        if asset.info.browser_playable:
            return Path(asset.file_path), asset.info.mime_type
        with self.folder.writing(), self._audio_locks.of(asset.uid):
            self.folder.sub("proxies")
            path = self.folder.cache_file("proxies", asset.uid, "audio-v1.webm")
            if path.is_file():
                return path, "audio/webm"
            path.parent.mkdir(parents=True, exist_ok=True)
            limit = AUDIO_SECONDS_BASE + AUDIO_SECONDS_PER_SOURCE_SECOND * (asset.info.duration_sec or 600)
            with AtomicFile(path) as out:   # a failure below removes it
                argv = [self.media.tools.get().ffmpeg, "-hide_banner", "-nostdin", "-v", "error", "-y",
                        *source_args(asset.file_path), "-map", "0:a:0", "-vn", "-c:a", "libopus", "-b:a", "128k",
                        "-f", "webm", "file:" + str(out.path)]
                self.media.processes.run_answered(argv, timeout=limit, task=f"Preparing the sound of {asset.name}",
                                                  failed=f"The sound of {asset.name} cannot be prepared")
            return path, "audio/webm"

    # -- the cache ----------------------------------------------------------------------------
    def _files(self) -> list[tuple[Path, int, str, str]]:
        """(file, size, asset identity, version) of every proxy file."""
        root = self.folder.path / "proxies"
        out = []
        if not root.is_dir():
            return out
        for dirpath, _, names in os.walk(root):
            rel = Path(dirpath).relative_to(root).parts
            for name in names:
                path = Path(dirpath) / name
                try:
                    size = path.stat().st_size
                except OSError:
                    continue
                uid = rel[0] if rel else ""
                version = rel[1] if len(rel) > 1 else ("audio-v1" if name.startswith("audio-v1") else "")
                out.append((path, size, uid, version))
        return out

    def state(self, assets: list[Asset]) -> dict:
        res = self.resolution()
        current = {a.uid: a.proxy_version(res) for a in assets}
        files = self._files()
        orphans = [(p, s) for p, s, uid, version in files if uid not in current or version not in (current[uid], "audio-v1")]
        return {"proxy_bytes": sum(s for _, s, _, _ in files), "proxy_files": len(files),
                "orphan_bytes": sum(s for _, s in orphans), "orphan_files": len(orphans),
                "proxy_required_assets": sum(1 for a in assets if not a.info.browser_playable and a.kind in ("video", "audio")),
                "resolution": res, "path": str(self.folder.path / "proxies")}

    def remove(self, keep) -> tuple[int, int]:
        """Removes the proxy files ``keep`` does not accept; answers (files, bytes) removed."""
        with self.folder.writing():
            return self._remove(keep)

    def _remove(self, keep) -> tuple[int, int]:
        files, size = 0, 0
        for path, bytes_, uid, version in self._files():
            if keep(uid, version):
                continue
            try:
                path.unlink()
                files, size = files + 1, size + bytes_
            except OSError:
                continue
        root = self.folder.path / "proxies"
        if root.is_dir():
            for dirpath, dirs, names in sorted(os.walk(root), key=lambda e: -len(e[0])):
                if Path(dirpath) != root and not os.listdir(dirpath):
                    shutil.rmtree(dirpath, ignore_errors=True)
        return files, size

    def remove_orphans(self, assets: list[Asset]) -> tuple[int, int]:
        res = self.resolution()
        current = {a.uid: a.proxy_version(res) for a in assets}
        return self.remove(lambda uid, version: uid in current and version in (current[uid], "audio-v1"))

    def remove_all(self) -> tuple[int, int]:
        with self._cond:
            for job in self._queue:
                self._state.pop(job.key, None)
            self._queue.clear()
        return self.remove(lambda uid, version: False)
