"""Moving the editor's folder (uploads, proxies, waveforms) to another place the user names:
copy, check, point the assets and the configuration at the new place, then remove the old
copy. Cancelling while copying leaves everything where it was."""

from __future__ import annotations

import os
import shutil
import threading
import uuid
from pathlib import Path

from server.routing import ApiError


def folder_size(path: Path) -> tuple[int, int]:
    files, size = 0, 0
    for dirpath, _, names in os.walk(path):
        for name in names:
            try:
                size += os.lstat(os.path.join(dirpath, name)).st_size
                files += 1
            except OSError:
                pass
    return files, size


class StorageMoves:
    def __init__(self, context, folder) -> None:
        self.context = context
        self.folder = folder
        self._lock = threading.Lock()
        self._jobs: dict[str, dict] = {}
        self._cancel: dict[str, threading.Event] = {}

    def info(self) -> dict:
        path = self.folder.path
        _, size = folder_size(path) if path.is_dir() else (0, 0)
        return {"path": str(path), "default_path": str(self.folder.default_path), "size_bytes": size,
                "custom": path != self.folder.default_path}

    def _set(self, job_id: str, **values) -> None:
        with self._lock:
            self._jobs[job_id].update(values)

    def job(self, job_id: str) -> dict:
        with self._lock:
            if job_id not in self._jobs:
                raise ApiError(404, "Storage move not found")
            return dict(self._jobs[job_id])

    def start(self, destination) -> dict:
        if not isinstance(destination, str) or not destination.strip() or "\x00" in destination:
            raise ApiError(400, "The destination folder is empty")
        target = Path(os.path.normpath(destination.strip()))
        if not target.is_absolute():
            raise ApiError(400, f"The destination must be an absolute folder path: {destination}")
        source = self.folder.path
        if target == source:
            raise ApiError(400, "The editor's files are already there")
        try:
            target.resolve().relative_to(source.resolve())
            raise ApiError(400, "The destination lies inside the current folder")
        except ValueError:
            pass
        if target.exists() and (not target.is_dir() or any(target.iterdir())):
            raise ApiError(409, f"The destination must be a new or empty folder: {target}")
        with self._lock:
            if any(j["status"] in ("queued", "running", "cancelling") for j in self._jobs.values()):
                raise ApiError(409, "A move of the editor's folder is already running")
            job_id = uuid.uuid4().hex[:12]
            self._jobs[job_id] = {"job_id": job_id, "status": "queued", "stage": "queued", "progress": 0.0,
                                  "copied_files": 0, "total_files": 0, "path": str(source), "warning": "", "error": ""}
            self._cancel[job_id] = threading.Event()
        threading.Thread(target=self._move, args=(job_id, source, target), name="snipline-storage-move", daemon=True).start()
        return self.job(job_id)

    def cancel(self, job_id: str) -> dict:
        job = self.job(job_id)
        if job["status"] in ("queued", "running"):
            self._cancel[job_id].set()
            self._set(job_id, status="cancelling", stage="cancelling")
        return self.job(job_id)

    def _move(self, job_id: str, source: Path, target: Path) -> None:
        cancel = self._cancel[job_id]
        files = [Path(d) / n for d, _, names in os.walk(source) for n in names] if source.is_dir() else []
        self._set(job_id, status="running", stage="copying", total_files=len(files))
        made_target = not target.exists()
        try:
            target.mkdir(parents=True, exist_ok=True)
            for n, path in enumerate(files, start=1):
                if cancel.is_set():
                    raise InterruptedError
                dest = target / path.relative_to(source)
                dest.parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(path, dest)
                self._set(job_id, copied_files=n, progress=round(0.9 * n / max(1, len(files)), 4))
            self._set(job_id, stage="verifying")
            for path in files:
                if (target / path.relative_to(source)).stat().st_size != path.stat().st_size:
                    raise OSError(f"{path.name} was not copied whole")
            self._set(job_id, stage="updating", progress=0.95)
            old, new = str(source), str(target)
            with self.context.store.transaction() as conn:
                rows = conn.execute("SELECT id, file_path FROM snipline_assets WHERE storage_mode = 'managed'").fetchall()
                for row in rows:
                    if row["file_path"].startswith(old + os.sep):
                        conn.execute("UPDATE snipline_assets SET file_path = ? WHERE id = ?",
                                     (new + row["file_path"][len(old):], row["id"]))
            self.context.config.update({"snipline_assets_dir": new})
        except InterruptedError:
            if made_target:
                shutil.rmtree(target, ignore_errors=True)
            else:
                for child in list(target.iterdir()):
                    shutil.rmtree(child, ignore_errors=True) if child.is_dir() else child.unlink(missing_ok=True)
            self._set(job_id, status="cancelled", stage="cancelled", path=str(source), error="")
            return
        except Exception as error:  # the move fails as a whole: the old folder stays in use
            if made_target:
                shutil.rmtree(target, ignore_errors=True)
            self._set(job_id, status="failed", stage="failed", path=str(source), error=f"Moving failed: {error}")
            return
        self._set(job_id, stage="cleaning", progress=0.98)
        shutil.rmtree(source, ignore_errors=True)
        warning = f"Some files stayed in {source}" if source.exists() else ""
        self._set(job_id, status="done", stage="done", progress=1.0, path=str(target), warning=warning)
