"""The HTTP layer: one thread per connection, every answer ends by closing the connection."""

from __future__ import annotations

import errno
import logging
import os
import re
import select
import socket
import tempfile
import time
import traceback
from pathlib import Path
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from typing import Iterable

from server.routing import ApiError, Request, Response, Router, SpooledBody, error_response, to_response
from server import security
from server.connections import ConnectionGate

log = logging.getLogger("vantora.http")

DEFAULT_MAX_BODY = 4 * 1024 * 1024
SPOOL_BYTES = 8 * 1024 * 1024      # larger bodies wait in a file of the data folder, not in memory
DISCARD_LIMIT = 64 * 1024 * 1024
# Accepting a connection failed for want of descriptors or memory: the next try waits this long
# (doubling up to the last), so the listening loop does not spin while none is free.
ACCEPT_BACKOFF_S = (0.01, 0.5)
_OUT_OF_RESOURCES = {errno.EMFILE, errno.ENFILE, errno.ENOBUFS, errno.ENOMEM}
_LENGTH = re.compile(r"[0-9]{1,19}")   # ASCII digits only: int() would take "²" or "٣" too


def spool_folder(data_dir) -> Path:
    return Path(data_dir) / "tmp"


class StreamingResponse:
    """An answer written piece by piece (server-sent events, files). The connection closes when
    the iterable ends or the client goes away. ``length`` (when known) is sent as the
    Content-Length; a HEAD request gets the head only."""

    def __init__(self, chunks: Iterable[bytes], content_type: str, headers: dict[str, str] | None = None,
                 status: int = 200, length: int | None = None):
        self.chunks = chunks
        self.content_type = content_type
        self.headers = dict(headers or {})
        self.status = status
        self.length = length


class VantoraServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, port: int, router: Router, context, *, max_body: int = DEFAULT_MAX_BODY,
                 static=None, gate: ConnectionGate | None = None):
        self.router = router
        self.static = static
        self.context = context
        self.max_body = max_body
        self.gate = gate or ConnectionGate()
        self.development = bool(getattr(context, "development", False))
        self._accept_wait = 0.0
        super().__init__(("127.0.0.1", port), RequestHandler)

    @property
    def port(self) -> int:
        return self.server_address[1]

    def get_request(self):
        """Accepts a connection. When descriptors (or memory) run out, the oldest waiting
        connection is closed to free one and the next try waits a little longer."""
        try:
            accepted = super().get_request()
        except OSError as error:
            if error.errno in _OUT_OF_RESOURCES:
                self.gate.shed()
                first, last = ACCEPT_BACKOFF_S
                if not self._accept_wait:
                    log.warning("accepting connections fails (%s): waiting between tries", error.strerror)
                self._accept_wait = min(last, self._accept_wait * 2 or first)
                time.sleep(self._accept_wait)
            raise
        self._accept_wait = 0.0
        return accepted

    def process_request(self, request, client_address) -> None:
        self.gate.admit(request)
        super().process_request(request, client_address)

    def shutdown_request(self, request) -> None:
        """Runs once for every accepted connection, also when its thread could not start."""
        self.gate.closed(request)
        super().shutdown_request(request)

    def service_actions(self) -> None:
        self.gate.sweep()


class RequestHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = 60   # seconds a single read or write may wait once a request is under way
    server_version = "VantoraBackend"
    sys_version = ""
    server: VantoraServer

    def version_string(self) -> str:
        return self.server_version

    def log_message(self, format: str, *args) -> None:  # noqa: A002 - the base class's name
        log.debug("%s %s", self.address_string(), format % args)

    def handle(self) -> None:
        gate = self.server.gate
        try:
            waiting = select.poll()   # not select(): descriptors may pass 1024
            waiting.register(self.connection, select.POLLIN)
            if not waiting.poll(gate.silent_s * 1000):
                return
            gate.started(self.connection)
            super().handle()
        except OSError:
            pass   # the client went away, or the gate ended a silent connection

    def do_GET(self): self._dispatch()
    def do_HEAD(self): self._dispatch()
    def do_POST(self): self._dispatch()
    def do_PUT(self): self._dispatch()
    def do_PATCH(self): self._dispatch()
    def do_DELETE(self): self._dispatch()
    def do_OPTIONS(self): self._dispatch()

    def _dispatch(self) -> None:
        self.close_connection = True
        self._head_sent = False
        self.server.gate.reading_body(self.connection, self._declared_length())
        try:
            self._answer()
        except Exception as error:  # a fault of ours: a text answer, never a dropped connection
            log.error("%s %s failed:\n%s", self.command, self.path, traceback.format_exc())
            if not self._head_sent:
                self._send(error_response(500, f"{type(error).__name__}: {error}"), None)

    def _answer(self) -> None:
        port = self.server.port
        development = self.server.development
        origin = self.headers.get("Origin")
        if not security.host_allowed(self.headers.get("Host"), port):
            self._send(error_response(403, "Forbidden host"), None)
            return
        if not security.origin_allowed(origin, port, development):
            self._send(error_response(403, "Forbidden origin"), None)
            return
        path, _, query = self.path.partition("?")
        router: Router = self.server.router
        route, params, other_method = router.match(self.command, path)
        if security.foreign_request(self.headers, port, development, method=self.command,
                                    embeddable=route is not None and route.embeddable):
            self._send(error_response(403, "Requests from other sites are refused"), None)
            return
        if self.command == "OPTIONS":
            self._send(Response(204, b"", "text/plain", security.cors_headers(origin, port, True, development)), None)
            return
        if route is None and self.server.static is not None and self.command in ("GET", "HEAD") \
                and not path.startswith("/api/"):
            self._send(self.server.static.answer(path), origin)
            return
        if route is None:
            if other_method:
                self._send(error_response(405, "Method not allowed"), origin)
            else:
                self._send(error_response(404, "Not found"), origin)
            return
        try:
            body = self._read_body(getattr(route.handler, "max_body", None) or self.server.max_body)
        except ApiError as error:
            self._send(error_response(error.status, error.detail), origin)
            return
        self.server.gate.handling(self.connection)
        request = Request(self.command, path, query, dict(self.headers.items()), body, self.server.context, params)
        try:
            result = route.handler(request)
            if not isinstance(result, StreamingResponse):
                result = to_response(result)
        except ApiError as error:
            result = error_response(error.status, error.detail)
        except Exception as error:  # the handler's fault: a text answer, the trace in the log
            log.error("%s %s failed:\n%s", self.command, path, traceback.format_exc())
            result = error_response(500, f"{type(error).__name__}: {error}")
        finally:
            if isinstance(body, SpooledBody):
                body.close()
        if isinstance(result, StreamingResponse):
            self._stream(result, origin)
        else:
            self._send(result, origin)

    def _declared_length(self) -> int:
        text = (self.headers.get("Content-Length") or "").strip()
        return int(text) if _LENGTH.fullmatch(text) else 0

    def _read_body(self, limit: int) -> "bytes | SpooledBody":
        if "chunked" in (self.headers.get("Transfer-Encoding") or "").lower():
            raise ApiError(411, "Chunked request bodies are not accepted; send Content-Length")
        text = self.headers.get("Content-Length")
        if text is None or not text.strip():
            return b""
        if not _LENGTH.fullmatch(text.strip()):
            raise ApiError(400, "Invalid Content-Length: a decimal number of bytes is expected")
        length = int(text)
        if length > limit:
            self._discard(length)
            raise ApiError(413, f"Request body too large ({length} bytes; the limit is {limit})")
        if length > SPOOL_BYTES:
            return self._spool(length)
        data = bytearray()
        while len(data) < length:
            chunk = self.rfile.read(min(1 << 20, length - len(data)))
            if not chunk:
                raise ApiError(400, "The request body ended early")
            data += chunk
        return bytes(data)

    def _spool(self, length: int) -> SpooledBody:
        folder = spool_folder(self.server.context.data_dir)
        try:
            folder.mkdir(parents=True, exist_ok=True)
            fd, name = tempfile.mkstemp(prefix="body-", suffix=".part", dir=folder)
        except OSError as error:
            self._discard(length)
            raise ApiError(507, f"The request body could not be stored: {error.strerror or error}") from None
        spooled = SpooledBody(name, length)
        try:
            with os.fdopen(fd, "wb") as out:
                left = length
                while left > 0:
                    chunk = self.rfile.read(min(1 << 20, left))
                    if not chunk:
                        raise ApiError(400, "The request body ended early")
                    try:
                        out.write(chunk)
                    except OSError as error:
                        self._discard(left - len(chunk))
                        raise ApiError(507, f"The request body could not be stored: {error.strerror or error}") from None
                    left -= len(chunk)
        except BaseException:
            spooled.close()
            raise
        return spooled

    def _discard(self, length: int) -> None:
        """Reads a refused body of moderate size so that the client sees the answer instead of a
        reset connection; a larger one is cut off."""
        if length > DISCARD_LIMIT:
            return
        left = length
        while left > 0:
            chunk = self.rfile.read(min(1 << 20, left))
            if not chunk:
                return
            left -= len(chunk)

    def _head(self, status: int, content_type: str, headers: dict[str, str], origin: str | None,
              length: int | None) -> None:
        self.server.gate.handling(self.connection)   # an answer under way is never cut
        self._head_sent = True
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length is not None:
            self.send_header("Content-Length", str(length))
        self.send_header("Connection", "close")
        self.send_header("Cache-Control", "no-store")
        self.send_header("X-Content-Type-Options", "nosniff")
        cors = security.cors_headers(origin, self.server.port, development=self.server.development)
        for key, value in {**cors, **headers}.items():
            self.send_header(key, value)
        self.end_headers()

    def _send(self, response: Response, origin: str | None) -> None:
        try:
            self._head(response.status, response.content_type, response.headers, origin, len(response.body))
            if self.command != "HEAD" and response.body:
                self.wfile.write(response.body)
        except (BrokenPipeError, ConnectionResetError, socket.timeout):
            pass

    def _stream(self, response: StreamingResponse, origin: str | None) -> None:
        try:
            self._head(response.status, response.content_type, response.headers, origin, response.length)
            self.wfile.flush()
            if self.command == "HEAD":
                return   # the head alone; the finally below ends the stream unread
            for chunk in response.chunks:
                self.wfile.write(chunk)
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, socket.timeout, OSError):
            pass
        finally:
            close = getattr(response.chunks, "close", None)
            if close:
                close()


def max_body(limit: int):
    """Decorator: a handler that accepts bodies up to ``limit`` bytes (uploads)."""
    def decorate(handler):
        handler.max_body = limit
        return handler
    return decorate
