"""Features this backend does not offer on this machine, refused clearly.

A refusal is a 503 with the interface's error code where one exists (so the page shows its own
text), else a ``detail`` text, and ``"unavailable": true`` beside the detail: the interface tells
such a permanent refusal from a passing failure, says it once and disables the feature's
controls. Status reads of those features answer their idle state (with the reason in
``unavailable`` where the interface shows one), and lists stay empty. Every text is answered in
the request's language. Registered last: a path an area answers for real is never refused.
"""

from __future__ import annotations

from typing import NamedTuple

from media import media_of
from media.tools import ToolMissing
from server.locale import request_language
from server.routing import json_response


class Said(NamedTuple):
    """A text of this backend in the interface's two languages."""

    zh: str
    en: str

    def to(self, request) -> str:
        return self.en if request_language(request.headers) == "en" else self.zh


def not_here(zh_what: str, en_what: str) -> Said:
    return Said(f"{zh_what}在此后端中不可用。", f"{en_what} is not available in this backend.")


NO_GAME = Said("此后端在没有 CS2 的环境中运行：录制、游戏内播放和 POV 均不可用。",
               "This backend runs without Counter-Strike 2: recording, in-game playback and POV are not available.")
NO_OBS = Said("此后端无法使用 OBS。", "OBS is not available to this backend.")
# The OBS code's text ends the {err} sentence itself.
NO_OBS_ERR = Said(NO_OBS.zh.rstrip("。"), NO_OBS.en.rstrip("."))
NO_AI = not_here("AI 点评", "AI review")
NO_DEMO_CACHE = not_here("Demo 缓存", "The demo cache")
# The FFmpeg download: not needed where the system's FFmpeg works, else the package to install.
FFMPEG_IN_USE = Said("无需下载：本系统使用已安装的 FFmpeg（Debian 的 ffmpeg 软件包）。",
                     "No download is needed: this system's FFmpeg (Debian's ffmpeg package) is used.")
FFMPEG_TO_INSTALL = Said("此处不提供 FFmpeg 下载：请安装 Debian 的 ffmpeg 软件包。",
                         "FFmpeg is not downloaded here: install Debian's ffmpeg package.")
NO_AVATARS = not_here("集锦头像", "Montage avatars")
EXPORT_NOT_FOUND = Said("未找到该导出记录。", "Export not found")


def refusal(detail):
    """The answer for a feature this installation does not offer."""
    return json_response({"detail": detail, "unavailable": True}, 503)


def _coded(code: str, message: Said, **params: Said | str):
    def handler(request):
        filled = {k: v.to(request) if isinstance(v, Said) else v for k, v in params.items()}
        return refusal({"code": code, "params": filled, "message": message.to(request)})
    return handler


def _text(message: Said):
    def handler(request):
        return refusal(message.to(request))
    return handler


def _answer(value):
    def handler(request):
        return value() if callable(value) else value
    return handler


def _idle(state: dict, reason: Said):
    """A status read: the idle state, with the reason under ``unavailable``."""
    def handler(request):
        return {**state, "unavailable": reason.to(request)}
    return handler


def _ffmpeg_download_reason(request) -> str:
    try:
        media_of(request.context).tools.get()
    except ToolMissing:
        return FFMPEG_TO_INSTALL.to(request)
    return FFMPEG_IN_USE.to(request)


def _ffmpeg_download_state(request):
    return {"phase": "idle", "unavailable": _ffmpeg_download_reason(request)}


def _ffmpeg_download_start(request):
    return refusal(_ffmpeg_download_reason(request))


def _empty_list(request):
    return {"items": [], "total": 0}


