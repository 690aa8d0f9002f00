"""Demos uploaded through the interface, in ``<data>/uploads``.

A file is stored once by its content (its name is a digest of it), so the same demo sent again
is the file already there, with its stored analysis. A write that fails leaves nothing behind,
and at start the uploads no library card or stored analysis refers to any more are removed,
with any partial file a stopped process left.
"""

from __future__ import annotations

import hashlib
import logging
from pathlib import Path

from server.atomic_files import TEMPORARY_SUFFIX, AtomicFile
from server.owned_files import private_folder

log = logging.getLogger("vantora.uploads")


def folder_of(ctx) -> Path:
    return Path(ctx.data_dir) / "uploads"


def store(ctx, part) -> Path:
    """Writes a multipart part as an upload; answers its path. Raises ``OSError`` when the
    file cannot be written (nothing is left then)."""
    folder = private_folder(folder_of(ctx))
    digest = hashlib.sha256()
    with AtomicFile(folder / "upload.dem") as out:   # named by its content once it is read
        for piece in part.chunks():
            digest.update(piece)
            out.write(piece)
        out.target = folder / f"{digest.hexdigest()[:32]}.dem"
        if out.target.is_file() and out.target.stat().st_size == part.size:
            out.discard()   # the same demo was sent before: keep the file (and its analysis)
    return out.target


def clean(ctx) -> int:
    """Removes partial files and uploads nothing refers to; answers how many went."""
    folder = folder_of(ctx)
    if not folder.is_dir():
        return 0
    with ctx.store.read() as conn:
        used = {r[0] for r in conn.execute("SELECT path FROM demos UNION SELECT path FROM analysis_results")}
    removed = 0
    for entry in folder.iterdir():
        if entry.is_file() and not entry.is_symlink() and (entry.suffix == TEMPORARY_SUFFIX or str(entry) not in used):
            try:
                entry.unlink()
                removed += 1
            except OSError as error:
                log.warning("could not remove %s: %s", entry, error)
    return removed
