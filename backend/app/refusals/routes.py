"""Features this backend does not offer on this machine, refused clearly.

A refusal is a 503 with the interface's error code where one exists (so the page shows its own
text), else a ``detail`` text, and ``"unavailable": true`` beside the detail: the interface tells
such a permanent refusal from a passing failure, says it once and disables the feature's
controls. Status reads of those features answer their idle state (with the reason in
``unavailable`` where the interface shows one), and lists stay empty. Registered last: a path an
area answers for real is never refused.
"""

from __future__ import annotations

from server.routing import json_response

NO_GAME = "This backend runs without Counter-Strike 2: recording, in-game playback and POV are not available."
NO_OBS = "OBS is not available to this backend."
NOT_HERE = "{what} is not available in this backend."
NO_AI = NOT_HERE.format(what="AI review")


def refusal(detail):
    """The answer for a feature this installation does not offer."""
    return json_response({"detail": detail, "unavailable": True}, 503)


def _coded(code: str, message: str, **params):
    def handler(request):
        return refusal({"code": code, "params": dict(params), "message": message})
    return handler


def _text(message: str):
    def handler(request):
        return refusal(message)
    return handler


def _answer(value):
    def handler(request):
        return value() if callable(value) else value
    return handler


def _empty_list(request):
    return {"items": [], "total": 0}


REFUSALS = [
    # Recording and its queue.
    ("POST", "/api/recording/plan", _coded("RECORDING_CS2_PATH_MISSING", NO_GAME)),
    ("POST", "/api/recording/queue", _coded("RECORDING_CS2_PATH_MISSING", NO_GAME)),
    ("POST", "/api/recording/abort", _answer({"status": "idle"})),
    # In-game playback and POV.
    ("GET", "/api/demo/playback/preflight", _answer({"cs2_path_configured": False, "cs2_running": False,
                                                     "playback_active": False, "recording_skybox": "default",
                                                     "skyboxes": [], "unavailable": NO_GAME})),
    ("GET", "/api/demo/playback/status", _answer({"found": False, "state": "idle"})),
    ("POST", "/api/demo/play", _coded("DEMO_PLAYBACK_CS2_PATH_MISSING", NO_GAME)),
    ("POST", "/api/demos/{id}/play", _coded("DEMO_PLAYBACK_CS2_PATH_MISSING", NO_GAME)),
    ("GET", "/api/experimental/pov/status", _answer({"needs_restore": False, "state": "clean", "cs2_running": False})),
    ("POST", "/api/experimental/pov/restore", _text(NO_GAME)),
    # OBS.
    # The code's text ends the {err} sentence itself.
    ("POST", "/api/obs/config-check", _coded("RECORDING_OBS_CONNECT_FAIL", NO_OBS, err=NO_OBS.rstrip("."))),
    ("GET", "/api/obs-config/status", _text(NO_OBS)),
    ("POST", "/api/obs-config/calibrate", _text(NO_OBS)),
    ("POST", "/api/config/detect-obs", _text(NO_OBS)),
    ("POST", "/api/config/detect-cs2", _text(NO_GAME)),
    # Player configuration backup.
    ("GET", "/api/config-backup/status", _answer({"restore_required": False, "backup_dir": "", "unavailable": NO_GAME})),
    ("POST", "/api/config-backup/restore", _coded("CONFIG_NO_MANIFEST", NO_GAME)),
    ("POST", "/api/config-backup/open-dir", _coded("CONFIG_OPEN_DIR_FAIL", NO_GAME, path="")),
    # Downloads and outside services.
    ("GET", "/api/match-history/matches", _text(NOT_HERE.format(what="Match history download (Steam access)"))),
    ("POST", "/api/match-history/test-connection", _text(NOT_HERE.format(what="Steam access"))),
    ("POST", "/api/match-history/download", _text(NOT_HERE.format(what="Match download"))),
    ("POST", "/api/config/test-webhook", _text(NOT_HERE.format(what="Webhook delivery"))),
    ("GET", "/api/config/ffmpeg-download", _text(NOT_HERE.format(what="FFmpeg download (install Debian's ffmpeg)"))),
    ("POST", "/api/config/ffmpeg-download", _text(NOT_HERE.format(what="FFmpeg download (install Debian's ffmpeg)"))),
    ("GET", "/api/steam/player-avatars", _answer({"avatars": {}, "enabled": False})),
    ("POST", "/api/cs2/inspect", _text(NO_GAME)),
    # Analysis extras.
    ("POST", "/api/demo/review-clips", _text(NO_AI)),
    # Caches and storage moves.
    ("GET", "/api/demo-cache", _text(NOT_HERE.format(what="The demo cache"))),
    ("POST", "/api/demo-cache/clear", _text(NOT_HERE.format(what="The demo cache"))),
    ("POST", "/api/demo-cache/migrate", _text(NOT_HERE.format(what="Moving the demo cache"))),
    ("GET", "/api/game-resources/skyboxes", _answer({"items": []})),
    ("POST", "/api/game-resources/skyboxes", _text(NO_GAME)),
    ("PATCH", "/api/game-resources/skyboxes/{id}", _text(NO_GAME)),
    ("DELETE", "/api/game-resources/skyboxes/{id}", _text(NO_GAME)),
    # Montage exports and media (they need recorded clips, which need the game).
    ("POST", "/api/montage/export", _coded("MONTAGE_EXPORT_FAILED", NOT_HERE.format(what="Montage export"))),
    ("GET", "/api/montage/exports", _empty_list),
    ("GET", "/api/montage/exports/{id}", _text("Export not found")),
    ("PATCH", "/api/montage/exports/{id}", _text("Export not found")),
    ("DELETE", "/api/montage/exports/{id}", _text("Export not found")),
    ("POST", "/api/montage/exports/{id}/cancel", _text("Export not found")),
    ("POST", "/api/montage/exports/batch-delete", _answer({"deleted": [], "not_found": []})),
    ("POST", "/api/montage/media-fps", _text(NOT_HERE.format(what="Reading media frame rates"))),
    ("POST", "/api/montage/avatars", _text(NOT_HERE.format(what="Montage avatars"))),
    ("GET", "/api/montage/avatars/{id}", _text(NOT_HERE.format(what="Montage avatars"))),
    ("POST", "/api/cs-data-radar/candidates", _answer({"candidates": []})),
    ("POST", "/api/cs-data-radar/portraits", _text(NOT_HERE.format(what="Radar portraits"))),
    ("GET", "/api/cs-data-radar/images/{id}", _coded("RADAR_IMAGE_MISSING", NOT_HERE.format(what="Radar images"))),
    ("GET", "/api/recorded-clips/{id}/stream", _text("Recorded clip not found")),
]


def register(app) -> None:
    for method, pattern, handler in REFUSALS:
        app.add_route_if_absent(method, pattern, handler)
