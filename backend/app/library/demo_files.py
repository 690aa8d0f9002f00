"""Demo files on disk: which paths are acceptable, walking watched folders, the match platform,
a file's fingerprint."""

from __future__ import annotations

import os
import stat
from datetime import datetime, timezone
from pathlib import Path
from typing import Iterator

from server.file_digest import content_digest
from server.routing import ApiError, coded_error

DEMO_SUFFIX = ".dem"
FINGERPRINT_SPAN = 1 << 20
MAX_PATH_BYTES = 4096   # the longest path the system takes (PATH_MAX)


def _absolute(path_text: object, when_empty: ApiError) -> Path:
    if not isinstance(path_text, str) or not path_text.strip():
        raise when_empty
    if "\x00" in path_text:
        raise ApiError(400, "The path contains a NUL character")
    path = Path(os.path.abspath(os.path.expanduser(path_text.strip())))
    if len(os.fsencode(path)) >= MAX_PATH_BYTES:
        raise ApiError(400, f"The path is longer than {MAX_PATH_BYTES} bytes")
    return path


def require_file(path_text: object) -> Path:
    """An existing regular file (any kind), as an absolute path; otherwise a 400/404 answer."""
    path = _absolute(path_text, ApiError(400, "The file path is empty"))
    try:
        info = path.stat()
    except FileNotFoundError:
        raise ApiError(404, f"File not found: {path}") from None
    except OSError as error:   # a name too long, a folder that cannot be read
        raise ApiError(400, f"The file cannot be read: {path}: {error.strerror or error}") from None
    if not stat.S_ISREG(info.st_mode):
        raise ApiError(404, f"File not found: {path}")
    return path


def require_demo_file(path_text: object) -> Path:
    """An existing regular ``.dem`` file, as an absolute path; otherwise a 400/404 answer."""
    path = _absolute(path_text, coded_error(400, "RECORDING_DEMO_PATH_EMPTY"))
    if path.suffix.lower() != DEMO_SUFFIX:
        raise coded_error(400, "DEMO_INVALID_EXTENSION", {"path": str(path)})
    try:
        info = path.stat()
    except OSError:
        raise coded_error(404, "DEMO_FILE_NOT_FOUND", {"path": str(path)}) from None
    if not stat.S_ISREG(info.st_mode):
        raise coded_error(400, "DEMO_FILE_NOT_FOUND", {"path": str(path)})
    return path


def require_folder(path_text: object) -> Path:
    path = _absolute(path_text, ApiError(400, "The folder path is empty"))
    try:
        is_folder = stat.S_ISDIR(path.stat().st_mode)
    except FileNotFoundError:
        is_folder = False
    except OSError as error:   # a name too long, a folder that cannot be read
        raise ApiError(400, f"The folder cannot be read: {path}: {error.strerror or error}") from None
    if not is_folder:
        raise ApiError(400, f"Folder does not exist: {path}")
    return path


def walk_folder(root: Path, max_depth: int) -> Iterator[tuple[Path, os.stat_result]]:
    """Regular files below ``root``: depth 0 is the folder itself, each level one more layer
    of subfolders. Symbolic links to folders are not followed (no loops)."""
    stack = [(root, 0)]
    while stack:
        folder, depth = stack.pop()
        try:
            entries = sorted(os.scandir(folder), key=lambda e: e.name)
        except OSError:
            continue
        for entry in entries:
            try:
                if entry.is_dir(follow_symlinks=False):
                    if depth < max_depth:
                        stack.append((Path(entry.path), depth + 1))
                elif entry.is_file():
                    yield Path(entry.path), entry.stat()
            except OSError:
                continue


def fingerprint(path: str | os.PathLike) -> tuple[int, str]:
    """(size, fingerprint) of a demo: a digest of its size, its first and its last MiB (a changed
    demo changes those; reading them costs little even for 500 MB). Copies share it; the
    analyses and the replay files of a demo are known by it."""
    return content_digest(path, FINGERPRINT_SPAN)


def demo_files(root: Path, max_depth: int) -> Iterator[tuple[Path, os.stat_result]]:
    for path, info in walk_folder(root, max_depth):
        if path.suffix.lower() == DEMO_SUFFIX:
            yield path, info


_SOURCES = (("faceit", "Faceit"), ("esea", "ESEA"), ("blast", "Blast"), ("perfectworld", "Perfect World"),
            ("wanmei", "Perfect World"), ("5eplay", "5E"), ("match730_", "Matchmaking"), ("esl", "ESL"))


def match_source(path: Path) -> str:
    """The match platform guessed from the file and folder names ("" when unknown)."""
    text = str(path).lower().replace(" ", "").replace("-", "")
    for needle, name in _SOURCES:
        if needle in text:
            return name
    return ""


def iso_time(seconds: float) -> str:
    return datetime.fromtimestamp(seconds, timezone.utc).isoformat(timespec="seconds").replace("+00:00", "Z")
