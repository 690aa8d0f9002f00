"""A call run beside the caller's own work in a forked copy of its process.

A parse worker holds the interpreter lock for as long as the parser runs, so two independent
pieces of one job (another parse, a long computation on data already read) run at the same time
only in two processes. The copy starts with the caller's memory (shared until either side
writes to it), makes the call, sends back its pickled result and ends; it ends with the caller
too, however the caller ends.

The copy is only a way to be faster: where fork is not available, where the copy cannot be
made, and whenever it does not deliver (the call raised, its result could not be pickled, the
copy died), the caller makes the call itself when it asks for the result. A caller therefore
meets exactly the result, and the error, of the call made in its own process.
"""

from __future__ import annotations

import os
import pickle
import signal
import warnings
from typing import Any, Callable

_PR_SET_PDEATHSIG = 1


def _end_with_parent(parent: int) -> None:
    """The copy is killed when the process that made it ends (Linux; elsewhere it runs on to
    the end of its call and finds nobody to send to)."""
    try:
        import ctypes
        libc = ctypes.CDLL(None, use_errno=True)
        libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)
    except (OSError, AttributeError):
        pass
    if os.getppid() != parent:   # the caller ended before the signal was set
        os._exit(1)


class ForkedCall:
    """``fn(*args)`` started in a forked copy now; ``result()`` its value. Use it as a context
    manager: leaving the block ends a copy whose result was never asked for."""

    def __init__(self, fn: Callable[..., Any], *args: Any):
        self._fn, self._args = fn, args
        self._pid: int | None = None
        self._read: int | None = None
        if not hasattr(os, "fork"):
            return
        try:
            read, write = os.pipe()
        except OSError:
            return
        parent = os.getpid()
        try:
            with warnings.catch_warnings():
                # The parser's own threads make every process multi-threaded; its module is
                # made to be used in forked children, and the copy runs no other thread's code.
                warnings.simplefilter("ignore", DeprecationWarning)
                pid = os.fork()
        except OSError:
            os.close(read)
            os.close(write)
            return
        if pid == 0:
            os.close(read)
            self._serve(write, parent)
        os.close(write)
        self._pid, self._read = pid, read

    def _serve(self, write: int, parent: int) -> None:
        """In the copy: make the call, send its result, end (never returns)."""
        code = 1
        try:
            _end_with_parent(parent)
            data = pickle.dumps(self._fn(*self._args), pickle.HIGHEST_PROTOCOL)
            with os.fdopen(write, "wb") as out:
                out.write(data)
            code = 0
        finally:
            os._exit(code)

    def result(self) -> Any:
        delivered = self._collect()
        if delivered is not None:
            return delivered[0]
        return self._fn(*self._args)

    def _collect(self) -> tuple[Any] | None:
        """(the copy's result,) or None when it delivered none."""
        if self._pid is None:
            return None
        read, pid = self._read, self._pid
        self._read = self._pid = None
        try:
            with os.fdopen(read, "rb") as data_in:
                data = data_in.read()
        finally:
            _, status = os.waitpid(pid, 0)
        if status != 0 or not data:
            return None
        try:
            return (pickle.loads(data),)
        except Exception:
            return None

    def close(self) -> None:
        """Ends the copy if it still runs and its result was not asked for."""
        if self._pid is None:
            return
        pid, read = self._pid, self._read
        self._pid = self._read = None
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
        os.waitpid(pid, 0)
        os.close(read)

    def __enter__(self) -> "ForkedCall":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()
