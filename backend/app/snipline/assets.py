"""The project's media: files linked by their path (never copied) and the editor's own uploads,
with what probing them found. A source counts as missing when its file is gone and as changed
when the file at the path is no longer the same media (its identity: size and the hash of its
first and last 64 KiB).

Only files the backend checked and probed itself are used: an asset of a project file whose
media was not there (or did not pass) stays offline, whatever the file claims, until a relink
checks it; a stored record that cannot be read is listed as unavailable."""

from __future__ import annotations

import json
import math
import os
import re
import sqlite3
import uuid
from dataclasses import dataclass
from pathlib import Path

from library.records import now_iso
from media.files import NotRegular, regular_stat
from media.probe import KINDS, MediaInfo, Prober, ProbeError
from server.file_digest import content_digest
from server.routing import ApiError, coded_error, optional_id, storage_failed
from snipline import paths
from snipline.project_files import AssetEntry
from snipline.render.geometry import MAX_LAYER_SIDE
from snipline.store import EditorFolder
from storage import documents
from storage.routes import PROJECT

IDENTITY_BYTES = 64 * 1024
SEGMENT_SECONDS = 4.0
MAX_LINKS = 200
MAX_FONT_BYTES = 64 << 20
MAX_CLIENT_DURATION = 86400.0
OFFLINE = "offline"   # the storage mode of a project file's asset the backend has not linked
UPLOADS = "generated"   # the subfolder of the editor's folder that keeps uploads
UPLOAD_NAME = re.compile(r"[0-9a-f]{12}-.+")   # an upload's file name: its own prefix, then the name sent
_IDENTITY = re.compile(r"[0-9a-f]{32}")


def identity(path: Path) -> str:
    return content_digest(path, IDENTITY_BYTES)[1]


def is_identity(value) -> bool:
    """Whether ``value`` is an identity as ``identity`` makes them (32 lowercase hex digits)."""
    return isinstance(value, str) and _IDENTITY.fullmatch(value) is not None


def refusal(error: ProbeError) -> ApiError:
    """A file the editor cannot use, as the answer that refuses it (422)."""
    if error.code:
        return coded_error(422, error.code, error.params, message=str(error))
    return ApiError(422, str(error))


def _within_limits(path: Path, info: MediaInfo) -> None:
    """Refuses pictures larger than the export renders and fonts larger than a font gets."""
    if info.kind == "font":
        try:
            size = regular_stat(path).st_size
        except OSError as error:
            raise ProbeError(f"{path.name} cannot be read: {error.strerror or error}") from None
        if size > MAX_FONT_BYTES:
            raise ProbeError(f"{path.name} is {size / (1 << 20):.0f} MB; fonts up to {MAX_FONT_BYTES >> 20} MB are taken",
                             "SNIPLINE_ASSET_FONT_TOO_LARGE",
                             {"name": path.name, "size_mb": round(size / (1 << 20), 1), "max_mb": MAX_FONT_BYTES >> 20})
    elif info.kind in ("video", "image") and max(info.width or 0, info.height or 0) > MAX_LAYER_SIDE:
        raise ProbeError(f"{path.name} is {info.width} × {info.height} pixels; pictures up to {MAX_LAYER_SIDE} pixels a side"
                         " can be exported", "SNIPLINE_ASSET_PICTURE_TOO_LARGE",
                         {"name": path.name, "width": info.width, "height": info.height, "max_side": MAX_LAYER_SIDE})


