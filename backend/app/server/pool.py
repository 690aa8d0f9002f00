"""The process pool that runs parses, so that the server's threads keep answering.

A parse holds the interpreter lock for its whole run; in a worker process it cannot stall the
server. Workers start through "forkserver" (or "spawn"): never by forking a process that has
already loaded the parser module.
"""

from __future__ import annotations

import concurrent.futures
import multiprocessing
import multiprocessing.connection
import os
import pickle
import threading
from typing import Any, Callable


class PoolTimeout(Exception):
    """The function did not finish in time; its worker was stopped."""


class PoolStopped(Exception):
    """The pool was shut down (or its workers ended) before the function finished."""


class WorkerError(Exception):
    """An exception raised in a worker that cannot cross the process boundary as itself (the
    parser's own exception class): its text, and the original class name in ``kind``."""

    def __init__(self, message: str, kind: str = ""):
        super().__init__(message)
        self.kind = kind

    def __reduce__(self):
        return (WorkerError, (str(self), self.kind))


def _invoke(fn: Callable[..., Any], args: tuple, kwargs: dict) -> Any:
    try:
        return fn(*args, **kwargs)
    except Exception as error:
        try:
            pickle.loads(pickle.dumps(error))
        except Exception:
            raise WorkerError(str(error), type(error).__qualname__) from None
        raise


def _die_with_parent() -> None:
    """Worker start-up: the worker ends once the server that owns the pool is gone, so a server
    killed outright leaves no parse workers behind. Each worker holds the fork server's
    liveness pipe and the call queue's write end, so neither the fork server nor the queue
    would ever tell it; the server's own end of the worker's data pipe does. A worker inside a
    parse notices when that parse ends (the parse holds the interpreter lock)."""
    parent = multiprocessing.parent_process()
    if parent is None:
        return

    def watch() -> None:
        multiprocessing.connection.wait([parent.sentinel])
        os._exit(1)

    threading.Thread(target=watch, name="server-watch", daemon=True).start()


class ParsePool:
    def __init__(self, workers: int | None = None, start_method: str = "forkserver") -> None:
        self.workers = max(1, workers or min(4, os.cpu_count() or 1))
        self._context = multiprocessing.get_context(start_method)
        self._lock = threading.Lock()
        self._executor: concurrent.futures.ProcessPoolExecutor | None = None
        self._stopped = False

    def _current(self) -> concurrent.futures.ProcessPoolExecutor:
        with self._lock:
            if self._stopped:
                raise PoolStopped("the parse pool is shut down")
            if self._executor is None:
                self._executor = concurrent.futures.ProcessPoolExecutor(
                    self.workers, mp_context=self._context, initializer=_die_with_parent)
            return self._executor

    def submit(self, fn: Callable[..., Any], *args: Any, **kwargs: Any) -> concurrent.futures.Future:
        """Runs ``fn(*args, **kwargs)`` in a worker. ``fn`` must be a module-level function and
        its arguments and result picklable."""
        try:
            return self._current().submit(_invoke, fn, args, kwargs)
        except concurrent.futures.process.BrokenProcessPool:
            self._replace(self._executor)
            return self._current().submit(_invoke, fn, args, kwargs)

    def run(self, fn: Callable[..., Any], *args: Any, timeout: float | None = None, **kwargs: Any) -> Any:
        """``fn``'s result, or its exception re-raised. After ``timeout`` seconds the workers are
        stopped (a parse cannot be interrupted otherwise), other calls in flight fail with
        ``PoolStopped``, and ``PoolTimeout`` is raised."""
        executor = self._current()
        try:
            future = executor.submit(_invoke, fn, args, kwargs)
        except concurrent.futures.process.BrokenProcessPool:
            self._replace(executor)
            executor = self._current()
            future = executor.submit(_invoke, fn, args, kwargs)
        try:
            return future.result(timeout=timeout)
        except concurrent.futures.TimeoutError:
            self._replace(executor)
            raise PoolTimeout(f"gave up after {timeout:g} s") from None
        except concurrent.futures.process.BrokenProcessPool:
            self._replace(executor)
            raise PoolStopped("the parse worker ended before the result was ready") from None
        except concurrent.futures.CancelledError:
            raise PoolStopped("the parse was cancelled") from None

    def _replace(self, executor: concurrent.futures.ProcessPoolExecutor | None) -> None:
        with self._lock:
            if executor is None or self._executor is not executor:
                return
            self._executor = None
        _kill(executor)

    def shutdown(self) -> None:
        """Stops every worker at once; running calls fail with ``PoolStopped``."""
        with self._lock:
            self._stopped = True
            executor, self._executor = self._executor, None
        if executor is not None:
            _kill(executor)


def _kill(executor: concurrent.futures.ProcessPoolExecutor) -> None:
    processes = list((getattr(executor, "_processes", None) or {}).values())
    for process in processes:
        try:
            process.kill()
        except (OSError, AttributeError):
            pass
    executor.shutdown(wait=False, cancel_futures=True)
    for process in processes:
        process.join(5)
