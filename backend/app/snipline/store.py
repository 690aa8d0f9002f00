"""The editor's tables in the library database, its settings and its storage folder."""

from __future__ import annotations

import json
import os
from pathlib import Path

from server.owned_files import private_folder
from snipline.folder_gate import FolderGate

SCHEMA = """
CREATE TABLE IF NOT EXISTS snipline_assets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER,
    asset_uid TEXT NOT NULL,
    origin_type TEXT NOT NULL,
    origin_ref TEXT,
    name TEXT NOT NULL,
    kind TEXT NOT NULL,
    file_path TEXT NOT NULL,
    file_size INTEGER NOT NULL,
    file_mtime REAL NOT NULL,
    storage_mode TEXT NOT NULL,
    info_json TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS snipline_assets_project ON snipline_assets(project_id);
CREATE INDEX IF NOT EXISTS snipline_assets_path ON snipline_assets(file_path);
CREATE TABLE IF NOT EXISTS snipline_exports (
    id TEXT PRIMARY KEY,
    project_id INTEGER,
    status TEXT NOT NULL,
    stage TEXT NOT NULL,
    progress REAL NOT NULL DEFAULT 0,
    output_path TEXT NOT NULL,
    error TEXT,
    encoder TEXT,
    processed_frames INTEGER,
    total_frames INTEGER,
    elapsed_seconds REAL,
    estimated_remaining_seconds REAL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS snipline_exports_project ON snipline_exports(project_id, created_at);
CREATE TABLE IF NOT EXISTS snipline_settings (
    key TEXT PRIMARY KEY,
    value_json TEXT NOT NULL
);
"""

PROXY_RESOLUTIONS = (540, 720, 1080, 1440)
DEFAULT_PROXY_RESOLUTION = 720


def setting(conn, key: str, default):
    row = conn.execute("SELECT value_json FROM snipline_settings WHERE key = ?", (key,)).fetchone()
    return json.loads(row["value_json"]) if row else default


def set_setting(conn, key: str, value) -> None:
    conn.execute("INSERT INTO snipline_settings (key, value_json) VALUES (?, ?) "
                 "ON CONFLICT(key) DO UPDATE SET value_json = excluded.value_json", (key, json.dumps(value)))


class EditorFolder:
    """The editor's own files: uploads, preview proxies, waveforms, fonts written out of
    collections, the work folders of exports. ``snipline_assets_dir`` of the configuration moves
    it; every write happens inside ``writing()`` (paths taken there), which a move holds off."""

    def __init__(self, context) -> None:
        self.context = context
        self.gate = FolderGate()
        self.writing = self.gate.writing
        self.kept = self.gate.kept

    @property
    def default_path(self) -> Path:
        return Path(self.context.data_dir) / "snipline"

    @property
    def path(self) -> Path:
        named = self.context.config.get("snipline_assets_dir", default="")
        return Path(named) if isinstance(named, str) and named.strip() and Path(named).is_absolute() else self.default_path

    def sub(self, name: str) -> Path:
        folder = private_folder(self.path) / name
        folder.mkdir(parents=True, exist_ok=True)
        return folder

    def cache_file(self, sub: str, *names: str) -> Path:
        """``<editor>/<sub>/<names…>`` for a cache file, each name one plain path segment (no
        separator, no ``..``); ValueError otherwise, so the path never leaves ``sub``."""
        root = self.path / sub
        for name in names:
            if not name or name in (".", "..") or "/" in name or "\x00" in name:
                raise ValueError(f"not a file name of the cache: {name!r}")
        path = root.joinpath(*names)
        if os.path.commonpath([root, os.path.normpath(path)]) != str(root) or path == root:
            raise ValueError(f"{path} lies outside {root}")
        return path

    def holds(self, path: Path) -> bool:
        """Whether ``path`` lies inside the editor's folder (symbolic links resolved)."""
        try:
            Path(path).resolve().relative_to(self.path.resolve())
        except (ValueError, OSError):
            return False
        return True
