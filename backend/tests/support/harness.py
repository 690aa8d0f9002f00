"""Test support: a backend in a child process or in this one, and a small HTTP client.

    with BackendProcess() as backend:                 # run_server.py, port chosen by the OS
        status, body = backend.call("GET", "/api/app/runtime-state")

    with InProcessBackend() as backend:               # same routes, in this interpreter
        backend.context.store ...                     # reach the context directly
"""

from __future__ import annotations

import http.client
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path
from typing import Any

BACKEND_DIR = Path(__file__).resolve().parents[2]
APP_DIR = BACKEND_DIR / "app"
REPO_DIR = BACKEND_DIR.parent
# The real recordings: VANTORA_DEMO_DIR when it is set (an empty folder hides them), else the
# folder the build was configured with, else the one beside the repository.
FIXTURE_DEMOS = Path(os.environ.get("VANTORA_DEMO_DIR") or os.environ.get("VANTORA_CONFIGURED_DEMO_DIR")
                     or REPO_DIR.parent / "shared" / "fixtures" / "demos")

if str(APP_DIR) not in sys.path:
    sys.path.insert(0, str(APP_DIR))


def fixture_demos() -> list[Path]:
    """The real recordings (none when the folder is missing)."""
    return sorted(FIXTURE_DEMOS.glob("*.dem")) if FIXTURE_DEMOS.is_dir() else []


def kestrix_available() -> bool:
    try:
        import kestrix  # noqa: F401
        return True
    except ImportError:
        return False


class Answer:
    def __init__(self, status: int, headers: dict[str, str], body: bytes):
        self.status = status
        self.headers = headers
        self.body = body

    def json(self) -> Any:
        return json.loads(self.body.decode("utf-8"))

    def __repr__(self) -> str:
        return f"Answer({self.status}, {self.body[:200]!r})"


def request(port: int, method: str, path: str, *, json_body: Any = None, body: bytes | None = None,
            headers: dict[str, str] | None = None, host: str | None = None, timeout: float = 60.0) -> Answer:
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        all_headers = {"Host": host if host is not None else f"127.0.0.1:{port}"}
        if json_body is not None:
            body = json.dumps(json_body).encode("utf-8")
            all_headers["Content-Type"] = "application/json"
        all_headers.update(headers or {})
        conn.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        for key, value in all_headers.items():
            conn.putheader(key, value)
        if body is not None or method in ("POST", "PUT", "PATCH"):
            conn.putheader("Content-Length", str(len(body or b"")))
        conn.endheaders(body or None)
        response = conn.getresponse()
        data = response.read()
        return Answer(response.status, {k.lower(): v for k, v in response.getheaders()}, data)
    finally:
        conn.close()


def backend_env(data_dir: Path, **extra: str) -> dict[str, str]:
    env = dict(os.environ)
    env.update({
        "CS2_QUORVIS_PORT": "0",
        "CS2_QUORVIS_INSTANCE_ID": "test-instance-7f3a",
        "CS2_QUORVIS_EDITION": "free",
        "CS2_QUORVIS_DATA_DIR": str(data_dir),
        "CS2_QUORVIS_CONFIG": str(data_dir / "cs2-quorvis.config.json"),
        "CS2_QUORVIS_LOG_DIR": str(data_dir / "logs"),
        "PYTHONDONTWRITEBYTECODE": "1",
        "PYTHONUNBUFFERED": "1",
        "VANTORA_PARSE_WORKERS": "2",
    })
    env.pop("CS2_QUORVIS_BUNDLE_DATA_DIR", None)
    if env.get("PYTHONPATH"):   # the child runs in backend/: relative entries would point elsewhere
        env["PYTHONPATH"] = os.pathsep.join(os.path.abspath(p) for p in env["PYTHONPATH"].split(os.pathsep) if p)
    env.update(extra)
    return env


