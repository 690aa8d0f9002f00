"""Moving the editor's folder (uploads, proxies, waveforms, fonts) to another place the user names.

The move holds every write to the folder until it ends (``FolderGate``), copies the editor's own
files (regular files of its subfolders: a user's other files, links and folders stay where they
are), checks the copy, then points the assets and the configuration at the new place in one
step that is undone when either part fails, and only then removes the old copies. The new folder
is the user's alone (0700, files 0600) from the start. A journal in the data folder (written
before the copy begins) and a mark in the destination make a move cut short by a killed backend
safe: the next start finishes it when the configuration names the new place already, else undoes
it and removes the partial copy; a move to a destination holding such a copy replaces it."""

from __future__ import annotations

import json
import logging
import os
import shutil
import stat
import threading
import uuid
from pathlib import Path

from server.atomic_files import AtomicFile, is_temporary, write_atomic
from server.owned_files import private_folder
from server.routing import ApiError

log = logging.getLogger("vantora.snipline.storage")

CARRIED = ("generated", "proxies", "waveforms", "fonts")   # the work folder belongs to export jobs
JOURNAL_NAME = "snipline-move.json"
MARK_NAME = ".snipline-move"
COPY_CHUNK = 1 << 20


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


def own_files(root: Path) -> list[tuple[Path, os.stat_result]]:
    """The editor's files below ``root`` (relative paths): regular files of its subfolders."""
    out = []
    for sub in _subfolders(root, CARRIED):
        for dirpath, _, names in os.walk(sub):   # links to folders are not followed
            for name in names:
                path = Path(dirpath) / name
                try:
                    info = os.lstat(path)
                except OSError:
                    continue
                if stat.S_ISREG(info.st_mode):
                    out.append((path.relative_to(root), info))
    return out


def _subfolders(root: Path, names) -> list[Path]:
    return [root / name for name in names if (root / name).is_dir() and not (root / name).is_symlink()]


def remove_own(root: Path, files: list[Path] | None = None, *, with_root: bool = True) -> list[Path]:
    """Removes the editor's files below ``root`` (``files``, else all of them), the work folders
    of exports, then the editor's folders left empty (``root`` too unless ``with_root`` is
    False); answers what could not go."""
    stuck = []
    for rel in files if files is not None else [rel for rel, _ in own_files(root)]:
        try:
            (root / rel).unlink()
        except FileNotFoundError:
            pass
        except OSError:
            stuck.append(root / rel)
    remove_work_folders(root)
    for sub in _subfolders(root, (*CARRIED, "work")):
        for dirpath, _, _ in sorted(os.walk(sub), key=lambda e: -len(e[0])):
            try:
                os.rmdir(dirpath)   # only when empty
            except OSError:
                pass
    (root / MARK_NAME).unlink(missing_ok=True)
    if with_root:
        try:
            os.rmdir(root)
        except OSError:
            pass
    return stuck


def remove_work_folders(root: Path) -> None:
    """Removes the work folders of exports below ``root`` (none runs while this is called)."""
    for work in _subfolders(root, ("work",)):
        for entry in os.scandir(work):
            if entry.name.startswith("export-") and entry.is_dir(follow_symlinks=False):
                shutil.rmtree(entry.path, ignore_errors=True)


def _repoint(conn, old: Path, new: Path) -> int:
    """Assets whose file lies in the editor's subfolders under ``old`` now name it under ``new``."""
    changed = 0
    for sub in CARRIED:
        before, after = f"{old / sub}{os.sep}", f"{new / sub}{os.sep}"
        changed += conn.execute("UPDATE snipline_assets SET file_path = ? || substr(file_path, ?) "
                                "WHERE substr(file_path, 1, ?) = ?",
                                (after, len(before) + 1, len(before), before)).rowcount
    return changed


def _is_partial_copy(target: Path) -> bool:
    return (target / MARK_NAME).is_file() and not (target / MARK_NAME).is_symlink()


