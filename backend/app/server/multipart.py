"""A ``multipart/form-data`` body split into its parts.

The body is ``bytes`` or a memory map of a spooled upload; a part refers to its range of the
body and copies it only when ``data`` is read (``save`` streams it into a file instead).
"""

from __future__ import annotations

import re

from server.atomic_files import AtomicFile


class MultipartPart:
    def __init__(self, name: str, filename: str | None, content_type: str, buffer, start: int, end: int):
        self.name = name
        self.filename = filename
        self.content_type = content_type
        self._buffer = buffer
        self._start = start
        self._end = end

    @property
    def size(self) -> int:
        return self._end - self._start

    @property
    def data(self) -> bytes:
        return bytes(self._buffer[self._start:self._end])

    @property
    def text(self) -> str:
        return self.data.decode("utf-8", errors="replace")

    def chunks(self, size: int = 1 << 20):
        """The part's bytes piece by piece (views of the body, no copy of the whole)."""
        for pos in range(self._start, self._end, size):
            yield self._buffer[pos:min(pos + size, self._end)]

    def save(self, path, chunk: int = 1 << 20) -> int:
        """Writes the part's bytes to ``path`` piece by piece, whole or not at all (the user's
        alone); answers the size. Raises ``OSError`` when it cannot be written."""
        with AtomicFile(path) as out:
            for piece in self.chunks(chunk):
                out.write(piece)
        return self.size

    def __repr__(self) -> str:
        return f"MultipartPart({self.name!r}, {self.filename!r}, {self.size} bytes)"


_BOUNDARY = re.compile(r'boundary=(?:"([^"]{1,200})"|([^;\s]{1,200}))', re.IGNORECASE)
_DISPOSITION_PARAM = re.compile(r';\s*([A-Za-z*]+)="((?:[^"\\]|\\.)*)"|;\s*([A-Za-z*]+)=([^;\s]*)')


def _bad(reason: str) -> Exception:
    from server.routing import ApiError
    return ApiError(400, f"Malformed multipart body: {reason}")


def parse_multipart(body: bytes, content_type: str) -> list[MultipartPart]:
    if not content_type.lower().startswith("multipart/form-data"):
        raise _bad("the content type is not multipart/form-data")
    found = _BOUNDARY.search(content_type)
    if not found:
        raise _bad("no boundary")
    delimiter = b"--" + (found.group(1) or found.group(2)).encode("latin-1")
    if body[:len(delimiter)] != delimiter:
        raise _bad("the body does not start with the boundary")
    parts: list[MultipartPart] = []
    pos = len(delimiter)
    while True:
        if body[pos:pos + 2] == b"--":
            return parts
        if body[pos:pos + 2] != b"\r\n":
            raise _bad("a boundary is not followed by a line end")
        head_end = body.find(b"\r\n\r\n", pos + 2)
        if head_end < 0:
            raise _bad("a part has no end of headers")
        headers = {}
        for line in body[pos + 2:head_end].split(b"\r\n"):
            key, sep, value = line.decode("utf-8", errors="replace").partition(":")
            if not sep:
                raise _bad("a part header has no colon")
            headers[key.strip().lower()] = value.strip()
        next_delim = _next_delimiter(body, b"\r\n" + delimiter, head_end + 4)
        if next_delim < 0:
            raise _bad("the last part is not closed")
        name, filename = _disposition(headers.get("content-disposition", ""))
        if name is None:
            raise _bad("a part has no name")
        parts.append(MultipartPart(name, filename, headers.get("content-type", "text/plain"), body,
                                   head_end + 4, next_delim))
        pos = next_delim + 2 + len(delimiter)


def _next_delimiter(body: bytes, marker: bytes, start: int) -> int:
    """The next boundary line: the marker followed by a line end or by "--" (the last one)."""
    pos = body.find(marker, start)
    while pos >= 0:
        tail = body[pos + len(marker):pos + len(marker) + 2]
        if tail in (b"\r\n", b"--"):
            return pos
        pos = body.find(marker, pos + 1)
    return -1


def _disposition(value: str) -> tuple[str | None, str | None]:
    if not value.lower().startswith("form-data"):
        return None, None
    params = {}
    for match in _DISPOSITION_PARAM.finditer(value):
        key = (match.group(1) or match.group(3)).lower()
        raw = match.group(2) if match.group(1) else match.group(4)
        params[key] = re.sub(r"\\(.)", r"\1", raw) if match.group(1) else raw
    return params.get("name"), params.get("filename")
