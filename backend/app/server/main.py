"""Starting and stopping the backend process from its environment variables."""

from __future__ import annotations

import logging
import logging.handlers
import os
import shutil
import signal
import sys
import threading
from pathlib import Path
from typing import Mapping

from configuration import ConfigStore, SecretFilter
from server.app import App, AreaMissing, register_areas
from server.context import AppContext
from server import security
from server.http import VantoraServer, spool_folder
from server.owned_files import private_file, private_folder
from server.pool import ParsePool
from server.static_files import StaticFiles
from store import Database

log = logging.getLogger("vantora")

DEFAULT_PORT = 19871
WRITER_GRACE_SECONDS = 8.0


def default_data_dir() -> Path:
    base = os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")
    return Path(base) / "CS2 Quorvis" / "data"


def context_from_env(env: Mapping[str, str]) -> AppContext:
    data_dir = private_folder(env.get("CS2_QUORVIS_DATA_DIR") or default_data_dir())
    shutil.rmtree(spool_folder(data_dir), ignore_errors=True)   # bodies left by a stopped process
    config_path = Path(env.get("CS2_QUORVIS_CONFIG") or data_dir / "cs2-quorvis.config.json")
    log_dir = Path(env.get("CS2_QUORVIS_LOG_DIR") or data_dir / "logs")
    bundle = env.get("CS2_QUORVIS_BUNDLE_DATA_DIR")
    port_text = env.get("CS2_QUORVIS_PORT") or str(DEFAULT_PORT)
    if not port_text.isdigit() or int(port_text) > 65535:
        raise SystemExit(f"CS2_QUORVIS_PORT is not a port number: {port_text!r}")
    workers = env.get("VANTORA_PARSE_WORKERS")
    return AppContext(
        data_dir=data_dir,
        store=Database.in_data_dir(data_dir),
        config=ConfigStore(config_path),
        pool=ParsePool(int(workers) if workers and workers.isdigit() else None,
                       env.get("VANTORA_POOL_START_METHOD") or "forkserver"),
        instance_id=env.get("CS2_QUORVIS_INSTANCE_ID") or "",
        port=int(port_text),
        edition=env.get("CS2_QUORVIS_EDITION") or "free",
        log_dir=log_dir,
        bundle_data_dir=Path(bundle) if bundle else None,
        development=security.development_mode(env),
        parse_timeout_scale=_positive_number(env.get("VANTORA_PARSE_TIMEOUT_SCALE"), 1.0),
    )


def _positive_number(text: str | None, default: float) -> float:
    try:
        value = float(text) if text else default
    except ValueError:
        return default
    return value if 0 < value < float("inf") else default


class PrivateLogFile(logging.handlers.RotatingFileHandler):
    """The log file, readable by the user alone (also each new file after a rotation)."""

    def _open(self):
        private_file(self.baseFilename)
        return super()._open()


def setup_logging(log_dir: Path | None, config=None) -> None:
    root = logging.getLogger()
    root.setLevel(logging.INFO)
    fmt = logging.Formatter("%(asctime)s %(levelname)s %(name)s: %(message)s")
    handlers = [logging.StreamHandler(sys.stderr)]
    if log_dir is not None:
        try:
            private_folder(log_dir)
            handlers.append(PrivateLogFile(log_dir / "backend.log", maxBytes=5 << 20, backupCount=3, encoding="utf-8"))
        except OSError as error:
            print(f"no log file in {log_dir}: {error}", file=sys.stderr)
    for handler in handlers:
        handler.setFormatter(fmt)
        if config is not None:
            handler.addFilter(SecretFilter(config))
        root.addHandler(handler)


def web_folder(env: Mapping[str, str]) -> Path | None:
    """The built interface to serve beside /api: $VANTORA_WEB_DIST, else <res>/web/dist when present."""
    named = env.get("VANTORA_WEB_DIST")
    if named:
        return Path(named) if Path(named, "index.html").is_file() else None
    beside = Path(__file__).resolve().parents[3] / "web" / "dist"
    return beside if (beside / "index.html").is_file() else None


def build_server(context: AppContext, web_dist: Path | None = None) -> VantoraServer:
    app = App(context)
    static = StaticFiles(web_dist) if web_dist else None
    # Bind first: a port in use ends the start before any area starts work of its own.
    server = VantoraServer(context.port, app.router, context, static=static)
    context.port = server.port
    try:
        loaded = register_areas(app)
    except BaseException:
        server.server_close()
        raise
    log.info("areas: %s", ", ".join(loaded))
    return server


# Signals received: a handler only appends here. Setting an Event from a handler takes its lock,
# and a second signal arriving inside that would wait for it forever.
_STOP_SIGNALS: list[int] = []


def serve(context: AppContext, server: VantoraServer) -> None:
    """Serves until ``shutdown`` is asked for (or SIGTERM/SIGINT), then stops in order."""
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2},
                              name="http", daemon=True)
    thread.start()
    print(f"listening on http://127.0.0.1:{server.port}", flush=True)
    while not _STOP_SIGNALS and not context.shutdown_requested.wait(0.2):
        pass
    context.shutdown_requested.set()
    stop(context, server)


def stop(context: AppContext, server: VantoraServer) -> None:
    context.activity.stopping = True
    server.shutdown()
    for hook in context.services.get("stopping", []):   # areas end the programs they started
        try:
            hook()
        except Exception:  # one area's failure does not keep the others running
            log.exception("a stop hook failed")
    if not context.activity.wait_for_writers(WRITER_GRACE_SECONDS):
        log.warning("stopping while results are still being written")
    context.pool.shutdown()
    context.events.close()
    server.server_close()
    log.info("stopped")


def main(env: Mapping[str, str] | None = None) -> int:
    env = os.environ if env is None else env
    # Short turns on the interpreter lock: a thread that finishes an analysis in Python code must
    # not keep the shell's runtime-state and prepare-exit waiting.
    sys.setswitchinterval(0.001)
    context = context_from_env(env)
    setup_logging(context.log_dir, context.config)
    try:
        server = build_server(context, web_folder(env))
    except OSError as error:
        log.error("cannot listen on 127.0.0.1:%d: %s", context.port, error.strerror or error)
        context.pool.shutdown()
        return 1
    except AreaMissing as error:
        log.error("cannot start: %s", error)
        context.pool.shutdown()
        return 1
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda number, _frame: _STOP_SIGNALS.append(number))
    serve(context, server)
    return 0