class StorageMoves:
    def __init__(self, context, folder) -> None:
        self.context = context
        self.folder = folder
        self._lock = threading.Lock()
        self._jobs: dict[str, dict] = {}
        self._cancel: dict[str, threading.Event] = {}
        self._journal = Path(context.data_dir) / JOURNAL_NAME
        self._finish_interrupted()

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
            inside = target.resolve().is_relative_to(source.resolve())
            occupied = target.exists() and (not target.is_dir() or (any(target.iterdir()) and not _is_partial_copy(target)))
        except OSError as error:   # a name too long, a folder that cannot be read
            raise ApiError(400, f"The destination cannot be used: {error.strerror or error}") from None
        if inside:
            raise ApiError(400, "The destination lies inside the current folder")
        if occupied:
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

    # -- the move -------------------------------------------------------------------------------
    def _move(self, job_id: str, source: Path, target: Path) -> None:
        cancel = self._cancel[job_id]
        made_target = not target.exists()
        copied: list[Path] | None = None   # set once the destination is prepared
        try:
            with self.folder.gate.moving(cancel) as alone:
                if not alone or cancel.is_set():
                    raise InterruptedError
                files = own_files(source) if source.is_dir() else []
                carried = [(rel, info) for rel, info in files if not is_temporary(rel.name)]   # not half files
                self._set(job_id, status="running", stage="copying", total_files=len(carried))
                write_atomic(self._journal, json.dumps({"source": str(source), "target": str(target),
                                                        "made_target": made_target}).encode("utf-8"))
                self._prepare(target)
                copied = []
                for n, (rel, info) in enumerate(carried, start=1):
                    if cancel.is_set():
                        raise InterruptedError
                    self._copy(source, target, rel, info)
                    copied.append(rel)
                    self._set(job_id, copied_files=n, progress=round(0.9 * n / max(1, len(carried)), 4))
                self._set(job_id, stage="verifying")
                for rel, info in carried:
                    if os.lstat(target / rel).st_size != info.st_size:
                        raise OSError(f"{rel.name} was not copied whole")
                if cancel.is_set():
                    raise InterruptedError
                self._set(job_id, stage="updating", progress=0.95)
                self._commit(source, target)
        except InterruptedError:
            self._undo(target, copied, made_target)
            self._set(job_id, status="cancelled", stage="cancelled", path=str(source), error="")
            return
        except Exception as error:  # the move fails as a whole: the old folder stays in use
            log.warning("moving the editor's folder to %s failed: %s", target, error)
            self._undo(target, copied, made_target)
            self._set(job_id, status="failed", stage="failed", path=str(source), error=f"Moving failed: {error}")
            return
        # The new folder is in use from here on (new writes go there): the old copies go.
        self._set(job_id, stage="cleaning", progress=0.98)
        stuck = remove_own(source, [rel for rel, _ in files])
        try:
            self._journal.unlink(missing_ok=True)
        except OSError as error:
            log.warning("the journal of the editor's folder move stays: %s", error)
        warning = f"Some files stayed in {source}: {', '.join(p.name for p in stuck[:5])}" if stuck else ""
        self._set(job_id, status="done", stage="done", progress=1.0, path=str(target), warning=warning)

    def _prepare(self, target: Path) -> None:
        """The destination, the user's alone and marked as a copy in progress; a partial copy of
        an earlier move that was cut short is cleared first."""
        if _is_partial_copy(target):
            remove_own(target, with_root=False)
        private_folder(target)
        write_atomic(target / MARK_NAME, b"a copy of the clip editor's folder in progress\n")

    @staticmethod
    def _copy(source: Path, target: Path, rel: Path, info: os.stat_result) -> None:
        """One file, written whole (0600, flushed to disk) with its times kept."""
        folder = target
        for part in rel.parent.parts:
            folder = folder / part
            if not folder.is_dir():
                private_folder(folder)
        fd = os.open(source / rel, os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)
        with os.fdopen(fd, "rb") as src, AtomicFile(target / rel) as out:
            shutil.copyfileobj(src, out, COPY_CHUNK)
        os.utime(target / rel, ns=(info.st_atime_ns, info.st_mtime_ns), follow_symlinks=False)

    def _commit(self, source: Path, target: Path) -> None:
        """The assets and the configuration point at the new place, or neither does."""
        with self.context.store.transaction() as conn:
            _repoint(conn, source, target)
        try:
            self.context.config.update({"snipline_assets_dir": str(target)})
        except BaseException:
            with self.context.store.transaction() as conn:
                _repoint(conn, target, source)
            raise
        (target / MARK_NAME).unlink(missing_ok=True)

    def _undo(self, target: Path, copied: list[Path] | None, made_target: bool) -> None:
        if copied is not None:   # else the destination was never touched
            remove_own(target, copied, with_root=made_target)
        self._journal.unlink(missing_ok=True)

    def _finish_interrupted(self) -> None:
        """A move whose backend was killed: finished when the configuration names the new place
        already (the assets were pointed there first), else undone with its partial copy; the
        old folder holds every file until the move is finished."""
        try:
            journal = json.loads(self._journal.read_text(encoding="utf-8"))
            source, target = Path(journal["source"]), Path(journal["target"])
        except FileNotFoundError:
            return
        except (OSError, ValueError, KeyError, TypeError):
            self._journal.unlink(missing_ok=True)
            return
        if self.folder.path == target:
            with self.context.store.transaction() as conn:
                _repoint(conn, source, target)
            (target / MARK_NAME).unlink(missing_ok=True)
            remove_own(source, [rel for rel, _ in own_files(source) if (target / rel).is_file()])
            log.info("finished the move of the editor's folder to %s", target)
        else:
            with self.context.store.transaction() as conn:
                _repoint(conn, target, source)
            made_target = journal.get("made_target") is True
            if made_target or _is_partial_copy(target):
                remove_own(target, with_root=made_target)
            log.info("undid the move of the editor's folder to %s", target)
        self._journal.unlink(missing_ok=True)
