"""The application context every handler reaches through ``request.context``."""

from __future__ import annotations

import threading
from dataclasses import dataclass, field
from pathlib import Path
from typing import Any

from server.activity import ActivityTracker
from server.events import EventBus
from server.pool import ParsePool


@dataclass
class AppContext:
    data_dir: Path                    # CS2_QUORVIS_DATA_DIR: the database, replays, uploads
    store: Any                        # store.Database
    config: Any                       # configuration.ConfigStore
    pool: ParsePool                   # parses run here (ParsePool.run(fn, ..., timeout=s))
    events: EventBus = field(default_factory=EventBus)
    activity: ActivityTracker = field(default_factory=ActivityTracker)
    instance_id: str = ""
    port: int = 19871
    edition: str = "free"
    log_dir: Path | None = None
    bundle_data_dir: Path | None = None   # CS2_QUORVIS_BUNDLE_DATA_DIR: the bundled sample demo
    development: bool = False         # VANTORA_DEVELOPMENT=1: the interface's development server is trusted
    parse_timeout_scale: float = 1.0  # VANTORA_PARSE_TIMEOUT_SCALE: multiplies every parse time limit
    shutdown_requested: threading.Event = field(default_factory=threading.Event)
    # Hooks between areas: "demo_deleted" is a list of (conn, demo_id, path) callbacks run inside
    # the transaction that removes a library record; "stopping" callbacks run when the backend
    # stops (before the parse pool goes), to end what an area started.
    services: dict = field(default_factory=lambda: {"demo_deleted": [], "stopping": []})

    def library_changed(self) -> None:
        """Announces a change of the library to every open event stream."""
        self.events.publish("library", "{}")
