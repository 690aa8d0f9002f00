"""Export jobs: a project body rendered to an MP4 by one FFmpeg run. Jobs queue and run one at a
time; each writes under a hidden temporary name beside the output and takes the final name only
once FFmpeg finished and the file checked out. Progress comes from FFmpeg's progress output; a
cancel ends FFmpeg and removes the partial file; a job that a stop of the backend cut short is
reported "interrupted"."""

from __future__ import annotations

import functools
import logging
import os
import shutil
import subprocess
import tempfile
import threading
import time
import uuid
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable

from library.records import now_iso
from media.processes import MediaStopped, over_memory
from media.probe import ProbeError
from media.tools import ToolMissing
from server.atomic_files import AtomicFile, leftovers
from server.routing import ApiError, coded_error, optional_id
from snipline import paths
from snipline.render import project as render
from snipline.schema import BodyRefused

log = logging.getLogger("vantora.snipline.export")

STALL_SECONDS = 120.0
LIMIT_BASE_SECONDS = 300.0
LIMIT_SECONDS_PER_HD_FRAME = 0.25     # time allowed per output frame of 1920 × 1080
WRITE_EVERY_SECONDS = 1.0
MEMORY_BASE = 1 << 30
MEMORY_PICTURES_HELD = 16
MEMORY_ENCODER_PICTURES_PER_CORE = 4
ACTIVE = ("queued", "running", "cancelling")
OUTPUT_STREAM_MISMATCH = "SNIPLINE_EXPORT_STREAM_LENGTH_MISMATCH"   # a stream of the file is not as long as the plan
NAME_ATTEMPTS = 20


@dataclass
class _Running:
    id: str
    render: render.Render | None
    work_dir: Path
    output: AtomicFile   # FFmpeg writes its temporary file; it takes the final name once checked
    fallback: bool
    release: Callable[[], None]   # the job's hold on the editor's folder (its work folder)
    cancel: threading.Event = field(default_factory=threading.Event)
    started: float = field(default_factory=time.monotonic)

    @property
    def target(self) -> Path:
        return self.output.target


