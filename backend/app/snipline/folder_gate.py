"""Writes to the editor's folder and a move of that folder exclude each other: any number of
writes at once, or one move. A move waits for the writes under way and holds new ones until it
has ended, so every file lands either in the old folder before it is copied or in the new one."""

from __future__ import annotations

import threading
from contextlib import contextmanager
from typing import Callable, Iterator


class FolderGate:
    def __init__(self) -> None:
        self._cond = threading.Condition()
        self._writes = 0
        self._moving = False
        self._mine = threading.local()   # how deep this thread's own writes nest

    @contextmanager
    def writing(self) -> Iterator[None]:
        """One write (or read-then-write) of the folder; waits while a move runs. A thread that
        already writes never waits here (its outer write holds the move off)."""
        depth = getattr(self._mine, "depth", 0)
        with self._cond:
            while depth == 0 and self._moving:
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
        released = threading.Event()

        def release() -> None:
            if not released.is_set():
                released.set()
                self._release()
        return release

    def _release(self) -> None:
        with self._cond:
            self._writes -= 1
            self._cond.notify_all()

    @contextmanager
    def moving(self, cancelled: threading.Event | None = None) -> Iterator[bool]:
        """The folder alone: waits for the writes under way (new ones wait from now on). Yields
        False when ``cancelled`` was set while waiting (nothing may be moved then)."""
        with self._cond:
            while self._moving:
                self._cond.wait()
            self._moving = True
            while self._writes and not (cancelled is not None and cancelled.is_set()):
                self._cond.wait(0.2)
            alone = not self._writes
        try:
            yield alone
        finally:
            with self._cond:
                self._moving = False
                self._cond.notify_all()
