"""Configuration paths: the file itself, quick checks, FFmpeg, and opening folders."""

from __future__ import annotations

import os
from pathlib import Path

from configuration.config_store import ConfigError
from configuration.ffmpeg_probe import FfmpegProbe, ffmpeg_path
from configuration.opener import open_folder
from library.demo_files import require_folder
from server.routing import ApiError, Request


PROBE = "ffmpeg_probe"


def register(app) -> None:
    probe = app.context.services[PROBE] = FfmpegProbe()
    probe.refresh_in_background(app.context.config)
    add = app.add_route
    add("GET", "/api/config", get_config)
    add("PUT", "/api/config", put_config)
    add("GET", "/api/config/quick-check", quick_check)
    add("GET", "/api/config/ffmpeg-check", ffmpeg_check)
    add("GET", "/api/config/data-dir-info", data_dir_info)
    add("POST", "/api/config/open-dir", open_data_dir)
    add("POST", "/api/config/open-logs", open_logs)
    add("POST", "/api/open-folder", open_any_folder)
    add("POST", "/api/reveal-file-in-explorer", reveal_file)


def get_config(request: Request) -> dict:
    return request.context.config.masked()


def put_config(request: Request) -> dict:
    config = request.context.config
    before = ffmpeg_path(config)
    try:
        answer = config.update(request.json_object())
    except ConfigError as error:
        raise ApiError(400, str(error)) from None
    if ffmpeg_path(config) != before:
        _probe(request).refresh_in_background(config)
    return answer


def _probe(request: Request) -> FfmpegProbe:
    return request.context.services[PROBE]


def ffmpeg_check(request: Request) -> dict:
    return _probe(request).current(request.context.config)


def quick_check(request: Request) -> dict:
    config = request.context.config
    cs2 = config.get("cs2_path", default="")
    return {
        "ok": True,
        "obs_configured": False,
        "cs2_path_ok": isinstance(cs2, str) and bool(cs2.strip()) and os.path.exists(cs2.strip()),
        "ffmpeg_ok": ffmpeg_path(config) is not None,
        "ai_key_ok": False,
        "watch_paths": len(config.get("demo_watch_paths", default=[])),
    }


def _size_text(n: int) -> str:
    for unit in ("B", "KB", "MB", "GB"):
        if n < 1024 or unit == "GB":
            return f"{n:.1f} {unit}" if unit != "B" else f"{n} B"
        n /= 1024
    return f"{n:.1f} GB"


def data_dir_info(request: Request) -> dict:
    ctx = request.context
    total = 0
    for root, _, files in os.walk(ctx.data_dir):
        for name in files:
            try:
                total += os.lstat(os.path.join(root, name)).st_size
            except OSError:
                pass
    return {"path": str(ctx.data_dir), "size_bytes": total, "size_str": _size_text(total),
            "logs_path": str(ctx.log_dir or "")}


def open_data_dir(request: Request) -> dict:
    return open_folder(Path(request.context.data_dir))


def open_logs(request: Request) -> dict:
    folder = Path(request.context.log_dir or request.context.data_dir)
    folder.mkdir(parents=True, exist_ok=True)
    return open_folder(folder)


def open_any_folder(request: Request) -> dict:
    return open_folder(require_folder(request.json_object().get("path")))


def reveal_file(request: Request) -> dict:
    """Opens the folder that holds an existing file."""
    path_text = request.json_object().get("path")
    if not isinstance(path_text, str) or not path_text.strip() or "\x00" in path_text:
        raise ApiError(400, "The file path is empty")
    path = Path(os.path.abspath(path_text.strip()))
    if not path.is_file():
        raise ApiError(404, f"File not found: {path}")
    return open_folder(path.parent)
