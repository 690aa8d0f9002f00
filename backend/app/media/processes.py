"""The FFmpeg and ffprobe processes the backend starts: an argument vector (never a shell), a
process group of their own, a time limit, a memory limit, and an end when the backend stops.

The memory limit is on what a child really holds (its resident memory, watched while it runs):
a limit on its address space or data would count the stacks FFmpeg reserves for its hundreds of
threads, which depend on the machine's cores rather than on the work. A child past its limit is
ended like one past its time.

Every child is started from one long-lived launcher thread. Where util-linux's ``setpriv`` is
present the child also carries a parent-death signal, so a backend killed outright takes its
encoders with it; that signal follows the thread that started the child, which is why that
thread lives as long as the process. The groups of the running children are also noted in a
ledger file with each one's start time, and a backend that starts after a crash ends the groups
it finds there that are still those processes.
"""

from __future__ import annotations

import functools
import json
import logging
import os
import queue
import shutil
import signal
import subprocess
import threading
import time
from concurrent.futures import Future
from dataclasses import dataclass
from pathlib import Path
from typing import Sequence

from server.atomic_files import write_atomic
from server.routing import ApiError

log = logging.getLogger("vantora.media")

TERMINATE_GRACE_SECONDS = 2.0
SPAWN_WAIT_SECONDS = 5.0
POLL_SECONDS = 0.05
# What a child may hold unless its caller sizes the limit: a probe, a decode check, a preview
# segment or a waveform needs a fraction of it; a runaway input is ended.
DEFAULT_MEMORY_LIMIT = 2 << 30
_PAGE = os.sysconf("SC_PAGE_SIZE")


class MediaTimeout(Exception):
    """The child ran past its time limit and was ended with its process group."""


class MediaStopped(Exception):
    """The child was ended because its job was cancelled or the backend is stopping."""


@dataclass
class Completed:
    returncode: int
    stdout: bytes
    stderr: bytes

    def stderr_tail(self, lines: int = 6) -> str:
        text = self.stderr.decode("utf-8", errors="replace").strip().splitlines()
        return "\n".join(text[-lines:])


def resident_bytes(pid: int) -> int:
    """The memory a process holds now (0 when it has ended)."""
    try:
        with open(f"/proc/{pid}/statm", "rb") as f:
            return int(f.read().split()[1]) * _PAGE
    except (OSError, ValueError, IndexError):
        return 0


def over_memory(child: subprocess.Popen, limit: int | None) -> bool:
    return bool(limit) and resident_bytes(child.pid) > limit


def _kill_group(pid: int, sig: int) -> None:
    try:
        os.killpg(pid, sig)
    except (ProcessLookupError, PermissionError):
        pass


