"""File and folder choosers for a plain browser: a GTK dialog (zenity) on the user's display
with the filters the call asks for. ``VANTORA_PICKER`` names another program with zenity's
command line."""

from __future__ import annotations

import os
import shutil

from media.processes import MediaStopped, MediaTimeout
from server.routing import ApiError
from snipline import contract as c

PICK_SECONDS = 15 * 60
FILTERS = {
    "snipline_asset": ("Media", c.IMPORT_EXTENSIONS),
    "audio": ("Audio", ("mp3", "wav", "m4a", "aac", "flac", "ogg")),
    "video_or_image": ("Video or picture", ("mp4", "m4v", "mov", "mkv", "avi", "webm", "png", "jpg", "jpeg", "webp", "gif")),
    "video": ("Video", ("mp4", "m4v", "mov", "mkv", "avi", "webm")),
    "image": ("Picture", ("png", "jpg", "jpeg", "webp", "gif", "bmp")),
    "font": ("Font", ("ttf", "otf", "woff", "woff2")),
    "demo": ("Demo", ("dem",)),
}
TITLES = {"exe": "Choose a program", "snipline_asset": "Choose media", "demo": "Choose a demo"}


def _program() -> str:
    program = os.environ.get("VANTORA_PICKER") or shutil.which("zenity")
    if not program:
        raise ApiError(503, "No file dialog program is installed (Debian: apt-get install zenity)")
    if not (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")):
        raise ApiError(503, "The backend has no display to show a file dialog on; type the path instead")
    return program


def _filter(file_type: str) -> list[str]:
    named = FILTERS.get(file_type)
    if not named:
        return []
    label, extensions = named
    patterns = " ".join(f"*.{e} *.{e.upper()}" for e in extensions)
    return [f"--file-filter={label} | {patterns}", "--file-filter=All files | *"]


def _run(processes, argv: list[str]) -> list[str] | None:
    try:
        run = processes.run(argv, timeout=PICK_SECONDS, memory_limit=None)   # a dialog, not a media tool
    except MediaTimeout:
        return None
    except MediaStopped:
        raise ApiError(503, "The backend is stopping") from None
    if run.returncode == 1:   # the dialog was closed without a choice
        return None
    if run.returncode != 0:
        raise ApiError(503, f"The file dialog failed: {run.stderr_tail(2) or 'exit ' + str(run.returncode)}")
    return [line for line in run.stdout.decode("utf-8", "replace").splitlines() if line.strip()]


def pick_files(processes, file_type: str, multiple: bool) -> dict:
    argv = [_program(), "--file-selection", f"--title={TITLES.get(file_type, 'Choose a file')}", *_filter(file_type)]
    if multiple:
        argv += ["--multiple", "--separator=\n"]
    chosen = _run(processes, argv)
    if not chosen:
        return {"path": None, "paths": [], "cancelled": True}
    return {"path": chosen[0], "paths": chosen if multiple else chosen[:1], "cancelled": False}


def pick_folder(processes) -> dict:
    chosen = _run(processes, [_program(), "--file-selection", "--directory", "--title=Choose a folder"])
    if not chosen:
        return {"path": None, "cancelled": True}
    return {"path": chosen[0], "cancelled": False}
