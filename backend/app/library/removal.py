"""Deleting a demo file for the user: only what the library itself holds.

A card's path may name anything a scan or an upload reached, a symbolic link included. The file
is removed only when the path itself (not what it points to) is a regular ``.dem`` file and its
folder lies inside a watched folder or the uploads folder. The folder is opened once and the
file removed relative to it, so a folder swapped for a link in between cannot redirect the
removal.
"""

from __future__ import annotations

import os
import stat
from pathlib import Path

from library.demo_files import DEMO_SUFFIX
from server.routing import coded_error

NOT_REGULAR = "DEMO_FILE_NOT_REGULAR"
OUTSIDE = "DEMO_FILE_OUTSIDE_LIBRARY"


def uploads_folder(ctx) -> Path:
    return Path(ctx.data_dir) / "uploads"


def deletable_roots(ctx) -> list[str]:
    """The real paths of the watched folders and the uploads folder."""
    from library.catalog import watched_folders
    folders, _ = watched_folders(ctx)
    return [os.path.realpath(folder) for folder in [*folders, uploads_folder(ctx)]]


def _inside(folder: str, roots: list[str]) -> bool:
    return any(folder == root or folder.startswith(root.rstrip(os.sep) + os.sep) for root in roots)


def remove_demo_file(path_text: str, roots: list[str]) -> bool:
    """Removes the file; False when it is already gone. Refuses (409) a link, anything but a
    regular ``.dem`` file, and a file outside ``roots``."""
    path = Path(path_text)
    params = {"path": path_text}
    try:
        info = os.lstat(path)
    except FileNotFoundError:
        return False
    if path.suffix.lower() != DEMO_SUFFIX or not stat.S_ISREG(info.st_mode):
        raise coded_error(409, NOT_REGULAR, params,
                          message=f"{path_text} is a symbolic link or not a regular demo file; it was not deleted")
    folder = os.path.realpath(path.parent)
    if not _inside(folder, roots):
        raise coded_error(409, OUTSIDE, params,
                          message=f"{path_text} is outside the watched folders and the uploads; it was not deleted")
    flags = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC
    try:
        fd = os.open(folder, flags)
    except OSError as error:
        raise coded_error(409, NOT_REGULAR, params, message=f"Could not open the folder: {error.strerror or error}") from None
    try:
        here = os.stat(path.name, dir_fd=fd, follow_symlinks=False)
        if (here.st_dev, here.st_ino) != (info.st_dev, info.st_ino) or not stat.S_ISREG(here.st_mode):
            raise coded_error(409, NOT_REGULAR, params, message=f"{path_text} changed while it was being deleted")
        os.unlink(path.name, dir_fd=fd)
    except FileNotFoundError:
        return False
    except OSError as error:
        raise coded_error(409, "DEMO_DELETE_FAILED", params,
                          message=f"Could not delete the file: {error.strerror or error}") from None
    finally:
        os.close(fd)
    return True
