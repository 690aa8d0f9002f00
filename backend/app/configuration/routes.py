"""Configuration paths: the file itself, quick checks, FFmpeg, and opening folders."""

from __future__ import annotations

import os
from pathlib import Path

from configuration.config_store import ConfigError
from configuration.opener import open_folder
from library.demo_files import require_file, require_folder
from media import media_of
from media.tools import ToolMissing, configured_path
from refusals.routes import NO_AI, NO_GAME, NO_OBS
from server.routing import ApiError, Request, coded_error


def register(app) -> None:
    media_of(app.context)   # checks FFmpeg in the background from the start
    add = app.add_route
    add("GET", "/api/config", get_config)
    add("PUT", "/api/config", put_config)
    add("GET", "/api/config/quick-check", quick_check)
    add("GET", "/api/config/ffmpeg-check", ffmpeg_check)
    add("POST", "/api/config/detect-ffmpeg", detect_ffmpeg)
    add("POST", "/api/config/detect-encoder", detect_encoder)
    add("GET", "/api/config/data-dir-info", data_dir_info)
    add("POST", "/api/config/open-dir", open_data_dir)
    add("POST", "/api/config/open-logs", open_logs)
    add("POST", "/api/open-folder", open_any_folder)
    add("POST", "/api/reveal-file-in-explorer", reveal_file)


def get_config(request: Request) -> dict:
    return request.context.config.masked()


def put_config(request: Request) -> dict:
    config = request.context.config
    before = configured_path(config)
    try:
        answer = config.update(request.json_object())
    except ConfigError as error:
        raise ApiError(400, str(error)) from None
    if configured_path(config) != before:
        media_of(request.context).tools.refresh_in_background()
    return answer


def ffmpeg_status(context) -> dict:
    """Whether FFmpeg and ffprobe are usable, with their paths and version. Frame blending
    (Tweenforge) is never available here; sharpening uses FFmpeg's own filter."""
    tweenforge = {"tweenforge_available": False, "tweenforge_sharpen_available": True,
                  "tweenforge_legacy_sharpen": False,
                  "tweenforge_reason": "Tweenforge is not available on this system; exports render without frame blending"}
    try:
        found = media_of(context).tools.get()
    except ToolMissing as missing:
        return {"ok": False, "reason": missing.reason, "message": str(missing), "path": "", "ffprobe_path": "",
                "version": "", **tweenforge}
    return {"ok": True, "reason": "", "message": "", "path": found.ffmpeg, "ffprobe_path": found.ffprobe,
            "version": found.version, **tweenforge}


def ffmpeg_check(request: Request) -> dict:
    return ffmpeg_status(request.context)


def detect_ffmpeg(request: Request) -> dict:
    media_of(request.context).tools.refresh()   # a POST: the tools are checked again now
    status = ffmpeg_status(request.context)
    return {"ffmpeg_path": status["path"], "ffprobe_path": status["ffprobe_path"], "version": status["version"],
            "ok": status["ok"], "reason": status["reason"]}


def detect_encoder(request: Request) -> dict:
    try:
        return media_of(request.context).tools.encoder_probe()
    except ToolMissing as missing:
        raise coded_error(503, "MONTAGE_FFMPEG_NOT_FOUND", {"reason": missing.reason}, message=str(missing)) from None


def quick_check(request: Request) -> dict:
    config = request.context.config
    cs2 = config.get("cs2_path", default="")
    return {
        "ok": True,
        "obs_configured": False,
        "cs2_path_ok": isinstance(cs2, str) and bool(cs2.strip()) and os.path.exists(cs2.strip()),
        "ffmpeg_ok": ffmpeg_status(request.context)["ok"],
        "ai_key_ok": False,
        "watch_paths": len(config.get("demo_watch_paths", default=[])),
        # What no setting can provide on this installation, in words of the request's language:
        # the guide shows these as not available here instead of as a task.
        "unavailable": {"obs_configured": NO_OBS.to(request), "cs2_path_ok": NO_GAME.to(request),
                        "ai_key_ok": NO_AI.to(request)},
    }


def _size_text(n: int) -> str:
    for unit in ("B", "KiB", "MiB", "GiB"):
        if n < 1024 or unit == "GiB":
            return f"{n:.1f} {unit}" if unit != "B" else f"{n} B"
        n /= 1024
    return f"{n:.1f} GiB"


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
    return open_folder(require_file(request.json_object().get("path")).parent)
