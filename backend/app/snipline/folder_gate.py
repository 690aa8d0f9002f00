"""Writes to the editor's folder and a move of that folder exclude each other: any number of
writes at once, or one move. A move waits for the writes under way and holds new ones until it
has ended, so every file lands either in the old folder before it is copied or in the new one.
Holds that last as long as a job (an export's work folder) are waited for before new writes are
held, so that nothing else waits for an export to end."""

from __future__ import annotations

import threading
from contextlib import contextmanager
from typing import Callable, Iterator


class FolderGate:
    def __init__(self) -> None:
        self._cond = threading.Condition()
        self._writes = 0
        self._kept = 0           # of the writes, those that outlive their block (``kept``)
        self._claimed = False    # a move owns the gate
        self._holding = False    # new writes wait for the move
        self._mine = threading.local()   # how deep this thread's own writes nest

    @contextmanager
    def writing(self) -> Iterator[None]:
        """One write (or read-then-write) of the folder; waits while a move runs. A thread that
        already writes never waits here (its outer write holds the move off)."""
        depth = getattr(self._mine, "depth", 0)
        with self._cond:
            while depth == 0 and self._holding:
                self._cond.wait()
            self._writes += 1
        self._mine.depth = depth + 1
        try:
            yield
        finally:
            self._mine.depth = depth
            self._release()

    def kept(self) -> Callable[[], None]:
        """Inside ``writing()``: one more write that outlives the block (an export's work folder,
        used until its job ends); answers the call that ends it."""
        if not getattr(self._mine, "depth", 0):
            raise RuntimeError("kept() belongs inside writing()")
        with self._cond:
            self._writes += 1
            self._kept += 1
        released = threading.Event()

        def release() -> None:
            if not released.is_set():
                released.set()
                with self._cond:
                    self._kept -= 1
                self._release()
        return release

    def _release(self) -> None:
        with self._cond:
            self._writes -= 1
            self._cond.notify_all()

    @contextmanager
    def moving(self, cancelled: threading.Event | None = None) -> Iterator[bool]:
        """The folder alone: waits for the kept writes to end while other writes go on, then
        holds new writes and waits for those under way (a kept write begun meanwhile lets the
        writes go on again until it has ended). Yields False when ``cancelled`` was set while
        waiting (nothing may be moved then)."""
        stopped = lambda: cancelled is not None and cancelled.is_set()
        with self._cond:
            while self._claimed:
                self._cond.wait()
            self._claimed = True
            while not stopped():
                while self._kept and not stopped():
                    self._cond.wait(0.2)
                self._holding = True
                while self._writes and not self._kept and not stopped():
                    self._cond.wait(0.2)
                if not self._kept:
                    break
                self._holding = False
                self._cond.notify_all()
            alone = not self._writes
        try:
            yield alone
        finally:
            with self._cond:
                self._claimed = self._holding = False
                self._cond.notify_all()
