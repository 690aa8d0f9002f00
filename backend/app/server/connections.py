"""How many connections the server holds, and for how long one may stay silent or slow.

Every connection has a thread and a file descriptor. A client that opens connections and sends
nothing (or sends a request head, or its body, byte by byte) would otherwise hold both until its
time-out, and enough of them exhaust the descriptors: then nobody, the shell included, is
answered.

So: a connection that has sent nothing for ``silent_s`` seconds is closed, so is one whose
request head is not complete ``head_s`` seconds after its first byte, and one whose body has not
arrived ``body_s`` seconds (plus a second for each ``BODY_RATE`` bytes it declared) after its
head. When more than ``limit`` connections are open, the oldest waiting ones (silent first, then
those sending a head, then those sending a body) are closed to make room. A request being
answered is never closed, and a new connection is never turned away: a real client sends its
request at once and so is never the oldest waiting one.
"""

from __future__ import annotations

import resource
import socket
import threading
import time
from collections import OrderedDict

DEFAULT_SILENT_S = 10.0
DEFAULT_HEAD_S = 10.0
DEFAULT_BODY_S = 10.0
BODY_RATE = 256 * 1024   # bytes a second a body may take at the slowest (on loopback it takes far less)


def default_limit() -> int:
    """A quarter of the descriptors this process may open, between 16 and 256."""
    soft, _ = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft == resource.RLIM_INFINITY:
        return 256
    return max(16, min(256, soft // 4))


class ConnectionGate:
    def __init__(self, limit: int | None = None, silent_s: float = DEFAULT_SILENT_S,
                 head_s: float = DEFAULT_HEAD_S, body_s: float = DEFAULT_BODY_S) -> None:
        self.limit = limit or default_limit()
        self.silent_s = silent_s
        self.head_s = head_s
        self.body_s = body_s
        self._lock = threading.Lock()
        # The waiting connections, each oldest first, with the time it may wait until.
        self._silent: OrderedDict[socket.socket, float] = OrderedDict()   # nothing received yet
        self._heads: OrderedDict[socket.socket, float] = OrderedDict()    # head not complete
        self._bodies: OrderedDict[socket.socket, float] = OrderedDict()   # body not complete
        self._cut: set[socket.socket] = set()                               # ended, thread not done yet
        self._open = 0

    def admit(self, sock: socket.socket) -> None:
        """A connection was accepted; closes the oldest waiting ones while over the limit."""
        victims = []
        with self._lock:
            self._open += 1
            self._silent[sock] = time.monotonic() + self.silent_s
            while self._open - len(self._cut) > self.limit:
                victim = self._oldest_waiting(spare=sock)
                if victim is None:
                    break
                victims.append(victim)
        for victim in victims:
            _cut(victim)

    def shed(self) -> bool:
        """Closes the oldest waiting connection (descriptors ran out); False when none waits."""
        with self._lock:
            victim = self._oldest_waiting()
        if victim is not None:
            _cut(victim)
        return victim is not None

    def _oldest_waiting(self, spare: socket.socket | None = None) -> socket.socket | None:
        """Takes the oldest waiting connection but ``spare`` out of the gate (lock held)."""
        for waiting in (self._silent, self._heads, self._bodies):
            for sock in waiting:
                if sock is not spare:
                    del waiting[sock]
                    self._cut.add(sock)
                    return sock
        return None

    def started(self, sock: socket.socket) -> None:
        """The first bytes of a request arrived."""
        with self._lock:
            if self._silent.pop(sock, None) is not None:
                self._heads[sock] = time.monotonic() + self.head_s

    def reading_body(self, sock: socket.socket, length: int) -> None:
        """The request head is read; its body of ``length`` bytes is awaited."""
        with self._lock:
            self._silent.pop(sock, None)
            if self._heads.pop(sock, None) is not None:
                self._bodies[sock] = time.monotonic() + self.body_s + length / BODY_RATE

    def handling(self, sock: socket.socket) -> None:
        """The request is read; the handler runs as long as it needs."""
        with self._lock:
            self._forget(sock)

    def closed(self, sock: socket.socket) -> None:
        with self._lock:
            self._open -= 1
            self._forget(sock)
            self._cut.discard(sock)

    def _forget(self, sock: socket.socket) -> None:
        self._silent.pop(sock, None)
        self._heads.pop(sock, None)
        self._bodies.pop(sock, None)

    def sweep(self) -> None:
        """Closes the waiting connections whose time is up."""
        now = time.monotonic()
        with self._lock:
            late = [s for waiting in (self._silent, self._heads, self._bodies) for s, until in waiting.items() if now > until]
            for sock in late:
                self._forget(sock)
                self._cut.add(sock)
        for sock in late:
            _cut(sock)

    def open_count(self) -> int:
        with self._lock:
            return self._open


def _cut(sock: socket.socket) -> None:
    """Ends a connection from outside its thread: its pending read returns at once."""
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
