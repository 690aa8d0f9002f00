"""The configuration: one JSON object in a file, merged by partial updates, written atomically.

Secrets never leave the process in the clear: every secret-like field (passwords, tokens, keys,
webhook addresses) is answered as "****" and the last characters, and logged the same way; an
update that sends a masked value back keeps the stored secret. The file is strict JSON, read
and written so (no NaN or Infinity), and its numbers are range-checked per field.
"""

from __future__ import annotations

import copy
import logging
import re
import threading
from pathlib import Path
from typing import Any, Iterator

from server import strict_json
from server.atomic_files import write_atomic
from server.owned_files import keep_aside

log = logging.getLogger("vantora.config")

MASK_PREFIX = "****"
# Fields whose last key names a secret (``obs.password``, ``steam_api_key``, ``llm.api_key``,
# ``*_token``, ``client_secret``, ``webhook_url``, …) and the webhook's address.
_SECRET_KEY = re.compile(r"(^|_)(password|passwd|secret|token|api_?key|private_key|access_key|webhook_url)$", re.IGNORECASE)
_SECRET_PATHS = {("webhook", "url")}
SHORTEST_LOGGED_SECRET = 4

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
# (path, smallest, largest, whole number): numbers the backend or the interface act on.
NUMBER_FIELDS = (
    (("obs", "port"), 1, 65535, True),
    (("demo_watch_scan_depth",), 0, MAX_SCAN_DEPTH, True),
    (("match_count",), 1, 1000, True),
    (("webhook", "timeout_sec"), 1, 600, False),
)


class SecretFilter(logging.Filter):
    """Writes every stored secret that a log line holds as its mask."""

    def __init__(self, config: "ConfigStore") -> None:
        super().__init__()
        self.config = config

    def filter(self, record: logging.LogRecord) -> bool:
        secrets = self.config.secret_values()
        if secrets:
            text = record.getMessage()
            masked = text
            for secret in secrets:
                masked = masked.replace(secret, mask_secret(secret))
            if masked != text:
                record.msg, record.args = masked, None
        return True


class ConfigError(ValueError):
    """An update that the configuration cannot take (the reason is shown to the user)."""


def mask_secret(value: str) -> str:
    if not value:
        return ""
    tail = value[-4:] if len(value) >= 12 else ""
    return MASK_PREFIX + tail


def is_secret(path: tuple) -> bool:
    keys = tuple(k for k in path if isinstance(k, str))
    return bool(keys) and (keys[-2:] in _SECRET_PATHS or _SECRET_KEY.search(keys[-1]) is not None)


def secret_paths(value: Any, prefix: tuple = ()) -> Iterator[tuple]:
    """Paths (keys and list positions) of the secret-like fields below ``value``."""
    if isinstance(value, dict):
        items = value.items()
    elif isinstance(value, list):
        items = enumerate(value)
    else:
        return
    for key, inner in items:
        path = (*prefix, key)
        if isinstance(key, str) and is_secret(path):
            yield path
        else:
            yield from secret_paths(inner, path)


def _value_at(obj: Any, path: tuple) -> Any:
    for key in path:
        if isinstance(obj, dict) and isinstance(key, str) and key in obj:
            obj = obj[key]
        elif isinstance(obj, list) and isinstance(key, int) and 0 <= key < len(obj):
            obj = obj[key]
        else:
            return None
    return obj


def _set_at(obj: Any, path: tuple, value: Any) -> None:
    for key in path[:-1]:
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
            text = self.path.read_bytes().decode("utf-8")
            data = strict_json.loads(text)
            if not isinstance(data, dict):
                raise strict_json.JsonRefused("the configuration is not a JSON object")
        except FileNotFoundError:
            return copy.deepcopy(DEFAULTS)
        except (UnicodeDecodeError, strict_json.JsonRefused) as error:
            # A file that cannot be read is kept beside the new one, never silently lost.
            kept = keep_aside(self.path)
            log.warning("the configuration could not be read (%s); it was kept as %s", error, kept.name)
            return copy.deepcopy(DEFAULTS)
        return _merge(DEFAULTS, data)

    def raw(self) -> dict:
        """The whole configuration with its secrets (for the backend's own use only)."""
        with self._lock:
            return copy.deepcopy(self._data)

    def get(self, *path: str, default: Any = None) -> Any:
        with self._lock:
            value = _value_at(self._data, path)
        return copy.deepcopy(value) if value is not None else default

    def masked(self) -> dict:
        data = self.raw()
        for path in list(secret_paths(data)):
            value = _value_at(data, path)
            if isinstance(value, str):
                _set_at(data, path, mask_secret(value))
        return data

    def secret_values(self) -> list[str]:
        """The stored secrets long enough to be told apart in a log line."""
        with self._lock:
            found = [_value_at(self._data, p) for p in secret_paths(self._data)]
        return [v for v in found if isinstance(v, str) and len(v) >= SHORTEST_LOGGED_SECRET]

    def update(self, partial: dict) -> dict:
        """Merges ``partial`` (objects merge key by key, other values replace) and saves."""
        if not isinstance(partial, dict):
            raise ConfigError("The configuration update must be a JSON object")
        partial = copy.deepcopy(partial)
        _validate(partial)
        with self._lock:
            for path in list(secret_paths(partial)):
                value = _value_at(partial, path)
                if isinstance(value, str) and value.startswith(MASK_PREFIX):
                    stored = _value_at(self._data, path)
                    _set_at(partial, path, stored if isinstance(stored, str) else "")
            data = _merge(self._data, partial)
            self._write(data)
            self._data = data
        return self.masked()

    def _write(self, data: dict) -> None:
        self.path.parent.mkdir(parents=True, exist_ok=True)
        write_atomic(self.path, strict_json.dumps(data, indent=2).encode("utf-8"))


def _validate(partial: dict) -> None:
    if "demo_watch_paths" in partial:
        paths = partial["demo_watch_paths"]
        if not isinstance(paths, list) or not all(isinstance(p, str) for p in paths):
            raise ConfigError("demo_watch_paths must be a list of folder paths")
        partial["demo_watch_paths"] = list(dict.fromkeys(p.strip() for p in paths if p.strip()))
    if "expected_parse_players" in partial:
        names = partial["expected_parse_players"]
        if not isinstance(names, list) or not all(isinstance(n, str) for n in names):
            raise ConfigError("expected_parse_players must be a list of names")
    for path, smallest, largest, whole in NUMBER_FIELDS:
        value = _value_at(partial, path)
        if value is None:
            continue
        name = ".".join(path)
        if isinstance(value, bool) or not isinstance(value, (int, float)) or (whole and not isinstance(value, int)):
            raise ConfigError(f"{name} must be {'a whole number' if whole else 'a number'}")
        if not smallest <= value <= largest:
            raise ConfigError(f"{name} must be from {smallest} to {largest}")
    for path in secret_paths(partial):
        value = _value_at(partial, path)
        if value is not None and not isinstance(value, str):
            raise ConfigError(f"{'.'.join(str(k) for k in path)} must be a text")
