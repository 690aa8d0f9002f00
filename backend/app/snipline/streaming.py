"""A file as an HTTP answer with byte ranges (206 with the exact bytes and Content-Range), so
that the preview's media elements can seek."""

from __future__ import annotations

import os
import re
from pathlib import Path
from typing import BinaryIO

from media.files import open_regular

from server.http import StreamingResponse
from server.routing import ApiError, Request

CHUNK = 256 * 1024
_RANGE = re.compile(r"^bytes=(\d*)-(\d*)$")


class _Chunks:
    """``length`` bytes of an open file from ``start``, piece by piece; closing it (the server
    does when the answer ends, also when it never started) closes the file."""

    def __init__(self, f: BinaryIO, start: int, length: int) -> None:
        self.f, self.start, self.length = f, start, length

    def __iter__(self):
        self.f.seek(self.start)
        left = self.length
        while left > 0:
            data = self.f.read(min(CHUNK, left))
            if not data:
                return
            left -= len(data)
            yield data

    def close(self) -> None:
        self.f.close()


def byte_range(header: str | None, size: int) -> tuple[int, int] | None:
    """(first, last) byte of a single ``bytes=`` range; None for a whole-file answer. Raises
    ApiError 416 for a range that lies outside the file."""
    if not header:
        return None
    found = _RANGE.match(header.strip())
    if not found or (not found.group(1) and not found.group(2)):
        return None   # several ranges or another unit: the whole file
    first_text, last_text = found.groups()
    if not first_text:   # the last N bytes
        n = int(last_text)
        if n == 0:
            raise ApiError(416, "Requested range not satisfiable")
        return max(0, size - n), size - 1
    first = int(first_text)
    last = min(size - 1, int(last_text)) if last_text else size - 1
    if first >= size or last < first:
        raise ApiError(416, "Requested range not satisfiable")
    return first, last


def file_response(request: Request, path: Path, content_type: str) -> StreamingResponse:
    """The regular file at ``path`` (anything else is not found), whole or the asked range."""
    try:
        f = open_regular(path)
    except OSError:
        raise ApiError(404, "The file is gone") from None
    size = os.fstat(f.fileno()).st_size
    headers = {"Accept-Ranges": "bytes"}
    try:
        span = byte_range(request.headers.get("range"), size)
    except ApiError:
        f.close()
        headers["Content-Range"] = f"bytes */{size}"
        return StreamingResponse(iter(()), "text/plain", headers, status=416, length=0)
    if span is None:
        return StreamingResponse(_Chunks(f, 0, size), content_type, headers, length=size)
    first, last = span
    headers["Content-Range"] = f"bytes {first}-{last}/{size}"
    return StreamingResponse(_Chunks(f, first, last - first + 1), content_type, headers, status=206,
                             length=last - first + 1)
