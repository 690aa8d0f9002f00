"""What a killed backend left in the editor's folder, removed when the next one starts (before it
answers a request): the work folders of exports, the temporary files of writes it cut short, and
uploads whose asset it never stored (killed while it probed them). Links, the user's own files
and anything an asset names stay. Only those names are looked at closely: a large proxy cache is
walked, not examined file by file."""

from __future__ import annotations

import logging
import os
import stat
from pathlib import Path
from typing import Iterable

from server.atomic_files import is_temporary
from snipline.assets import UPLOAD_NAME, UPLOADS
from snipline.storage_move import CARRIED, remove_work_folders

log = logging.getLogger("vantora.snipline.storage")


def remove_leftovers(root: Path, asset_paths: Iterable[str]) -> int:
    """Clears ``root`` of what a killed backend left; ``asset_paths`` are the files of every
    stored asset (compared as files, whatever path names them). Answers the files removed."""
    named = set()
    for path in asset_paths:
        try:
            info = os.stat(path)
        except (OSError, ValueError):
            continue
        named.add((info.st_dev, info.st_ino))
    uploads = str(root / UPLOADS)
    removed = 0
    for top in (root / name for name in CARRIED):
        if top.is_symlink() or not top.is_dir():
            continue
        for folder, _, names in os.walk(top):   # links to folders are not followed
            for name in names:
                temporary = is_temporary(name)
                if not temporary and not (folder == uploads and UPLOAD_NAME.fullmatch(name)):
                    continue
                path = os.path.join(folder, name)
                try:
                    info = os.lstat(path)
                    if stat.S_ISREG(info.st_mode) and (temporary or (info.st_dev, info.st_ino) not in named):
                        os.unlink(path)
                        removed += 1
                except OSError:
                    pass
    remove_work_folders(root)
    if removed:
        log.info("removed %d files a killed backend left in %s", removed, root)
    return removed
