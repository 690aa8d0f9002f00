"""How many connections the server holds, and for how long one may stay silent.

Every connection has a thread and a file descriptor. A client that opens connections and sends
nothing (or sends a request head byte by byte) would otherwise hold both until its time-out,
and enough of them exhaust the descriptors: then nobody, the shell included, is answered.

So: a connection that has sent nothing for ``silent_s`` seconds is closed, so is one whose
request head is not complete ``head_s`` seconds after its first byte, and when more than
``limit`` connections are open the oldest silent ones are closed to make room. A new
connection is never turned away: a real client sends its request at once and so is never the
oldest silent one.
"""

from __future__ import annotations

import resource
import socket
import threading
import time
from collections import OrderedDict

DEFAULT_SILENT_S = 10.0
DEFAULT_HEAD_S = 10.0


def default_limit() -> int:
    """A quarter of the descriptors this process may open, between 16 and 256."""
    soft, _ = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft == resource.RLIM_INFINITY:
        return 256
    return max(16, min(256, soft // 4))


class ConnectionGate:
    def __init__(self, limit: int | None = None, silent_s: float = DEFAULT_SILENT_S,
                 head_s: float = DEFAULT_HEAD_S) -> None:
        self.limit = limit or default_limit()
        self.silent_s = silent_s
        self.head_s = head_s
        self._lock = threading.Lock()
        self._silent: OrderedDict[socket.socket, float] = OrderedDict()   # nothing received yet
        self._heads: dict[socket.socket, float] = {}                        # head not complete
        self._cut: set[socket.socket] = set()                               # ended, thread not done yet
        self._open = 0

    def admit(self, sock: socket.socket) -> None:
        """A connection was accepted; closes the oldest silent ones while over the limit."""
        victims = []
        with self._lock:
            self._open += 1
            self._silent[sock] = time.monotonic()
            # The newest (this one) is last and never a victim.
            while self._open - len(self._cut) > self.limit and len(self._silent) > 1:
                victim = self._silent.popitem(last=False)[0]
                self._cut.add(victim)
                victims.append(victim)
        for victim in victims:
            _cut(victim)

    def started(self, sock: socket.socket) -> None:
        """The first bytes of a request arrived."""
        with self._lock:
            if self._silent.pop(sock, None) is not None:
                self._heads[sock] = time.monotonic()

    def handling(self, sock: socket.socket) -> None:
        """The request head is read; the handler runs as long as it needs."""
        with self._lock:
            self._silent.pop(sock, None)
            self._heads.pop(sock, None)

    def closed(self, sock: socket.socket) -> None:
        with self._lock:
            self._open -= 1
            self._silent.pop(sock, None)
            self._heads.pop(sock, None)
            self._cut.discard(sock)

    def sweep(self) -> None:
        """Closes silent connections past ``silent_s`` and heads past ``head_s``."""
        now = time.monotonic()
        with self._lock:
            late = [s for s, since in self._silent.items() if now - since > self.silent_s]
            late += [s for s, since in self._heads.items() if now - since > self.head_s]
            for sock in late:
                self._silent.pop(sock, None)
                self._heads.pop(sock, None)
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
