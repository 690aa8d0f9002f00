"""A file as an HTTP answer with byte ranges (206 with the exact bytes and Content-Range), so
that the preview's media elements can seek."""

from __future__ import annotations

import os
import re
from pathlib import Path

from server.http import StreamingResponse
from server.routing import ApiError, Request

CHUNK = 256 * 1024
_RANGE = re.compile(r"^bytes=(\d*)-(\d*)$")


def _chunks(path: Path, start: int, length: int):
    with open(path, "rb") as f:
        f.seek(start)
        left = length
        while left > 0:
            data = f.read(min(CHUNK, left))
            if not data:
                return
            left -= len(data)
            yield data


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
    try:
        size = os.stat(path).st_size
    except OSError:
        raise ApiError(404, "The file is gone") from None
    headers = {"Accept-Ranges": "bytes"}
    try:
        span = byte_range(request.headers.get("range"), size)
    except ApiError:
        headers["Content-Range"] = f"bytes */{size}"
        return StreamingResponse(iter(()), "text/plain", headers, status=416, length=0)
    if span is None:
        return StreamingResponse(_chunks(path, 0, size), content_type, headers, length=size)
    first, last = span
    headers["Content-Range"] = f"bytes {first}-{last}/{size}"
    return StreamingResponse(_chunks(path, first, last - first + 1), content_type, headers, status=206,
                             length=last - first + 1)