class MediaProcesses:
    """Starts children, remembers them until they end, and ends them all on ``stop_all``."""

    def __init__(self, ledger: Path | None = None) -> None:
        self._ledger = ledger
        self._lock = threading.Lock()
        self._ledger_lock = threading.Lock()
        self._running: dict[int, subprocess.Popen] = {}
        self._started: dict[int, str | None] = {}   # each child's start (``process_start``), for the ledger
        self._stopping = False
        self._spawning = 0   # starts under way: stop_all waits for them to be noted
        self._spawned = threading.Condition(self._lock)
        self._requests: "queue.Queue[tuple[list[str], dict, Future]]" = queue.Queue()
        self._setpriv = shutil.which("setpriv")
        self._launcher = threading.Thread(target=self._launch_loop, name="media-launcher", daemon=True)
        self._launcher.start()
        self._end_leftovers()

    # -- starting ---------------------------------------------------------------------------
    def _launch_loop(self) -> None:
        while True:
            argv, options, future = self._requests.get()
            if not future.set_running_or_notify_cancel():
                continue
            try:
                future.set_result(subprocess.Popen(argv, **options))
            except BaseException as error:  # reported to the caller, never kills the launcher
                future.set_exception(error)

    def spawn(self, argv: Sequence[str], *, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
              stderr=subprocess.PIPE, cwd: str | None = None) -> subprocess.Popen:
        """Starts ``argv`` in a process group of its own; raises MediaStopped while stopping."""
        argv = [str(a) for a in argv]
        if self._setpriv:
            argv = [self._setpriv, "--pdeathsig", "KILL", "--", *argv]
        options = dict(stdin=stdin, stdout=stdout, stderr=stderr, cwd=cwd, close_fds=True, process_group=0)
        with self._lock:
            if self._stopping:
                raise MediaStopped("the backend is stopping")
            self._spawning += 1
        try:
            future: Future = Future()
            self._requests.put((argv, options, future))
            child = future.result()
            started = process_start(child.pid)
            with self._lock:
                self._running[child.pid] = child
                self._started[child.pid] = started
                stopping = self._stopping
            self._write_ledger()
        finally:
            with self._lock:
                self._spawning -= 1
                self._spawned.notify_all()
        if stopping:
            self.end(child)
            raise MediaStopped("the backend is stopping")
        return child

    # -- ending -----------------------------------------------------------------------------
    def end(self, child: subprocess.Popen) -> None:
        """Ends the child's whole group: SIGTERM, then SIGKILL after a short grace."""
        if child.poll() is None:
            _kill_group(child.pid, signal.SIGTERM)
            try:
                child.wait(TERMINATE_GRACE_SECONDS)
            except subprocess.TimeoutExpired:
                _kill_group(child.pid, signal.SIGKILL)
                child.wait()
        self.forget(child)

    def forget(self, child: subprocess.Popen) -> None:
        with self._lock:
            self._running.pop(child.pid, None)
            self._started.pop(child.pid, None)
        self._write_ledger()

    def stop_all(self) -> None:
        """Ends every running child; later spawns are refused. A child being started meanwhile
        is waited for and ended too, so once this returns no child runs and the ledger is not
        written again (the data folder may be removed)."""
        with self._lock:
            self._stopping = True
            self._spawned.wait_for(lambda: self._spawning == 0, SPAWN_WAIT_SECONDS)
            children = list(self._running.values())
        for child in children:
            self.end(child)

    def running_pids(self) -> list[int]:
        with self._lock:
            return [pid for pid, child in self._running.items() if child.poll() is None]

    # -- one run ----------------------------------------------------------------------------
    def run_answered(self, argv: Sequence[str], *, timeout: float, task: str, failed: str) -> Completed:
        """``run`` for a request that waits on it: past its time limit a 504 ("{task} took too
        long: …"), a stop of the backend a 503, a failed run a 422 ("{failed}: " and its last
        error lines)."""
        try:
            run = self.run(argv, timeout=timeout)
        except MediaTimeout as error:
            raise ApiError(504, f"{task} took too long: {error}") from None
        except MediaStopped:
            raise ApiError(503, "The backend is stopping") from None
        if run.returncode != 0:
            raise ApiError(422, f"{failed}: {run.stderr_tail(2)}")
        return run

    def run(self, argv: Sequence[str], *, timeout: float, input_bytes: bytes | None = None,
            cancel: threading.Event | None = None, memory_limit: int | None = DEFAULT_MEMORY_LIMIT) -> Completed:
        """Runs ``argv`` to its end and collects its output; ends its group on time-out or cancel.
        A child that holds more than ``memory_limit`` bytes (None: no limit) is ended and answered
        as a failed run whose error output says so."""
        child = self.spawn(argv, stdin=subprocess.PIPE if input_bytes is not None else subprocess.DEVNULL)
        result: dict = {}

        def communicate() -> None:
            try:
                result["out"] = child.communicate(input_bytes)
            except BaseException as error:  # the pipes closed under it: the child was ended
                result["error"] = error

        reader = threading.Thread(target=communicate, name="media-run", daemon=True)
        reader.start()
        deadline = time.monotonic() + timeout
        too_large = False
        try:
            while reader.is_alive():
                reader.join(POLL_SECONDS)
                if over_memory(child, memory_limit):
                    too_large = True
                    self.end(child)
                    break
                if cancel is not None and cancel.is_set():
                    self.end(child)
                    raise MediaStopped("cancelled")
                if self._stopping:
                    self.end(child)
                    raise MediaStopped("the backend is stopping")
                if time.monotonic() > deadline:
                    self.end(child)
                    raise MediaTimeout(f"{os.path.basename(str(argv[0]))} ran longer than {timeout:.0f} s")
        finally:
            if child.poll() is not None:
                self.forget(child)
        reader.join()
        out, err = result.get("out", (b"", b""))
        self.forget(child)
        if too_large:
            name = os.path.basename(str(argv[0]))
            err = (err or b"") + f"\n{name} was ended: it took more than {memory_limit >> 20} MB of memory".encode()
            return Completed(child.returncode if child.returncode else -9, out or b"", err)
        return Completed(child.returncode, out or b"", err or b"")

    # -- the ledger -------------------------------------------------------------------------
    def _write_ledger(self) -> None:
        if self._ledger is None:
            return
        with self._ledger_lock:
            pids = self.running_pids()
            with self._lock:
                started = {str(pid): self._started.get(pid) for pid in pids}
            try:
                if not pids:
                    self._ledger.unlink(missing_ok=True)
                    return
                self._ledger.parent.mkdir(parents=True, exist_ok=True)
                # Not flushed to disk: after a power loss no child runs that it could name.
                write_atomic(self._ledger, json.dumps({"backend_pid": os.getpid(), "groups": pids,
                                                       "started": started}).encode("utf-8"), durable=False)
            except OSError as error:
                log.warning("media ledger %s: %s", self._ledger, error)

    def _end_leftovers(self) -> None:
        """Groups a previous backend noted and could not end (it was killed): ended now when the
        process is still the one noted (the same start, so not a later process that got its
        number) and runs one of our tools. A ledger without start times names no group."""
        if self._ledger is None or not self._ledger.is_file():
            return
        try:
            noted = json.loads(self._ledger.read_text(encoding="utf-8"))
        except (OSError, ValueError):
            noted = {}
        if isinstance(noted, dict) and noted.get("backend_pid") != os.getpid():
            started = noted.get("started") if isinstance(noted.get("started"), dict) else {}
            for pid in noted.get("groups") or []:
                if not (isinstance(pid, int) and pid > 1):
                    continue
                when = started.get(str(pid))
                if isinstance(when, str) and process_start(pid) == when and _is_media_tool(pid):
                    log.info("ending the media process group %d a previous backend left", pid)
                    _kill_group(pid, signal.SIGKILL)
        self._ledger.unlink(missing_ok=True)


def process_start(pid: int) -> str | None:
    """When the process ``pid`` started: the boot's identity and the start time in clock ticks
    since that boot (``/proc/<pid>/stat``), which no later process with the same number shares;
    None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            fields = f.read().rsplit(b")", 1)[1].split()
        return f"{_boot_id()}:{int(fields[19])}"
    except (OSError, IndexError, ValueError):
        return None


@functools.cache
def _boot_id() -> str:
    try:
        return Path("/proc/sys/kernel/random/boot_id").read_text(encoding="ascii").strip()
    except OSError:
        return ""


def _is_media_tool(pid: int) -> bool:
    try:
        cmdline = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
    except OSError:
        return False
    names = {os.path.basename(part.decode("utf-8", "replace")) for part in cmdline[:4]}
    return bool(names & {"ffmpeg", "ffprobe", "setpriv"})