@dataclass
class Asset:
    id: int
    project_id: int | None
    uid: str
    origin_type: str
    origin_ref: str | None
    name: str
    kind: str
    file_path: str
    file_size: int
    file_mtime: float
    storage_mode: str
    info: MediaInfo
    created_at: str
    updated_at: str
    readable: bool = True   # False: the stored record is damaged; listed, never used

    @classmethod
    def from_row(cls, row) -> "Asset":
        kind = row["kind"] if row["kind"] in KINDS else "file"
        try:   # every value is checked by from_stored (NaN and infinities too)
            info, readable = MediaInfo.from_stored(json.loads(row["info_json"]), kind), True
        except (ValueError, TypeError, RecursionError):
            info, readable = MediaInfo.unknown(kind), False
        path, size, mtime = row["file_path"], row["file_size"], row["file_mtime"]
        readable = (readable and kind in KINDS and is_identity(row["asset_uid"]) and isinstance(path, str)
                    and "\x00" not in path and isinstance(size, int) and isinstance(mtime, (int, float))
                    and math.isfinite(mtime))
        text = lambda value: value if isinstance(value, str) else ""
        return cls(row["id"], row["project_id"] if isinstance(row["project_id"], int) else None, text(row["asset_uid"]),
                   text(row["origin_type"]) or "local_file", row["origin_ref"] if isinstance(row["origin_ref"], str) else None,
                   text(row["name"]) or f"asset-{row['id']}", kind, text(path).replace("\x00", ""),
                   size if readable else 0, mtime if readable else 0.0, text(row["storage_mode"]), info,
                   text(row["created_at"]), text(row["updated_at"]), readable)

    @property
    def linked(self) -> bool:
        """Whether the backend checked and probed the file itself (a link, a relink, an upload)."""
        return self.readable and self.storage_mode != OFFLINE

    def source_status(self) -> str:
        if not self.linked:
            return "missing"
        try:
            info = regular_stat(self.file_path)
        except NotRegular:
            return "changed"
        except OSError:
            return "missing"
        if info.st_size == self.file_size and abs(info.st_mtime - self.file_mtime) < 1e-6:
            return "available"
        try:
            return "available" if identity(Path(self.file_path)) == self.uid else "changed"
        except NotRegular:
            return "changed"
        except OSError:
            return "missing"

    def proxy_version(self, resolution: int) -> str:
        if self.info.browser_playable:
            return "source"
        return f"seg{resolution}-v1" if self.kind == "video" else "audio-v1"

    def record(self, resolution: int) -> dict:
        status = self.source_status()
        info = self.info
        proxied = not info.browser_playable and self.kind in ("video", "audio")
        return {
            "id": self.id, "asset_uid": self.uid, "project_id": self.project_id, "origin_type": self.origin_type,
            "origin_ref": self.origin_ref, "origin_metadata": {}, "name": self.name, "kind": self.kind,
            "asset_registered": True, "storage_mode": self.storage_mode, "source_status": status,
            "source_available": status == "available", "metadata_status": "ready", "file_path": self.file_path,
            "file_size": self.file_size, "duration_sec": info.duration_sec, "fps": info.fps, "width": info.width,
            "height": info.height, "has_alpha": info.has_alpha, "is_looping_animation": info.is_looping_animation,
            "codec_name": info.codec_name, "audio_codec_name": info.audio_codec_name, "has_audio": info.has_audio,
            "mime_type": info.mime_type, "preview_proxy_required": proxied,
            "preview_proxy_status": "on_demand" if proxied else "not_needed",
            "preview_proxy_mode": "segmented" if proxied and self.kind == "video" else "direct",
            "preview_segment_step_sec": SEGMENT_SECONDS if proxied and self.kind == "video" else None,
            "preview_proxy_version": self.proxy_version(resolution),
            "created_at": self.created_at, "updated_at": self.updated_at,
        }


