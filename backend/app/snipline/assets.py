"""The project's media: files linked by their path (never copied) and the editor's own uploads,
with what probing them found. A source counts as missing when its file is gone and as changed
when the file at the path is no longer the same media (its identity: size and the hash of its
first and last 64 KiB)."""

from __future__ import annotations

import hashlib
import json
import os
import re
import sqlite3
import uuid
from dataclasses import dataclass
from pathlib import Path

from library.records import now_iso
from media.probe import MediaInfo, Prober, ProbeError
from server.routing import ApiError, coded_error, optional_id, storage_failed
from snipline import paths
from snipline.store import EditorFolder

IDENTITY_BYTES = 64 * 1024
SEGMENT_SECONDS = 4.0
MAX_LINKS = 200


def identity(path: Path) -> str:
    size = path.stat().st_size
    digest = hashlib.sha256(str(size).encode())
    with open(path, "rb") as f:
        digest.update(f.read(IDENTITY_BYTES))
        if size > IDENTITY_BYTES:
            f.seek(max(IDENTITY_BYTES, size - IDENTITY_BYTES))
            digest.update(f.read(IDENTITY_BYTES))
    return digest.hexdigest()[:32]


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

    @classmethod
    def from_row(cls, row) -> "Asset":
        return cls(row["id"], row["project_id"], row["asset_uid"], row["origin_type"], row["origin_ref"], row["name"],
                   row["kind"], row["file_path"], row["file_size"], row["file_mtime"], row["storage_mode"],
                   MediaInfo.from_dict(json.loads(row["info_json"])), row["created_at"], row["updated_at"])

    def source_status(self) -> str:
        try:
            info = os.stat(self.file_path)
        except OSError:
            return "missing"
        if info.st_size == self.file_size and abs(info.st_mtime - self.file_mtime) < 1e-6:
            return "available"
        try:
            return "available" if identity(Path(self.file_path)) == self.uid else "changed"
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

    def all_ids(self) -> set[int]:
        with self.store.read() as conn:
            return {r[0] for r in conn.execute("SELECT id FROM snipline_assets")}

    def by_path(self, path: str) -> Asset | None:
        with self.store.read() as conn:
            row = conn.execute("SELECT * FROM snipline_assets WHERE file_path = ? ORDER BY id DESC LIMIT 1", (path,)).fetchone()
        return Asset.from_row(row) if row else None

    def info_for(self, path: Path) -> MediaInfo:
        """What a file holds: the stored probe of an unchanged linked file, else a fresh probe."""
        known = self.by_path(str(path))
        if known is not None and known.source_status() == "available":
            return known.info
        info = self.prober.probe(path)
        self.prober.decodes(path, info)
        return info

    # -- changing ---------------------------------------------------------------------------
    def _probe(self, path: Path) -> MediaInfo:
        try:
            info = self.prober.probe(path)
        except ProbeError as error:
            raise ApiError(422, str(error)) from None
        try:
            self.prober.decodes(path, info)
        except ProbeError as error:
            raise ApiError(422, str(error)) from None
        return info

    def _insert(self, conn, project_id, path: Path, info: MediaInfo, origin: str, storage_mode: str) -> int:
        st = path.stat()
        stamp = now_iso()
        cursor = conn.execute(
            "INSERT INTO snipline_assets (project_id, asset_uid, origin_type, origin_ref, name, kind, file_path, file_size,"
            " file_mtime, storage_mode, info_json, created_at, updated_at) VALUES (?, ?, ?, NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            (project_id, identity(path), origin, path.name, info.kind, str(path), st.st_size, st.st_mtime, storage_mode,
             json.dumps(info.to_dict()), stamp, stamp))
        return cursor.lastrowid

    def link(self, paths_list, project_id) -> tuple[list[Asset], list[dict]]:
        if not isinstance(paths_list, list) or not paths_list:
            raise ApiError(400, "'paths' must be a non-empty list of file paths")
        if len(paths_list) > MAX_LINKS:
            raise ApiError(400, f"At most {MAX_LINKS} files can be linked at once")
        pid = optional_id(project_id, "project_id")
        linked, failed = [], []
        for raw in dict.fromkeys(p.strip() if isinstance(p, str) else p for p in paths_list):
            try:
                path = paths.media_file(raw)
                info = self._probe(path)
            except ApiError as error:
                failed.append({"path": raw if isinstance(raw, str) else "", "error": error.detail, "status": error.status})
                continue
            with self.store.transaction() as conn:
                row = conn.execute("SELECT * FROM snipline_assets WHERE file_path = ? AND project_id IS ?",
                                   (str(path), pid)).fetchone()
                if row is not None and Asset.from_row(row).uid == identity(path):
                    st = path.stat()
                    conn.execute("UPDATE snipline_assets SET info_json = ?, kind = ?, file_size = ?, file_mtime = ?,"
                                 " updated_at = ? WHERE id = ?",
                                 (json.dumps(info.to_dict()), info.kind, st.st_size, st.st_mtime, now_iso(), row["id"]))
                    asset_id = row["id"]
                else:
                    asset_id = self._insert(conn, pid, path, info, "local_file", "linked")
            linked.append(self.get(asset_id))
        if not linked and failed:
            first = failed[0]
            raise ApiError(first["status"], first["error"])
        return linked, failed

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
                         " updated_at = ? WHERE id = ?",
                         (str(path), path.name, st.st_size, st.st_mtime, json.dumps(info.to_dict()), now_iso(), asset_id))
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
        name = re.sub(r"[^\w.\- ]+", "_", os.path.basename((part.filename or "upload").replace("\\", "/")))[:120].strip(" .")
        name = name or "upload"
        if paths.extension(name) not in paths.ACCEPTED_EXTENSIONS:
            raise ApiError(415, f"Not a media file the editor takes: {name}")
        if part.size == 0:
            raise ApiError(422, "The uploaded file is empty")
        with self.folder.writing():   # where the folder is now: a move holds the upload until it ends
            target = self.folder.sub("generated") / f"{uuid.uuid4().hex[:12]}-{name}"
            try:
                part.save(target)
            except OSError as error:
                raise storage_failed("The upload", error) from None
            try:
                target = self.prober.finished_copy(target)
                info = self._probe(target)
                if info.duration_sec is None and client_duration and info.kind in ("audio", "video"):
                    info.duration_sec = round(client_duration, 3)
                try:
                    with self.store.transaction() as conn:
                        asset_id = self._insert(conn, pid, target, info, "generated", "managed")
                except sqlite3.OperationalError as error:   # a full disk
                    raise storage_failed("The upload", error) from None
            except BaseException:
                target.unlink(missing_ok=True)
                raise
        return self.get(asset_id)

    def restore(self, entry: dict, project_id) -> int | None:
        """An asset of a project file: the file at its path when it is still the same media, else
        an offline asset that keeps the stored identity and probe (relinking brings it back)."""
        path_text, uid, kind = entry.get("file_path"), entry.get("asset_uid"), entry.get("kind")
        if not isinstance(path_text, str) or not path_text.strip() or not isinstance(uid, str) or kind not in (
                "video", "audio", "image", "font"):
            return None
        path = Path(path_text)
        pid = optional_id(project_id, "project_id")
        try:
            present = path.is_absolute() and path.is_file() and identity(path) == uid
        except OSError:
            present = False
        if present:
            try:
                return self.link([str(path)], pid)[0][0].id
            except ApiError:
                pass
        try:
            info = MediaInfo.from_dict(entry.get("info") if isinstance(entry.get("info"), dict) else {})
        except TypeError:
            info = MediaInfo(kind, None, None, None, None, None, None, False, False, False, "application/octet-stream", "")
        stamp = now_iso()
        with self.store.transaction() as conn:
            cursor = conn.execute(
                "INSERT INTO snipline_assets (project_id, asset_uid, origin_type, origin_ref, name, kind, file_path,"
                " file_size, file_mtime, storage_mode, info_json, created_at, updated_at)"
                " VALUES (?, ?, 'local_file', NULL, ?, ?, ?, ?, 0, 'linked', ?, ?, ?)",
                (pid, uid, str(entry.get("name") or path.name)[:200], kind, str(path),
                 int(entry.get("file_size") or 0), json.dumps(info.to_dict()), stamp, stamp))
            return cursor.lastrowid
