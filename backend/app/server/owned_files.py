"""Files the backend owns in the data folder: readable by the user alone, and damaged ones kept
aside instead of being lost or fatal."""

from __future__ import annotations

import os
import time
from pathlib import Path

PRIVATE_FOLDER = 0o700
PRIVATE_FILE = 0o600


def private_folder(path: str | os.PathLike) -> Path:
    """Creates the folder (and its parents) and makes it the user's alone."""
    folder = Path(path)
    folder.mkdir(parents=True, exist_ok=True, mode=PRIVATE_FOLDER)
    _restrict(folder, PRIVATE_FOLDER)
    return folder


def private_file(path: str | os.PathLike) -> Path:
    """Creates the file when it is missing and makes it the user's alone (SQLite gives its
    journal files the mode of the database file)."""
    file = Path(path)
    os.close(os.open(file, os.O_WRONLY | os.O_CREAT | os.O_CLOEXEC, PRIVATE_FILE))
    _restrict(file, PRIVATE_FILE)
    return file


def _restrict(path: Path, mode: int) -> None:
    try:
        if (path.stat().st_mode & 0o777) != mode:
            os.chmod(path, mode)
    except PermissionError:
        pass   # not ours to change (a shared folder named by the user)


def aside_name(path: str | os.PathLike) -> Path:
    """The free name ``<name>.damaged-<time>`` beside the file, where a damaged file is kept."""
    file = Path(path)
    stamp = time.strftime("%Y%m%dT%H%M%S")
    target = file.with_name(f"{file.name}.damaged-{stamp}")
    n = 1
    while target.exists():
        n += 1
        target = file.with_name(f"{file.name}.damaged-{stamp}-{n}")
    return target


def keep_aside(path: str | os.PathLike, companions: tuple[str, ...] = (), target: Path | None = None) -> Path:
    """Renames a damaged file to ``target`` (by default ``aside_name``), and each companion file
    ``<name><suffix>`` that exists with the same mark; answers the new path."""
    file = Path(path)
    target = target or aside_name(file)
    os.replace(file, target)
    for suffix in companions:
        companion = file.with_name(file.name + suffix)
        if companion.exists():
            os.replace(companion, target.with_name(target.name + suffix))
    return target
