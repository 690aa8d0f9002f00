"""The process pool that runs parses, so that the server's threads keep answering.

A parse holds the interpreter lock for its whole run; in a worker process it cannot stall the
server. Workers start through "forkserver" (or "spawn"): never by forking a process that has
already loaded the parser module.

Each worker process has a thread of the server that hands it one job at a time, so a job's fate
is its own: a job past its time limit has its worker stopped and raises ``PoolTimeout``, a job
whose worker dies raises ``WorkerDied``, and in both cases that one worker is replaced while
the other jobs run on. Jobs wait in one queue; the time limit counts from when a worker starts
the job, so jobs queued behind slow ones are not timed out for waiting.
"""

from __future__ import annotations

import concurrent.futures
import gc
import multiprocessing
import multiprocessing.connection
import os
import pickle
import queue
import threading
from typing import Any, Callable


class PoolTimeout(Exception):
    """The function did not finish in time; its worker was stopped."""


class PoolStopped(Exception):
    """The pool was shut down before the function finished."""


class WorkerDied(Exception):
    """The worker process running the function ended without an answer (killed, crashed)."""


class WorkerError(Exception):
    """An exception raised in a worker that cannot cross the process boundary as itself (the
    parser's own exception class): its text, and the original class name in ``kind``."""

    def __init__(self, message: str, kind: str = ""):
        super().__init__(message)
        self.kind = kind

    def __reduce__(self):
        return (WorkerError, (str(self), self.kind))


def _portable(error: BaseException) -> BaseException:
    try:
        pickle.loads(pickle.dumps(error))
        return error
    except Exception:
        return WorkerError(str(error), type(error).__qualname__)


def _die_with_parent() -> None:
    """The worker ends once the server that owns it is gone, so a server killed outright
    leaves no parse workers behind. A worker inside a parse notices when that parse ends (the
    parse holds the interpreter lock)."""
    parent = multiprocessing.parent_process()
    if parent is None:
        return

    def watch() -> None:
        multiprocessing.connection.wait([parent.sentinel])
        os._exit(1)

    threading.Thread(target=watch, name="server-watch", daemon=True).start()


# How much lower than the server's the workers' scheduling priority is. A parse keeps every core
# busy (the parser has threads of its own in each worker); at a lower priority the server's
# threads still get a core at once when a request comes, so the shell's calls are answered in time.
WORKER_NICENESS = 10


def _lower_priority() -> None:
    try:
        os.nice(WORKER_NICENESS)   # before the parser starts its threads: they inherit it
    except OSError:
        pass


def _worker_main(conn) -> None:
    """A worker process: runs one job at a time from its pipe and sends back the outcome. A job
    runs without the interpreter's cycle collector, which would walk the millions of objects a
    parse's columns make again and again (their memory is freed by reference counting); the
    cycles a job leaves are collected after it."""
    _lower_priority()
    _die_with_parent()
    gc.disable()
    while True:
        try:
            fn, args, kwargs = conn.recv()
        except (EOFError, OSError):
            return
        except Exception as error:   # the job's function or arguments cannot be loaded here
            conn.send((False, _portable(error)))
            continue
        try:
            outcome = (True, fn(*args, **kwargs))
        except Exception as error:
            outcome = (False, _portable(error))
        try:
            conn.send(outcome)
        except Exception as error:   # a result that cannot be pickled
            conn.send((False, WorkerError(f"the result could not be sent back: {error}", type(error).__qualname__)))
        del outcome
        gc.collect()


class _Job:
    __slots__ = ("future", "fn", "args", "kwargs", "timeout")

    def __init__(self, fn, args, kwargs, timeout):
        self.future: concurrent.futures.Future = concurrent.futures.Future()
        self.fn, self.args, self.kwargs, self.timeout = fn, args, kwargs, timeout


