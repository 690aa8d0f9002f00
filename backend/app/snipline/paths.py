"""Every path a request names is checked here: media to link must be an existing regular file of
an accepted kind; an export goes to an absolute ``.mp4`` path, never over one of its inputs and
never over an existing file."""

from __future__ import annotations

import os
import shutil
import stat
from pathlib import Path

from media.probe import ACCEPTED_EXTENSIONS, extension
from server.routing import ApiError, coded_error

MAX_NAME_ATTEMPTS = 999


def _text_path(value, what: str) -> str:
    if not isinstance(value, str) or not value.strip():
        raise ApiError(400, f"The {what} path is empty")
    if "\x00" in value:
        raise ApiError(400, f"The {what} path contains a NUL character")
    return value.strip()


def media_file(value) -> Path:
    """An existing regular media or font file, as an absolute path."""
    text = _text_path(value, "media")
    path = Path(text)
    if not path.is_absolute():
        raise ApiError(400, f"Media paths must be absolute: {text}")
    path = Path(os.path.normpath(text))
    if extension(path) not in ACCEPTED_EXTENSIONS:
        raise ApiError(415, f"Not a media file the editor takes (.{extension(path) or '?'}): {path.name}")
    try:
        info = path.stat()
    except OSError:
        raise ApiError(404, f"File not found: {path}") from None
    if not stat.S_ISREG(info.st_mode):
        raise ApiError(400, f"Not a regular file: {path}")
    if not os.access(path, os.R_OK):
        raise ApiError(403, f"The file cannot be read: {path}")
    if info.st_size == 0:
        raise ApiError(422, f"The file is empty: {path.name}")
    return path


def _same_file(a: Path, b: Path) -> bool:
    try:
        return os.path.samefile(a, b)
    except OSError:
        return os.path.normcase(os.path.abspath(a)) == os.path.normcase(os.path.abspath(b))


def export_target(value, inputs: list[str]) -> Path:
    """The output file to write: absolute, ``.mp4``, its folder created when missing, not one of
    the inputs; an existing file is kept and the next free name " (n)" is taken instead."""
    if not isinstance(value, str) or not value.strip():
        raise coded_error(400, "MONTAGE_OUTPUT_PATH_EMPTY", message="The export path is empty")
    text = value.strip()
    if "\x00" in text:
        raise coded_error(400, "MONTAGE_OUTPUT_PATH_INVALID", {"path": text}, message="The export path contains a NUL character")
    if not Path(text).is_absolute():
        raise coded_error(400, "MONTAGE_OUTPUT_PATH_NOT_ABSOLUTE", {"path": text}, message=f"The export path must be absolute: {text}")
    if ".." in Path(text).parts:
        raise coded_error(400, "MONTAGE_OUTPUT_PATH_INVALID", {"path": text},
                          message=f"The export path may not leave its folder (..): {text}")
    path = Path(os.path.normpath(text))
    if path.suffix.lower() != ".mp4":
        raise coded_error(400, "MONTAGE_OUTPUT_NOT_MP4", {"path": str(path)}, message=f"The export must be an .mp4 file: {path.name}")
    folder = path.parent
    try:
        not_folder = folder.exists() and not folder.is_dir()
    except OSError as error:   # a name too long, a folder that cannot be read
        raise coded_error(400, "MONTAGE_OUTPUT_PATH_INVALID", {"path": str(path)},
                          message=f"The export path cannot be used: {error.strerror or error}") from None
    if not_folder:
        raise coded_error(400, "MONTAGE_OUTPUT_DIR_NOT_FOLDER", {"path": str(folder)}, message=f"Not a folder: {folder}")
    try:
        folder.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise coded_error(400, "MONTAGE_OUTPUT_PARENT_CREATE_FAILED", {"path": str(folder)},
                          message=f"The folder cannot be made: {folder}: {error.strerror or error}") from None
    if not os.access(folder, os.W_OK):
        raise coded_error(400, "MONTAGE_OUTPUT_PATH_INVALID", {"path": str(path)}, message=f"The folder is not writable: {folder}")
    candidate = path
    for n in range(1, MAX_NAME_ATTEMPTS + 1):
        if any(_same_file(candidate, Path(i)) for i in inputs):
            raise coded_error(400, "MONTAGE_OUTPUT_PATH_INVALID", {"path": str(candidate)},
                              message=f"The export would overwrite one of its sources: {candidate}")
        if not os.path.lexists(candidate):   # a link, dangling or not, is a name taken
            return candidate
        candidate = path.with_name(f"{path.stem} ({n}){path.suffix}")
    raise coded_error(409, "MONTAGE_OUTPUT_NAME_EXHAUSTED", {"path": str(path)}, message=f"No free file name beside {path}")


def export_file_name(output) -> None:
    """The file name a body's output settings give is a name: no folder separators, not ``..``."""
    name = output.get("filename") if isinstance(output, dict) else None
    if isinstance(name, str) and ("/" in name or "\\" in name or name.strip() in (".", "..")):
        raise coded_error(400, "MONTAGE_OUTPUT_PATH_INVALID", {"filename": name},
                          message=f"The export file name must be a name, not a path: {name}")


def check_free_space(folder: Path, needed_bytes: int) -> None:
    try:
        free = shutil.disk_usage(folder).free
    except OSError as error:
        raise coded_error(400, "MONTAGE_OUTPUT_SPACE_CHECK_FAILED", {"path": str(folder)},
                          message=f"Free space unknown: {error.strerror or error}") from None
    if free < needed_bytes:
        gb = lambda n: round(n / (1 << 30), 2)
        raise coded_error(507, "MONTAGE_OUTPUT_DISK_FULL", {"required_gb": gb(needed_bytes), "free_gb": gb(free)},
                          message="Not enough free space for the export")
