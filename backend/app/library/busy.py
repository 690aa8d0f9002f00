"""Library cards being analysed right now.

"Analysing" is a state of this process, not of the card: it is kept here and shown over the
card's stored status, never written to the database. A write that fails (a full disk), a parse
that ends badly or a process that stops therefore leaves every card as it was stored.
"""

from __future__ import annotations

import threading
from collections import Counter
from contextlib import contextmanager
from typing import Iterator

SERVICE = "busy_cards"


class BusyCards:
    def __init__(self) -> None:
        self._lock = threading.Lock()
        self._counts: Counter[int] = Counter()

    @contextmanager
    def analysing(self, demo_id: int | None) -> Iterator[None]:
        if demo_id is None:
            yield
            return
        with self._lock:
            self._counts[demo_id] += 1
        try:
            yield
        finally:
            with self._lock:
                self._counts[demo_id] -= 1
                if self._counts[demo_id] <= 0:
                    del self._counts[demo_id]

    def ids(self) -> frozenset[int]:
        with self._lock:
            return frozenset(self._counts)


def busy_cards(ctx) -> BusyCards:
    """The context's register (made on first use, so areas need not load in a set order)."""
    return ctx.services.setdefault(SERVICE, BusyCards())