class _Worker:
    """One worker process and the server thread that feeds it."""

    def __init__(self, pool: "ParsePool", index: int) -> None:
        self.pool = pool
        self.process = None
        self.conn = None
        self.job: _Job | None = None   # the job sent to this worker and not answered yet (diagnostics)
        self.thread = threading.Thread(target=self._serve, name=f"parse-worker-{index}", daemon=True)

    def pid(self) -> int | None:
        process = self.process
        return process.pid if process is not None and process.is_alive() else None

    def _start(self) -> None:
        ours, theirs = self.pool._context.Pipe()
        process = self.pool._context.Process(target=_worker_main, args=(theirs,), daemon=True,
                                             name="vantora-parse-worker")
        process.start()
        theirs.close()
        self.process, self.conn = process, ours

    def _stop(self) -> None:
        process, conn = self.process, self.conn
        self.process = self.conn = None
        if process is not None:
            try:
                process.kill()   # also ends a stopped (SIGSTOP) process
            except (OSError, AttributeError):
                pass
            process.join(5)
        if conn is not None:
            conn.close()

    def _serve(self) -> None:
        while True:
            job = self.pool._jobs.get()
            if job is None:
                break
            if not job.future.set_running_or_notify_cancel():
                continue
            if self.pool._stopped:
                job.future.set_exception(PoolStopped("the parse pool is shut down"))
                continue
            try:
                outcome = self._run(job)
            except BaseException as error:   # never lose a job's answer
                outcome = (False, error)
            finally:
                self.job = None
            ok, value = outcome
            if ok:
                job.future.set_result(value)
            else:
                job.future.set_exception(value)
        self._stop()

    def _run(self, job: _Job) -> tuple[bool, Any]:
        if self.process is None or not self.process.is_alive():
            self._stop()
            self._start()
        try:
            self.conn.send((job.fn, job.args, job.kwargs))
        except (pickle.PicklingError, TypeError, AttributeError) as error:
            return False, TypeError(f"the job cannot be sent to a parse worker: {error}")
        except OSError:
            self._stop()
            return False, WorkerDied("the parse worker ended before it took the job")
        self.job = job   # in the worker's hands now: killing it fails this job
        ready = multiprocessing.connection.wait([self.conn, self.process.sentinel], job.timeout)
        if self.conn in ready:
            try:
                return self.conn.recv()
            except (EOFError, OSError):
                pass
        elif not ready:
            self._stop()
            if self.pool._stopped:
                return False, PoolStopped("the parse pool is shut down")
            return False, PoolTimeout(f"gave up after {job.timeout:g} s")
        code = None
        if self.process is not None:
            self.process.join(5)
            code = self.process.exitcode
        self._stop()
        if self.pool._stopped:
            return False, PoolStopped("the parse pool is shut down")
        return False, WorkerDied(f"the parse worker ended unexpectedly (exit code {code})")


class ParsePool:
    def __init__(self, workers: int | None = None, start_method: str = "forkserver") -> None:
        self.workers = max(1, workers or min(4, os.cpu_count() or 1))
        self._context = multiprocessing.get_context(start_method)
        self._jobs: queue.Queue[_Job | None] = queue.Queue()
        self._lock = threading.Lock()
        self._threads: list[_Worker] = []
        self._stopped = False

    def _ensure_started(self) -> None:
        with self._lock:
            if self._stopped:
                raise PoolStopped("the parse pool is shut down")
            if not self._threads:
                self._threads = [_Worker(self, i) for i in range(self.workers)]
                for worker in self._threads:
                    worker.thread.start()

    def submit(self, fn: Callable[..., Any], *args: Any, timeout: float | None = None,
               **kwargs: Any) -> concurrent.futures.Future:
        """Runs ``fn(*args, **kwargs)`` in a worker. ``fn`` must be a module-level function and
        its arguments and result picklable. With ``timeout`` (seconds from when a worker starts
        it) the job fails with ``PoolTimeout`` and its worker is replaced."""
        self._ensure_started()
        job = _Job(fn, args, kwargs, timeout)
        self._jobs.put(job)
        if self._stopped:   # shut down meanwhile: nobody may take it any more
            job.future.cancel()
        return job.future

    def run(self, fn: Callable[..., Any], *args: Any, timeout: float | None = None, **kwargs: Any) -> Any:
        """``fn``'s result, or its exception re-raised (``PoolTimeout``, ``WorkerDied`` and
        ``PoolStopped`` for the pool's own failures)."""
        future = self.submit(fn, *args, timeout=timeout, **kwargs)
        try:
            return future.result()
        except concurrent.futures.CancelledError:
            raise PoolStopped("the parse was cancelled") from None

    def worker_pids(self) -> list[int]:
        """The worker processes running now (for diagnostics and tests)."""
        with self._lock:
            workers = list(self._threads)
        return [pid for pid in (w.pid() for w in workers) if pid is not None]

    def running(self) -> dict[int, str]:
        """Worker process → name of the function it runs now (for diagnostics and tests)."""
        with self._lock:
            workers = list(self._threads)
        out = {}
        for worker in workers:
            job, pid = worker.job, worker.pid()
            if job is not None and pid is not None:
                out[pid] = getattr(job.fn, "__qualname__", repr(job.fn))
        return out

    def shutdown(self) -> None:
        """Stops every worker at once; running and waiting calls fail with ``PoolStopped``."""
        with self._lock:
            if self._stopped:
                return
            self._stopped = True
            workers = list(self._threads)
        while True:   # the waiting jobs never start
            try:
                job = self._jobs.get_nowait()
            except queue.Empty:
                break
            if job is not None and job.future.set_running_or_notify_cancel():
                job.future.set_exception(PoolStopped("the parse pool is shut down"))
        for worker in workers:
            process = worker.process
            if process is not None:
                try:
                    process.kill()
                except (OSError, AttributeError):
                    pass
            self._jobs.put(None)
        for worker in workers:
            worker.thread.join(10)
