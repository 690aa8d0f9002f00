"""Routes table, request object and response helpers shared by every area package.

An area package exposes ``register(app)`` and adds its handlers there::

    def register(app):
        app.add_route("GET", "/api/demos/{id}/players", demo_players)

    def demo_players(request):
        demo_id = request.int_param("id")
        ...
        return {"players": players}          # a dict or list answers 200 JSON

A handler takes a ``Request`` and returns a ``Response``, a JSON-able dict/list, or raises
``ApiError`` (answered as ``{"detail": ...}`` with its status).
"""

from __future__ import annotations

import json
import mmap
import os
import re
import urllib.parse
from dataclasses import dataclass, field
from typing import Any, Callable

from server import strict_json
from server.multipart import MultipartPart, parse_multipart

JSON_TYPE = "application/json"
# Ids and counts in paths and queries: ASCII digits only (``\d`` and ``int`` also take other
# scripts' digits), at most 18 of them, so that every value fits SQLite's 64-bit integers.
_WHOLE_NUMBER = re.compile(r"-?[0-9]{1,18}")
_ID_TEXT = re.compile(r"[0-9]{1,18}")


def id_text(value: object) -> bool:
    """True for a text that is a whole non-negative id (ASCII digits, fits 64 bits)."""
    return isinstance(value, str) and _ID_TEXT.fullmatch(value) is not None


def optional_id(value: object, name: str) -> int | None:
    """An id sent in a body or a query: a whole number from 0 that fits 64 bits, or its ASCII
    digits; None when absent or blank; 400 otherwise."""
    if value is None or value == "":
        return None
    if isinstance(value, int) and not isinstance(value, bool) and 0 <= value < 1 << 63:
        return value
    if id_text(value):
        return int(value)
    raise ApiError(400, f"'{name}' must be an id or null")


class ApiError(Exception):
    """An error answer: ``{"detail": detail}`` with an HTTP status."""

    def __init__(self, status: int, detail: Any):
        super().__init__(detail if isinstance(detail, str) else json.dumps(detail, ensure_ascii=False))
        self.status = status
        self.detail = detail


def coded_error(status: int, code: str, params: dict | None = None, **extra: Any) -> ApiError:
    """An error whose detail is ``{"code": code, "params": params}`` (plus optional extra members)."""
    detail = {"code": code, "params": dict(params or {})}
    detail.update(extra)
    return ApiError(status, detail)


def storage_failed(what: str, error: BaseException) -> ApiError:
    """507 for something that could not be stored: a full disk, a file-size limit, a folder that
    takes no new file (``what`` names it: "The upload")."""
    reason = getattr(error, "strerror", None) or str(error)
    return ApiError(507, f"{what} could not be stored: {reason}")


@dataclass
class Response:
    status: int = 200
    body: bytes = b""
    content_type: str = JSON_TYPE
    headers: dict[str, str] = field(default_factory=dict)


def json_response(value: Any, status: int = 200, headers: dict[str, str] | None = None) -> Response:
    body = strict_json.dumps(value, separators=(",", ":")).encode("utf-8")
    return Response(status, body, JSON_TYPE, dict(headers or {}))


def bytes_response(data: bytes, content_type: str, status: int = 200, headers: dict[str, str] | None = None) -> Response:
    return Response(status, bytes(data), content_type, dict(headers or {}))


def error_response(status: int, detail: Any) -> Response:
    return json_response({"detail": detail}, status)


class Request:
    """One HTTP request as a handler sees it. Bodies are read before the handler runs."""

    def __init__(self, method: str, path: str, query_string: str, headers: dict[str, str],
                 body: "bytes | SpooledBody", context: Any, path_params: dict[str, str] | None = None):
        self.method = method
        self.path = path
        self.query_string = query_string
        self.headers = {k.lower(): v for k, v in headers.items()}
        self._body = body
        self.context = context
        self.path_params = dict(path_params or {})
        self._query = urllib.parse.parse_qs(query_string, keep_blank_values=True)
        self._json: Any = _UNSET
        self._parts: list[MultipartPart] | None = None

    # -- path and query -------------------------------------------------------------------
    def param(self, name: str) -> str:
        return self.path_params[name]

    def int_param(self, name: str) -> int:
        """A path parameter as an integer; 400 when it is not one."""
        text = self.path_params.get(name, "")
        if not _WHOLE_NUMBER.fullmatch(text):
            raise ApiError(400, f"Path parameter '{name}' must be an integer")
        return int(text)

    @property
    def query(self) -> dict[str, list[str]]:
        return self._query

    def query_value(self, name: str, default: str | None = None) -> str | None:
        values = self._query.get(name)
        return values[-1] if values else default

    def query_int(self, name: str, default: int | None = None, *, minimum: int | None = None,
                  maximum: int | None = None) -> int | None:
        """An integer query value (``default`` when absent or blank); 400 when it is not one or out of range."""
        text = (self.query_value(name) or "").strip()
        if not text:
            return default
        if not _WHOLE_NUMBER.fullmatch(text):
            raise ApiError(400, f"Query parameter '{name}' must be an integer")
        value = int(text)
        if (minimum is not None and value < minimum) or (maximum is not None and value > maximum):
            raise ApiError(400, f"Query parameter '{name}' is out of range")
        return value

    def query_float(self, name: str, default: float | None = None) -> float | None:
        text = (self.query_value(name) or "").strip()
        if not text:
            return default
        try:
            if not text.isascii():   # float() reads other scripts' digits too
                raise ValueError(text)
            value = float(text)
        except ValueError:
            raise ApiError(400, f"Query parameter '{name}' must be a number") from None
        if value != value or value in (float("inf"), float("-inf")):
            raise ApiError(400, f"Query parameter '{name}' must be a finite number")
        return value

    # -- bodies ---------------------------------------------------------------------------
    @property
    def body(self) -> bytes:
        """The whole body in memory (a large spooled body is read from its file: prefer
        ``parts()`` and ``MultipartPart.save`` for uploads)."""
        if isinstance(self._body, SpooledBody):
            return self._body.read_bytes()
        return self._body

    @property
    def content_type(self) -> str:
        return self.headers.get("content-type", "")

    def json(self, default: Any = None) -> Any:
        """The JSON body (``default`` when there is none); 400 with the reason when malformed
        or not strict JSON (NaN, infinities, integers beyond 64 bits, nesting too deep)."""
        if self._json is _UNSET:
            if not self.body.strip():
                self._json = default
            else:
                try:
                    self._json = strict_json.loads(self.body.decode("utf-8"))
                except (UnicodeDecodeError, strict_json.JsonRefused) as error:
                    raise ApiError(400, f"Malformed JSON body: {error}") from None
        return self._json

    def json_object(self) -> dict:
        """The JSON body, which must be an object (an empty body reads as ``{}``)."""
        value = self.json({})
        if not isinstance(value, dict):
            raise ApiError(400, "The request body must be a JSON object")
        return value

    def parts(self) -> list[MultipartPart]:
        """The parts of a ``multipart/form-data`` body; 400 when the body is not one."""
        if self._parts is None:
            buffer = self._body.buffer() if isinstance(self._body, SpooledBody) else self._body
            self._parts = parse_multipart(buffer, self.content_type)
        return self._parts