REFUSALS = [
    # Recording and its queue.
    ("POST", "/api/recording/plan", _coded("RECORDING_CS2_PATH_MISSING", NO_GAME)),
    ("POST", "/api/recording/queue", _coded("RECORDING_CS2_PATH_MISSING", NO_GAME)),
    ("POST", "/api/recording/abort", _answer({"status": "idle"})),
    # In-game playback and POV.
    ("GET", "/api/demo/playback/preflight", _idle({"cs2_path_configured": False, "cs2_running": False,
                                                   "playback_active": False, "recording_skybox": "default",
                                                   "skyboxes": []}, NO_GAME)),
    ("GET", "/api/demo/playback/status", _answer({"found": False, "state": "idle"})),
    ("POST", "/api/demo/play", _coded("DEMO_PLAYBACK_CS2_PATH_MISSING", NO_GAME)),
    ("POST", "/api/demos/{id}/play", _coded("DEMO_PLAYBACK_CS2_PATH_MISSING", NO_GAME)),
    ("GET", "/api/experimental/pov/status", _answer({"needs_restore": False, "state": "clean", "cs2_running": False})),
    ("POST", "/api/experimental/pov/restore", _text(NO_GAME)),
    # OBS.
    ("POST", "/api/obs/config-check", _coded("RECORDING_OBS_CONNECT_FAIL", NO_OBS, err=NO_OBS_ERR)),
    ("GET", "/api/obs-config/status", _text(NO_OBS)),
    ("POST", "/api/obs-config/calibrate", _text(NO_OBS)),
    ("POST", "/api/config/detect-obs", _text(NO_OBS)),
    ("POST", "/api/config/detect-cs2", _text(NO_GAME)),
    # Player configuration backup.
    ("GET", "/api/config-backup/status", _idle({"restore_required": False, "backup_dir": ""}, NO_GAME)),
    ("POST", "/api/config-backup/restore", _coded("CONFIG_NO_MANIFEST", NO_GAME)),
    ("POST", "/api/config-backup/open-dir", _coded("CONFIG_OPEN_DIR_FAIL", NO_GAME, path="")),
    # Downloads and outside services.
    ("GET", "/api/match-history/matches", _text(not_here("比赛记录下载（Steam 访问）", "Match history download (Steam access)"))),
    ("POST", "/api/match-history/test-connection", _text(not_here("Steam 访问", "Steam access"))),
    ("POST", "/api/match-history/download", _text(not_here("比赛下载", "Match download"))),
    ("POST", "/api/config/test-webhook", _text(not_here("Webhook 通知发送", "Webhook delivery"))),
    ("GET", "/api/config/ffmpeg-download", _ffmpeg_download_state),
    ("POST", "/api/config/ffmpeg-download", _ffmpeg_download_start),
    ("GET", "/api/steam/player-avatars", _answer({"avatars": {}, "enabled": False})),
    ("POST", "/api/cs2/inspect", _text(NO_GAME)),
    # Analysis extras.
    ("POST", "/api/demo/review-clips", _text(NO_AI)),
    # Caches and storage moves.
    ("GET", "/api/demo-cache", _idle({"path": "", "default_path": "", "custom": False, "file_count": 0, "baseline_count": 0,
                                        "total_bytes": 0, "demo_cached": 0, "demo_total": 0}, NO_DEMO_CACHE)),
    ("POST", "/api/demo-cache/clear", _text(NO_DEMO_CACHE)),
    ("POST", "/api/demo-cache/migrate", _text(not_here("迁移 Demo 缓存", "Moving the demo cache"))),
    ("GET", "/api/game-resources/skyboxes", _answer({"items": []})),
    ("POST", "/api/game-resources/skyboxes", _text(NO_GAME)),
    ("PATCH", "/api/game-resources/skyboxes/{id}", _text(NO_GAME)),
    ("DELETE", "/api/game-resources/skyboxes/{id}", _text(NO_GAME)),
    # Montage exports and media (they need recorded clips, which need the game).
    ("POST", "/api/montage/export", _coded("MONTAGE_EXPORT_FAILED", not_here("集锦导出", "Montage export"))),
    ("GET", "/api/montage/exports", _empty_list),
    ("GET", "/api/montage/exports/{id}", _text(EXPORT_NOT_FOUND)),
    ("PATCH", "/api/montage/exports/{id}", _text(EXPORT_NOT_FOUND)),
    ("DELETE", "/api/montage/exports/{id}", _text(EXPORT_NOT_FOUND)),
    ("POST", "/api/montage/exports/{id}/cancel", _text(EXPORT_NOT_FOUND)),
    ("POST", "/api/montage/exports/batch-delete", _answer({"deleted": [], "not_found": []})),
    ("POST", "/api/montage/media-fps", _text(not_here("读取媒体帧率", "Reading media frame rates"))),
    ("POST", "/api/montage/avatars", _text(NO_AVATARS)),
    ("GET", "/api/montage/avatars/{id}", _text(NO_AVATARS)),
    ("POST", "/api/cs-data-radar/candidates", _answer({"candidates": []})),
    ("POST", "/api/cs-data-radar/portraits", _text(not_here("雷达卡头像", "Radar portraits"))),
    ("GET", "/api/cs-data-radar/images/{id}", _coded("RADAR_IMAGE_MISSING", not_here("雷达卡图片", "Radar images"))),
    ("GET", "/api/recorded-clips/{id}/stream", _text(Said("未找到该录制片段。", "Recorded clip not found"))),
]


def register(app) -> None:
    for method, pattern, handler in REFUSALS:
        app.add_route_if_absent(method, pattern, handler)