def memory_limit(plan: render.Render) -> int:
    """The memory FFmpeg may hold for a plan: a base, room for the output pictures the encoder's
    threads hold (one set a core), for the pictures the graph holds at once (of the output, of
    every layer on it and of every source), at most half the machine's. A 60-second 1080p60
    export of two sources on 16 cores held 1.0 GB where this allows 2.4 GB."""
    frame = 4 * plan.width * plan.height
    encoder = MEMORY_ENCODER_PICTURES_PER_CORE * (os.cpu_count() or 4)
    need = MEMORY_BASE + frame * encoder + MEMORY_PICTURES_HELD * (frame * (plan.layers + 2) + 4 * plan.source_pixels)
    try:
        physical = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES")
    except (ValueError, OSError):
        physical = 0
    return min(need, max(2 * MEMORY_BASE, physical // 2)) if physical > 0 else need


class Exports:
    def __init__(self, context, media, assets, fonts, folder) -> None:
        self.context = context
        self.store = context.store
        self.media = media
        self.assets = assets
        self.fonts = fonts
        self.folder = folder
        self._lock = threading.Condition()
        self._queue: list[_Running] = []
        self._jobs: dict[str, _Running] = {}
        self._stopping = False
        self._mark_interrupted()
        threading.Thread(target=self._work, name="snipline-export", daemon=True).start()

    # -- records ----------------------------------------------------------------------------
    def _mark_interrupted(self) -> None:
        with self.store.transaction() as conn:
            rows = conn.execute("SELECT id, output_path FROM snipline_exports WHERE status IN (?, ?, ?)", ACTIVE).fetchall()
            conn.execute("UPDATE snipline_exports SET status = 'interrupted', stage = 'error', error = ?, updated_at = ? "
                         "WHERE status IN (?, ?, ?)", ("SNIPLINE_EXPORT_INTERRUPTED", now_iso(), *ACTIVE))
        for row in rows:   # what those runs left beside their outputs
            for partial in leftovers(row["output_path"], tag=row["id"]):
                partial.unlink(missing_ok=True)

    def _update(self, job_id: str, **values) -> None:
        values["updated_at"] = now_iso()
        with self.store.transaction() as conn:
            conn.execute(f"UPDATE snipline_exports SET {', '.join(f'{k} = ?' for k in values)} WHERE id = ?",
                         (*values.values(), job_id))

    @staticmethod
    def answer(row) -> dict:
        return {"export_id": row["id"], "id": row["id"], "project_id": row["project_id"], "status": row["status"],
                "stage": row["stage"], "progress": row["progress"], "output_path": row["output_path"],
                "elapsed_seconds": row["elapsed_seconds"], "estimated_remaining_seconds": row["estimated_remaining_seconds"],
                "processed_frames": row["processed_frames"], "total_frames": row["total_frames"], "encoder": row["encoder"],
                "encoder_warning": None, "error": row["error"], "created_at": row["created_at"], "updated_at": row["updated_at"]}

    def get(self, job_id: str) -> dict:
        with self.store.read() as conn:
            row = conn.execute("SELECT * FROM snipline_exports WHERE id = ?", (job_id,)).fetchone()
        if row is None:
            raise ApiError(404, "Export not found")
        return self.answer(row)

    def listing(self, project_id: int | None, limit: int, offset: int) -> dict:
        where, values = ("WHERE project_id = ?", [project_id]) if project_id is not None else ("", [])
        with self.store.read() as conn:
            total = conn.execute(f"SELECT COUNT(*) FROM snipline_exports {where}", values).fetchone()[0]
            rows = conn.execute(f"SELECT * FROM snipline_exports {where} ORDER BY created_at DESC, rowid DESC "
                                "LIMIT ? OFFSET ?", [*values, limit, offset]).fetchall()
        return {"items": [self.answer(r) for r in rows], "total": total}

    # -- starting ---------------------------------------------------------------------------
    def _sources(self) -> render.Sources:
        def recording(source_id):
            try:
                ident = int(source_id)
            except (TypeError, ValueError):
                return None
            with self.store.read() as conn:
                row = conn.execute("SELECT path FROM recorded_clips WHERE id = ?", (ident,)).fetchone()
            return row["path"] if row else None
        # One examination per file of the plan, however many clips cut it.
        return render.Sources(functools.cache(lambda p: self.assets.info_for(Path(p))), recording)

    def _plan(self, body: dict, work_dir: Path, encoder: str, target: str) -> render.Render:
        tools = self.media.tools.get()
        fonts = self.assets.font_paths()
        threads = max(1, min(4, (os.cpu_count() or 4) // 2))
        return render.build(body, self._sources(), fonts=self.fonts, project_fonts=fonts, work_dir=work_dir,
                            ffmpeg=tools.ffmpeg, encoder=encoder, output_path=target, decoder_threads=threads)

    def start(self, project_id, body, output_path) -> dict:
        project_id = optional_id(project_id, "project_id")
        if not isinstance(body, dict):
            raise coded_error(400, "SNIPLINE_PROJECT_INVALID", message="Snipline project body must be an object")
        paths.export_file_name(body.get("output"))
        try:
            self.media.tools.capable()   # the encoders and filters this FFmpeg has
            encoder, fallback = self.media.tools.encoder_for(str(body.get("output", {}).get("encoder") or "auto")
                                                             if isinstance(body.get("output"), dict) else "auto")
        except ToolMissing as missing:
            raise coded_error(503, "MONTAGE_FFMPEG_NOT_FOUND", {"reason": missing.reason}, message=str(missing)) from None
        if encoder == "none":
            raise coded_error(503, "MONTAGE_ENCODER_ALL_FAILED", message="No H.264 encoder of this FFmpeg works")
        job_id = uuid.uuid4().hex[:12]
        with self.folder.writing():   # the work folder is the editor's: a move waits for the job's end
            work_dir = Path(tempfile.mkdtemp(prefix=f"export-{job_id}-", dir=self.folder.sub("work")))
            output = None
            try:
                plan = self._plan(body, work_dir, encoder, "/output-to-be-named")
                target = paths.export_target(output_path, plan.inputs)
                pixels = plan.width * plan.height
                paths.check_free_space(target.parent, int(plan.duration * (pixels * plan.fps * 0.12 / 8 + 48_000) + (64 << 20)))
                try:
                    output = AtomicFile(target, mode=None, replace=False, tag=job_id)
                except OSError as error:
                    raise coded_error(400, "MONTAGE_OUTPUT_PATH_INVALID", {"path": str(target)},
                                      message=f"The export cannot be written there: {error.strerror or error}") from None
                plan.argv[-1] = "file:" + str(output.path)
            except BodyRefused as refused:
                shutil.rmtree(work_dir, ignore_errors=True)
                raise refused.api_error() from None
            except BaseException:
                shutil.rmtree(work_dir, ignore_errors=True)
                if output is not None:
                    output.discard()
                raise
            job = _Running(job_id, plan, work_dir, output, fallback, self.folder.kept())
        try:
            stamp = now_iso()
            with self.store.transaction() as conn:
                conn.execute("INSERT INTO snipline_exports (id, project_id, status, stage, progress, output_path, encoder,"
                             " processed_frames, total_frames, elapsed_seconds, created_at, updated_at)"
                             " VALUES (?, ?, 'queued', 'queued', 0, ?, ?, 0, ?, 0, ?, ?)",
                             (job_id, project_id, str(target), encoder, plan.total_frames, stamp, stamp))
            with self._lock:
                if self._stopping:
                    raise ApiError(503, "The backend is stopping")
                self._jobs[job_id] = job
                self._queue.append(job)
                self._lock.notify_all()
        except BaseException:
            self._end(job)
            raise
        log.info("export %s queued: %s, %.1f s at %dx%d %d fps with %s", job_id, target, plan.duration,
                 plan.width, plan.height, plan.fps, encoder)
        return self.get(job_id)

    # -- cancelling and stopping ------------------------------------------------------------
    def cancel(self, job_id: str) -> dict:
        answer = self.get(job_id)
        with self._lock:
            job = self._jobs.get(job_id)
            if job is not None:
                job.cancel.set()
                if job in self._queue:
                    self._queue.remove(job)
                    self._jobs.pop(job_id, None)
                    self._end(job)
                    self._update(job_id, status="cancelled", stage="cancelled")
                    return self.get(job_id)
        if answer["status"] in ("running",):
            self._update(job_id, status="cancelling", stage="cancelling")
        return self.get(job_id)

    def stop(self) -> None:
        """A stop of the backend: every queued and running job is interrupted."""
        with self._lock:
            self._stopping = True
            jobs = list(self._jobs.values())
            queued = list(self._queue)
            self._queue.clear()
            self._lock.notify_all()
        for job in jobs:
            job.cancel.set()
            self._update(job.id, status="interrupted", stage="error", error="SNIPLINE_EXPORT_INTERRUPTED")
        for job in queued:   # the running one ends its own
            self._end(job)

    # -- running ------------------------------------------------------------------------------
    def _work(self) -> None:
        while True:
            with self._lock:
                while not self._queue and not self._stopping:
                    self._lock.wait()
                if self._stopping:
                    return
                job = self._queue.pop(0)
            try:
                self._run(job)
            except Exception:  # a job's own failure never ends the worker
                log.exception("export %s failed", job.id)
                self._update(job.id, status="error", stage="error", error="The export failed inside the backend")
            finally:
                with self._lock:
                    self._jobs.pop(job.id, None)
                self._end(job)

    @staticmethod
    def _end(job: _Running) -> None:
        """What a job leaves: its work folder and an output file that was not named go, and the
        editor's folder is free of it."""
        try:
            shutil.rmtree(job.work_dir, ignore_errors=True)
            job.output.discard()
        finally:
            job.release()

    def _limit(self, plan: render.Render) -> float:
        return LIMIT_BASE_SECONDS + plan.total_frames * LIMIT_SECONDS_PER_HD_FRAME * plan.width * plan.height / (1920 * 1080)

    def _run(self, job: _Running) -> None:
        plan = job.render
        stage = ("fallback_" if job.fallback else "") + "concat"
        self._update(job.id, status="running", stage=stage)
        script = job.work_dir / "graph.txt"
        script.write_text(plan.script, encoding="utf-8")
        argv = [str(script) if a == "SCRIPT" else a for a in plan.argv]
        try:
            child = self.media.processes.spawn(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        except MediaStopped:
            return
        errors: list[bytes] = []
        reader = threading.Thread(target=lambda: errors.extend(child.stderr.readlines()[-40:]), daemon=True)
        reader.start()
        progress = {"value": 0.0, "frames": 0, "seen": time.monotonic(), "end": False}

        def follow() -> None:
            last_write = 0.0
            for raw in child.stdout:
                key, _, value = raw.decode("ascii", "replace").strip().partition("=")
                if key == "frame" and value.isdigit():
                    progress["frames"] = int(value)
                elif key == "out_time_us" and value.lstrip("-").isdigit():
                    progress["value"] = max(0.0, min(0.999, int(value) / 1e6 / max(1e-3, plan.duration)))
                elif key == "progress":
                    progress["seen"] = time.monotonic()
                    progress["end"] = value == "end"
                    now = time.monotonic()
                    if now - last_write >= WRITE_EVERY_SECONDS:
                        last_write = now
                        elapsed = now - job.started
                        p = progress["value"]
                        self._update(job.id, progress=round(p, 4), processed_frames=progress["frames"],
                                     elapsed_seconds=round(elapsed, 1),
                                     estimated_remaining_seconds=round(elapsed * (1 - p) / p, 1) if p > 0.01 else None)

        follower = threading.Thread(target=follow, daemon=True)
        follower.start()
        limit = self._limit(plan)
        memory = memory_limit(plan)
        outcome = None
        while child.poll() is None:
            follower.join(0.2)
            if job.cancel.is_set():
                outcome = "cancelled"
            elif over_memory(child, memory):
                outcome = f"FFmpeg took more than {memory >> 20} MB of memory, the most this export may take"
            elif time.monotonic() - progress["seen"] > STALL_SECONDS:
                outcome = f"FFmpeg made no progress for {STALL_SECONDS:.0f} s"
            elif time.monotonic() - job.started > limit:
                outcome = f"The export ran longer than its limit of {limit:.0f} s"
            if outcome:
                self.media.processes.end(child)
                break
        child.wait()
        follower.join(5)
        reader.join(5)
        for pipe in (child.stdout, child.stderr):
            pipe.close()
        self.media.processes.forget(child)
        elapsed = round(time.monotonic() - job.started, 1)   # the worker removes an output not named
        if outcome == "cancelled" or (job.cancel.is_set() and self._stopping):
            if not self._stopping:
                self._update(job.id, status="cancelled", stage="cancelled", elapsed_seconds=elapsed,
                             estimated_remaining_seconds=None)
            return
        if outcome or child.returncode != 0:
            tail = b"".join(errors).decode("utf-8", "replace").strip().splitlines()[-3:]
            message = outcome or f"FFmpeg exited with {child.returncode}: {' '.join(tail)[:400]}"
            self._update(job.id, status="error", stage="error", error=message, elapsed_seconds=elapsed)
            return
        self._update(job.id, stage="validating", progress=0.999, processed_frames=progress["frames"])
        problem = self._check(job.output.path, plan)
        if problem:
            self._update(job.id, status="error", stage="error", error=problem, elapsed_seconds=elapsed)
            return
        wanted = job.target
        try:
            for _ in range(NAME_ATTEMPTS):   # a file that appeared under the name meanwhile is kept
                job.output.target = paths.export_target(str(wanted), [])
                try:
                    final = job.output.commit()
                    break
                except FileExistsError:
                    continue
            else:
                raise OSError(f"no free name beside {job.target}")
        except (OSError, ApiError) as error:
            self._update(job.id, status="error", stage="error", error=f"The finished file could not be named: {error}")
            return
        self._update(job.id, status="done", stage="done", progress=1.0, output_path=str(final),
                     processed_frames=plan.total_frames, elapsed_seconds=elapsed, estimated_remaining_seconds=0)
        log.info("export %s done in %.1f s: %s", job.id, elapsed, final)

    def _check(self, path: Path, plan: render.Render) -> str | None:
        try:
            info = self.media.prober.probe(path)
        except (ProbeError, OSError) as error:
            return f"The written file does not play: {error}"
        if info.kind != "video" or (info.width, info.height) != (plan.width, plan.height):
            return f"The written file is {info.width}×{info.height}, not {plan.width}×{plan.height}"
        tolerance = 0.25 + 2 / plan.fps
        try:
            lengths = self.media.prober.stream_lengths(path)
        except (ProbeError, OSError) as error:
            return f"The written file does not play: {error}"
        for kind in ("video", "audio"):
            length = lengths.get(kind)
            if length is None or abs(length - plan.duration) > tolerance:
                log.warning("export output %s: its %s stream lasts %s s, the plan %.3f s", path, kind, length, plan.duration)
                return OUTPUT_STREAM_MISMATCH
        if info.duration_sec is None or abs(info.duration_sec - plan.duration) > tolerance:
            return f"The written file lasts {info.duration_sec} s, not {plan.duration:.2f} s"
        return None