_UNSET = object()


class SpooledBody:
    """A large request body kept in a temporary file of the data folder for the request's life."""

    def __init__(self, path: str, length: int):
        self.path = path
        self.length = length
        self._file = None
        self._map = None

    def read_bytes(self) -> bytes:
        with open(self.path, "rb") as f:
            return f.read()

    def buffer(self):
        if self._map is None:
            if self.length == 0:
                return b""
            self._file = open(self.path, "rb")
            self._map = mmap.mmap(self._file.fileno(), 0, access=mmap.ACCESS_READ)
        return self._map

    def close(self) -> None:
        try:
            if self._map is not None:
                self._map.close()
        except BufferError:
            pass   # a view of the map is still alive; the file goes anyway
        if self._file is not None:
            self._file.close()
        try:
            os.unlink(self.path)
        except FileNotFoundError:
            pass

Handler = Callable[[Request], Any]
_PARAM = re.compile(r"\{([A-Za-z_][A-Za-z0-9_]*)\}")


@dataclass
class Route:
    method: str
    pattern: str
    regex: re.Pattern
    handler: Handler
    streaming: bool = False
    # An address a page uses as a media source (``<img src>``, ``<video src>``): such loads carry
    # no Origin, so a cross-site GET of it is taken without one. It must only read.
    embeddable: bool = False


def compile_pattern(pattern: str) -> re.Pattern:
    """``/api/demos/{id}`` → a regex where each ``{name}`` matches one path segment."""
    out, pos = [], 0
    for match in _PARAM.finditer(pattern):
        out.append(re.escape(pattern[pos:match.start()]))
        out.append(f"(?P<{match.group(1)}>[^/]+)")
        pos = match.end()
    out.append(re.escape(pattern[pos:]))
    return re.compile("^" + "".join(out) + "$")


class Router:
    """Method + path pattern → handler. Literal patterns win over patterns with parameters."""

    def __init__(self) -> None:
        self._routes: list[Route] = []

    def add_route(self, method: str, pattern: str, handler: Handler, *, streaming: bool = False,
                  embeddable: bool = False) -> None:
        method = method.upper()
        for route in self._routes:
            if route.method == method and route.pattern == pattern:
                raise ValueError(f"route {method} {pattern} is registered twice")
        if embeddable and method != "GET":
            raise ValueError(f"route {method} {pattern}: only a GET can be a media source")
        self._routes.append(Route(method, pattern, compile_pattern(pattern), handler, streaming, embeddable))
        # Literal paths first, then by number of literal characters, longest first.
        self._routes.sort(key=lambda r: ("{" in r.pattern, -len(_PARAM.sub("", r.pattern))))

    def route(self, method: str, pattern: str, **options: Any) -> Callable[[Handler], Handler]:
        def decorate(handler: Handler) -> Handler:
            self.add_route(method, pattern, handler, **options)
            return handler
        return decorate

    def match(self, method: str, path: str) -> tuple[Route | None, dict[str, str], bool]:
        """(route, path params, path known under another method)."""
        other_method = False
        for route in self._routes:
            found = route.regex.match(path)
            if not found:
                continue
            if route.method == method or (method == "HEAD" and route.method == "GET"):
                params = {k: urllib.parse.unquote(v) for k, v in found.groupdict().items()}
                return route, params, False
            other_method = True
        return None, {}, other_method

    def routes(self) -> list[Route]:
        return list(self._routes)


def to_response(result: Any) -> Response:
    if isinstance(result, Response):
        return result
    if result is None:
        return json_response({})
    return json_response(result)
