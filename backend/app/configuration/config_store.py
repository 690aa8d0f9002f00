"""The configuration: one JSON object in a file, merged by partial updates, written atomically.

Secrets never leave the process in the clear: answers carry "****" and the last characters;
an update that sends a masked value back keeps the stored secret.
"""

from __future__ import annotations

import copy
import json
import os
import tempfile
import threading
from pathlib import Path
from typing import Any

MASK_PREFIX = "****"
SECRET_KEYS = (("obs", "password"), ("steam_api_key",), ("llm", "api_key"))

DEFAULTS: dict[str, Any] = {
    "locale": "auto",
    "ai_mode": False,
    "cs2_path": "",
    "ffmpeg_path": "",
    "obs": {"host": "localhost", "port": 4455, "password": "", "obs_path": ""},
    "demo_watch_paths": [],
    "demo_watch_scan_depth": 2,
    "expected_parse_players": [],
    "experimental": {"pov_enabled": False},
}

MAX_SCAN_DEPTH = 32


class ConfigError(ValueError):
    """An update that the configuration cannot take (the reason is shown to the user)."""


def mask_secret(value: str) -> str:
    if not value:
        return ""
    tail = value[-4:] if len(value) >= 12 else ""
    return MASK_PREFIX + tail


def _get(obj: dict, path: tuple[str, ...]) -> Any:
    for key in path:
        if not isinstance(obj, dict) or key not in obj:
            return None
        obj = obj[key]
    return obj


def _set(obj: dict, path: tuple[str, ...], value: Any) -> None:
    for key in path[:-1]:
        if not isinstance(obj.get(key), dict):
            obj[key] = {}
        obj = obj[key]
    obj[path[-1]] = value


def _merge(base: dict, update: dict) -> dict:
    out = dict(base)
    for key, value in update.items():
        if isinstance(value, dict) and isinstance(out.get(key), dict):
            out[key] = _merge(out[key], value)
        else:
            out[key] = copy.deepcopy(value)
    return out


class ConfigStore:
    def __init__(self, path: str | Path) -> None:
        self.path = Path(path)
        self._lock = threading.Lock()
        self._data = self._load()

    def _load(self) -> dict:
        try:
            text = self.path.read_text(encoding="utf-8")
        except FileNotFoundError:
            return copy.deepcopy(DEFAULTS)
        try:
            data = json.loads(text)
        except json.JSONDecodeError:
            # A damaged file is kept beside the new one, never silently lost.
            self.path.replace(self.path.with_name(self.path.name + ".damaged"))
            return copy.deepcopy(DEFAULTS)
        return _merge(DEFAULTS, data if isinstance(data, dict) else {})

    def raw(self) -> dict:
        """The whole configuration with its secrets (for the backend's own use only)."""
        with self._lock:
            return copy.deepcopy(self._data)

    def get(self, *path: str, default: Any = None) -> Any:
        with self._lock:
            value = _get(self._data, path)
        return copy.deepcopy(value) if value is not None else default

    def masked(self) -> dict:
        data = self.raw()
        for path in SECRET_KEYS:
            value = _get(data, path)
            if isinstance(value, str):
                _set(data, path, mask_secret(value))
        return data

    def update(self, partial: dict) -> dict:
        """Merges ``partial`` (objects merge key by key, other values replace) and saves."""
        if not isinstance(partial, dict):
            raise ConfigError("The configuration update must be a JSON object")
        partial = copy.deepcopy(partial)
        _validate(partial)
        with self._lock:
            for path in SECRET_KEYS:
                value = _get(partial, path)
                if isinstance(value, str) and value.startswith(MASK_PREFIX):
                    _set(partial, path, _get(self._data, path) or "")
            data = _merge(self._data, partial)
            self._write(data)
            self._data = data
        return self.masked()

    def _write(self, data: dict) -> None:
        self.path.parent.mkdir(parents=True, exist_ok=True)
        fd, tmp = tempfile.mkstemp(prefix=self.path.name + ".", suffix=".tmp", dir=self.path.parent)
        try:
            with os.fdopen(fd, "w", encoding="utf-8") as out:
                json.dump(data, out, ensure_ascii=False, indent=2)
                out.flush()
                os.fsync(out.fileno())
            os.chmod(tmp, 0o600)
            os.replace(tmp, self.path)
        except BaseException:
            try:
                os.unlink(tmp)
            except FileNotFoundError:
                pass
            raise


def _validate(partial: dict) -> None:
    if "demo_watch_paths" in partial:
        paths = partial["demo_watch_paths"]
        if not isinstance(paths, list) or not all(isinstance(p, str) for p in paths):
            raise ConfigError("demo_watch_paths must be a list of folder paths")
        partial["demo_watch_paths"] = list(dict.fromkeys(p.strip() for p in paths if p.strip()))
    if "demo_watch_scan_depth" in partial:
        depth = partial["demo_watch_scan_depth"]
        if isinstance(depth, bool) or not isinstance(depth, int) or not 0 <= depth <= MAX_SCAN_DEPTH:
            raise ConfigError(f"demo_watch_scan_depth must be an integer from 0 to {MAX_SCAN_DEPTH}")
    if "expected_parse_players" in partial:
        names = partial["expected_parse_players"]
        if not isinstance(names, list) or not all(isinstance(n, str) for n in names):
            raise ConfigError("expected_parse_players must be a list of names")
    for path in SECRET_KEYS:
        value = _get(partial, path)
        if value is not None and not isinstance(value, str):
            raise ConfigError(f"{'.'.join(path)} must be a text")
