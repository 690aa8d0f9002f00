"""The built interface (``web/dist``) served beside ``/api``, for a plain browser and the tests.

Paths without a file extension fall back to ``index.html`` (the interface routes them itself);
nothing outside the folder is ever read.
"""

from __future__ import annotations

import mimetypes
import os
import urllib.parse
from pathlib import Path

from server.routing import Response, bytes_response, error_response

TYPES = {".js": "text/javascript; charset=utf-8", ".mjs": "text/javascript; charset=utf-8",
         ".css": "text/css; charset=utf-8", ".html": "text/html; charset=utf-8", ".svg": "image/svg+xml",
         ".json": "application/json", ".webp": "image/webp", ".wasm": "application/wasm",
         ".woff2": "font/woff2", ".ttf": "font/ttf", ".otf": "font/otf", ".webm": "video/webm"}


class StaticFiles:
    def __init__(self, root: str | Path) -> None:
        self.root = Path(root).resolve()

    def answer(self, path: str) -> Response:
        relative = urllib.parse.unquote(path).lstrip("/")
        if "\x00" in relative:
            return error_response(400, "Bad path")
        target = (self.root / relative).resolve() if relative else self.root / "index.html"
        if target != self.root and self.root not in target.parents:
            return error_response(403, "Forbidden path")
        if not target.is_file():
            if os.path.splitext(relative)[1]:
                return error_response(404, "Not found")
            target = self.root / "index.html"
            if not target.is_file():
                return error_response(404, "Not found")
        content_type = TYPES.get(target.suffix.lower()) or mimetypes.guess_type(target.name)[0] or "application/octet-stream"
        return bytes_response(target.read_bytes(), content_type)