class BackendProcess:
    """``run_server.py`` as the shell starts it, on a port the OS picks. ``limits`` sets the
    child's resource limits (``{resource.RLIMIT_NOFILE: 128}``)."""

    def __init__(self, data_dir: Path | None = None, *, limits: dict[int, int] | None = None, **env: str):
        self._tmp = None if data_dir else tempfile.TemporaryDirectory(prefix="vantora-backend-")
        self.data_dir = Path(data_dir or self._tmp.name)
        self.env = backend_env(self.data_dir, **env)
        self.limits = dict(limits or {})
        self.process: subprocess.Popen | None = None
        self.port = 0
        self.output: list[str] = []

    def _apply_limits(self) -> None:
        import resource
        for kind, value in self.limits.items():
            resource.setrlimit(kind, (value, resource.getrlimit(kind)[1]))

    def __enter__(self) -> "BackendProcess":
        self.process = subprocess.Popen(
            [sys.executable, str(APP_DIR / "run_server.py")], cwd=str(BACKEND_DIR), env=self.env,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
            preexec_fn=self._apply_limits if self.limits else None)
        # One thread reads the output from the first line on. Polling the pipe with select()
        # before each readline() misses lines that arrived together: the first readline() takes
        # them all into the file object's buffer and the pipe never turns readable again.
        self._listening = threading.Event()
        self._reader = threading.Thread(target=self._drain, daemon=True)
        self._reader.start()
        deadline = time.monotonic() + 30
        while not self._listening.wait(0.1):
            if not self._reader.is_alive() or time.monotonic() > deadline:   # ended, or never listened
                self.stop()
                self._reader.join(5)
                raise RuntimeError("backend did not start:\n" + "".join(self.output))
        return self

    def _drain(self) -> None:
        for line in self.process.stdout:
            self.output.append(line)
            if not self.port and line.startswith("listening on http://127.0.0.1:"):
                self.port = int(line.rsplit(":", 1)[1])
                self._listening.set()

    def call(self, method: str, path: str, **kwargs: Any) -> Answer:
        return request(self.port, method, path, **kwargs)

    def stop(self) -> None:
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)

    def __exit__(self, *exc: Any) -> None:
        self.stop()
        if self.process and self.process.stdout:
            self.process.stdout.close()
        if self._tmp:
            self._tmp.cleanup()


class InProcessBackend:
    """The server in this interpreter (port chosen by the OS); ``context`` is reachable."""

    def __init__(self, data_dir: Path | None = None, **env: str):
        self._tmp = None if data_dir else tempfile.TemporaryDirectory(prefix="vantora-backend-")
        self.data_dir = Path(data_dir or self._tmp.name)
        self.env = backend_env(self.data_dir, **env)

    def __enter__(self) -> "InProcessBackend":
        from server.main import build_server, context_from_env, web_folder
        self.context = context_from_env(self.env)
        self.server = build_server(self.context, web_folder(self.env))
        self.port = self.server.port
        self._thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True)
        self._thread.start()
        return self

    def call(self, method: str, path: str, **kwargs: Any) -> Answer:
        return request(self.port, method, path, **kwargs)

    def __exit__(self, *exc: Any) -> None:
        from server.main import stop
        stop(self.context, self.server)
        self._thread.join(10)
        if self._tmp:
            self._tmp.cleanup()


def builder_demos() -> list[Path]:
    """Demos written by the demo builder for the tests (paths from the CTest environment)."""
    out = []
    for name in ("VANTORA_MATCH_DEMO", "VANTORA_SAMPLE_DEMO", "VANTORA_KILLERS_DEMO"):
        value = os.environ.get(name)
        if value and Path(value).is_file():
            out.append(Path(value))
    return out


class EventListener:
    """Reads ``GET /api/demos/stream`` in a thread and collects the named events."""

    def __init__(self, port: int):
        self.events: list[str] = []
        self.connected = threading.Event()
        self._changed = threading.Condition()
        self._conn = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        self._conn.request("GET", "/api/demos/stream", headers={"Host": f"127.0.0.1:{port}", "Accept": "text/event-stream"})
        self.response = self._conn.getresponse()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self) -> None:
        try:
            for raw in self.response:
                line = raw.decode("utf-8").rstrip("\r\n")
                if line.startswith(": connected"):
                    self.connected.set()
                if line.startswith("event: "):
                    with self._changed:
                        self.events.append(line[len("event: "):])
                        self._changed.notify_all()
        except (OSError, ValueError):
            pass

    def wait_for(self, name: str, count: int = 1, timeout: float = 10.0) -> bool:
        deadline = time.monotonic() + timeout
        with self._changed:
            while self.events.count(name) < count:
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self._changed.wait(left)
        return True

    def close(self) -> None:
        self._conn.close()


class SharedBackendTestCase:
    """Mixin for a ``unittest.TestCase`` whose tests share one in-process backend."""

    backend: InProcessBackend

    @classmethod
    def setUpClass(cls):
        cls.backend = InProcessBackend().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.backend.__exit__(None, None, None)
