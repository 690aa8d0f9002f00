"""A file's identity by content: a digest of its size, its first ``span`` bytes and its last
``span`` bytes (the rest between them for a file shorter than two spans). Reading it costs two
short reads however large the file is; a file that changed in place changes its size or its
ends in practice (demos grow at their end, media files hold their index at one end)."""

from __future__ import annotations

import hashlib
import os

from media.files import open_regular


def content_digest(path: str | os.PathLike, span: int) -> tuple[int, str]:
    """(size in bytes, 32 hexadecimal digits); only a regular file is read (``NotRegular`` otherwise)."""
    with open_regular(path) as f:
        size = os.fstat(f.fileno()).st_size
        digest = hashlib.sha256(str(size).encode())
        digest.update(f.read(span))
        if size > span:
            f.seek(max(span, size - span))
            digest.update(f.read(span))
    return size, digest.hexdigest()[:32]
