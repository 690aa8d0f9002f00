"""What the process is doing right now: running analyses and ingests, and result writes.

``prepare-exit`` refuses while anything is writing results; ``shutdown`` waits briefly for the
writers and then stops the running work.
"""

from __future__ import annotations

import itertools
import threading
import time
from contextlib import contextmanager
from dataclasses import dataclass


@dataclass
class Activity:
    token: int
    kind: str        # "analysis", "ingest", "scan", ...
    label: str       # shown to the user, e.g. the demo's file name
    writing: bool
    started: float


class ActivityTracker:
    def __init__(self) -> None:
        self._lock = threading.Condition()
        self._active: dict[int, Activity] = {}
        self._tokens = itertools.count(1)
        self.stopping = False

    @contextmanager
    def running(self, kind: str, label: str = ""):
        """Marks work in progress (a parse) that a shutdown may stop."""
        token = self._add(kind, label, writing=False)
        try:
            yield
        finally:
            self._remove(token)

    @contextmanager
    def writing(self, kind: str, label: str = ""):
        """Marks a write of results; ``prepare-exit`` refuses while one is open."""
        token = self._add(kind, label, writing=True)
        try:
            yield
        finally:
            self._remove(token)

    def writers(self) -> list[Activity]:
        with self._lock:
            return [a for a in self._active.values() if a.writing]

    def all(self) -> list[Activity]:
        with self._lock:
            return list(self._active.values())

    def wait_for_writers(self, timeout: float) -> bool:
        deadline = time.monotonic() + timeout
        with self._lock:
            while any(a.writing for a in self._active.values()):
                left = deadline - time.monotonic()
                if left <= 0:
                    return False
                self._lock.wait(left)
        return True

    def _add(self, kind: str, label: str, writing: bool) -> int:
        with self._lock:
            token = next(self._tokens)
            self._active[token] = Activity(token, kind, label, writing, time.monotonic())
            return token

    def _remove(self, token: int) -> None:
        with self._lock:
            self._active.pop(token, None)
            self._lock.notify_all()
