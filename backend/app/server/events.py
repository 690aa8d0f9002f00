"""Fan-out of server-sent events to every open ``GET /api/demos/stream``."""

from __future__ import annotations

import queue
import threading


class EventBus:
    def __init__(self, backlog: int = 64) -> None:
        self._lock = threading.Lock()
        self._subscribers: set[queue.Queue] = set()
        self._backlog = backlog
        self.closed = threading.Event()

    def subscribe(self) -> queue.Queue:
        q: queue.Queue = queue.Queue(self._backlog)
        with self._lock:
            self._subscribers.add(q)
        return q

    def unsubscribe(self, q: queue.Queue) -> None:
        with self._lock:
            self._subscribers.discard(q)

    def publish(self, event: str, data: str = "{}") -> None:
        """Sends ``event`` to every subscriber; a subscriber too slow to keep up misses it."""
        with self._lock:
            subscribers = list(self._subscribers)
        for q in subscribers:
            try:
                q.put_nowait((event, data))
            except queue.Full:
                pass

    def subscriber_count(self) -> int:
        with self._lock:
            return len(self._subscribers)

    def close(self) -> None:
        self.closed.set()
        self.publish("", "")