def _insert_row(conn, project_id, uid: str, origin: str, name: str, path: str, size: int, mtime: float,
                storage_mode: str, info: MediaInfo) -> int:
    stamp = now_iso()
    cursor = conn.execute(
        "INSERT INTO snipline_assets (project_id, asset_uid, origin_type, origin_ref, name, kind, file_path, file_size,"
        " file_mtime, storage_mode, info_json, created_at, updated_at) VALUES (?, ?, ?, NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        (project_id, uid, origin, name, info.kind, path, size, mtime, storage_mode, json.dumps(info.to_dict()), stamp, stamp))
    return cursor.lastrowid


@dataclass
class Restored:
    """An asset of a project file, examined and ready to be stored: linked when its file is
    there and passes the checks of a link, else offline with what the file claims."""
    entry_id: int | None
    uid: str
    path: str
    name: str
    size: int
    mtime: float
    info: MediaInfo
    storage_mode: str


class Assets:
    def __init__(self, store, prober: Prober, folder: EditorFolder) -> None:
        self.store = store
        self.prober = prober
        self.folder = folder

    # -- reading ----------------------------------------------------------------------------
    def get(self, asset_id: int) -> Asset:
        with self.store.read() as conn:
            row = conn.execute("SELECT * FROM snipline_assets WHERE id = ?", (asset_id,)).fetchone()
        if row is None:
            raise ApiError(404, "Asset not found")
        return Asset.from_row(row)

    def listing(self, project_id, limit: int, offset: int) -> tuple[list[Asset], int]:
        pid = optional_id(project_id, "project_id")
        where, values = ("WHERE project_id = ?", [pid]) if pid is not None else ("", [])
        with self.store.read() as conn:
            total = conn.execute(f"SELECT COUNT(*) FROM snipline_assets {where}", values).fetchone()[0]
            rows = conn.execute(f"SELECT * FROM snipline_assets {where} ORDER BY id LIMIT ? OFFSET ?",
                                [*values, limit, offset]).fetchall()
        return [Asset.from_row(r) for r in rows], total

    def file_paths(self) -> list[str]:
        """The file of every stored asset, linked or not."""
        with self.store.read() as conn:
            return [r[0] for r in conn.execute("SELECT file_path FROM snipline_assets") if isinstance(r[0], str)]

    def all_ids(self) -> set[int]:
        """The assets the backend linked (an offline one resolves no reference)."""
        with self.store.read() as conn:
            return {r[0] for r in conn.execute("SELECT id FROM snipline_assets WHERE storage_mode != ?", (OFFLINE,))}

    def by_path(self, path: str) -> Asset | None:
        with self.store.read() as conn:
            row = conn.execute("SELECT * FROM snipline_assets WHERE file_path = ? ORDER BY id DESC LIMIT 1", (path,)).fetchone()
        return Asset.from_row(row) if row else None

    def info_for(self, path: Path) -> MediaInfo:
        """What a file holds: the stored probe of an unchanged file the backend linked, else a
        fresh examination; ProbeError when the editor cannot use it."""
        known = self.by_path(str(path))
        if known is not None and known.linked and known.source_status() == "available":
            _within_limits(path, known.info)
            return known.info
        return self._examine(path)

    def font_paths(self) -> set[str]:
        """The font files the backend linked and that are still the same."""
        with self.store.read() as conn:
            rows = conn.execute("SELECT * FROM snipline_assets WHERE kind = 'font'").fetchall()
        fonts = [Asset.from_row(r) for r in rows]
        return {a.file_path for a in fonts if a.linked and a.source_status() == "available"}

    def require_project(self, project_id: int | None) -> None:
        if project_id is None:
            return
        with self.store.read() as conn:
            found = documents.get(conn, PROJECT, project_id)
        if found is None:
            raise ApiError(404, "Project not found")

    # -- changing ---------------------------------------------------------------------------
    def _examine(self, path: Path) -> MediaInfo:
        """What a file holds, checked as every file the editor uses is: probed (playlists and
        files cut short found out), within the sizes the export renders, its start decoded."""
        info = self.prober.probe(path)
        _within_limits(path, info)
        self.prober.decodes(path, info)
        return info

    def _probe(self, path: Path) -> MediaInfo:
        try:
            return self._examine(path)
        except ProbeError as error:
            raise refusal(error) from None

    def _insert(self, conn, project_id, path: Path, info: MediaInfo, origin: str, storage_mode: str) -> int:
        st = path.stat()
        return _insert_row(conn, project_id, identity(path), origin, path.name, str(path), st.st_size, st.st_mtime,
                           storage_mode, info)

    def link(self, paths_list, project_id) -> tuple[list[Asset], list[dict]]:
        if not isinstance(paths_list, list) or not paths_list or not all(isinstance(p, str) for p in paths_list):
            raise ApiError(400, "'paths' must be a non-empty list of file paths")
        if len(paths_list) > MAX_LINKS:
            raise ApiError(400, f"At most {MAX_LINKS} files can be linked at once")
        pid = optional_id(project_id, "project_id")
        self.require_project(pid)
        linked, failed = [], []
        asked = list(dict.fromkeys(p.strip() for p in paths_list))
        for raw in asked:
            try:
                path = paths.media_file(raw)
                info = self._probe(path)
            except ApiError as error:
                failed.append({"path": raw, "error": error.detail, "status": error.status})
                continue
            with self.store.transaction() as conn:
                row = conn.execute("SELECT * FROM snipline_assets WHERE file_path = ? AND project_id IS ?",
                                   (str(path), pid)).fetchone()
                if row is not None and Asset.from_row(row).uid == identity(path):
                    st = path.stat()
                    conn.execute("UPDATE snipline_assets SET info_json = ?, kind = ?, file_size = ?, file_mtime = ?,"
                                 " storage_mode = CASE storage_mode WHEN ? THEN 'linked' ELSE storage_mode END,"
                                 " updated_at = ? WHERE id = ?",
                                 (json.dumps(info.to_dict()), info.kind, st.st_size, st.st_mtime, OFFLINE, now_iso(),
                                  row["id"]))
                    asset_id = row["id"]
                else:
                    asset_id = self._insert(conn, pid, path, info, "local_file", "linked")
            linked.append(self.get(asset_id))
        if len(asked) == 1 and failed:   # one file asked for: its refusal is the answer
            raise ApiError(failed[0]["status"], failed[0]["error"])
        return linked, failed   # several: each refused one is listed with its reason

    def relink(self, asset_id: int, raw_path) -> Asset:
        asset = self.get(asset_id)
        path = paths.media_file(raw_path)
        info = self._probe(path)
        if info.kind != asset.kind:
            raise coded_error(409, "SNIPLINE_ASSET_TYPE_MISMATCH", {"expected": asset.kind, "found": info.kind},
                              message=f"{path.name} is {info.kind}, the asset is {asset.kind}")
        if identity(path) != asset.uid:
            raise coded_error(409, "SNIPLINE_ASSET_IDENTITY_MISMATCH", {"name": asset.name},
                              message=f"{path.name} is not the same media as {asset.name}")
        st = path.stat()
        with self.store.transaction() as conn:
            conn.execute("UPDATE snipline_assets SET file_path = ?, name = ?, file_size = ?, file_mtime = ?, info_json = ?,"
                         " storage_mode = CASE storage_mode WHEN ? THEN 'linked' ELSE storage_mode END,"
                         " updated_at = ? WHERE id = ?",
                         (str(path), path.name, st.st_size, st.st_mtime, json.dumps(info.to_dict()), OFFLINE, now_iso(),
                          asset_id))
        return self.get(asset_id)

    def delete(self, asset_id: int) -> Asset:
        with self.folder.writing():   # the path as it is now: a move holds the removal until it ends
            asset = self.get(asset_id)
            with self.store.transaction() as conn:
                conn.execute("DELETE FROM snipline_assets WHERE id = ?", (asset_id,))
            if asset.storage_mode == "managed" and self.folder.holds(Path(asset.file_path)):
                Path(asset.file_path).unlink(missing_ok=True)
        return asset

    def add_upload(self, part, project_id, client_duration: float | None) -> Asset:
        """An upload (a voice-over) kept in the editor's folder under a name of its own."""
        pid = optional_id(project_id, "project_id")
        self.require_project(pid)
        name = re.sub(r"[^\w.\- ]+", "_", os.path.basename((part.filename or "upload").replace("\\", "/")))[:120].strip(" .")
        name = name or "upload"
        if paths.extension(name) not in paths.ACCEPTED_EXTENSIONS:
            raise ApiError(415, f"Not a media file the editor takes: {name}")
        if part.size == 0:
            raise ApiError(422, "The uploaded file is empty")
        with self.folder.writing():   # where the folder is now: a move holds the upload until it ends
            target = self.folder.sub(UPLOADS) / f"{uuid.uuid4().hex[:12]}-{name}"
            try:
                part.save(target)
            except OSError as error:
                raise storage_failed("The upload", error) from None
            try:
                target = self.prober.finished_copy(target)
                info = self._probe(target)
                if info.duration_sec is None and client_duration and info.kind in ("audio", "video"):
                    info.duration_sec = round(min(client_duration, MAX_CLIENT_DURATION), 3)
                try:
                    with self.store.transaction() as conn:
                        asset_id = self._insert(conn, pid, target, info, "generated", "managed")
                except sqlite3.OperationalError as error:   # a full disk
                    raise storage_failed("The upload", error) from None
            except BaseException:
                target.unlink(missing_ok=True)
                raise
        return self.get(asset_id)

    def restore(self, entry: AssetEntry) -> Restored:
        """An asset of a project file examined, nothing stored: the file at its path when it is
        still the same media and passes every check of a link, else an offline asset with what
        the file claims (a relink checks it). A claimed identity that is not one gets a new one."""
        path = Path(entry.file_path)
        try:
            if path.is_absolute() and identity(path) == entry.uid:
                path = paths.media_file(entry.file_path)
                info = self._examine(path)
                st = regular_stat(path)
                return Restored(entry.id, identity(path), str(path), path.name, st.st_size, st.st_mtime, info, "linked")
        except (ApiError, ProbeError, OSError):
            pass
        uid = entry.uid if is_identity(entry.uid) else uuid.uuid4().hex
        return Restored(entry.id, uid, entry.file_path, entry.name, entry.file_size, 0.0, entry.info, OFFLINE)

    @staticmethod
    def store_restored(conn, restored: Restored, project_id: int) -> int:
        return _insert_row(conn, project_id, restored.uid, "local_file", restored.name, restored.path, restored.size,
                           restored.mtime, restored.storage_mode, restored.info)
