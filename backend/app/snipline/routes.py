"""The clip editor's HTTP paths: assets (link, relink, upload, metadata, streams with byte
ranges, waveforms, preview sound and segments), validation, fonts, project files, applying
presets, exports, the proxy cache, the editor's storage folder, and the file and folder choosers.

Reads that may run a program (waveforms and the preview sound: FFmpeg; fonts: fc-match) are GETs
all the same: they change no project, asset or setting, only fill caches that are made again on
demand. The addresses the preview plays by address (streams, preview sound, segments, fonts)
load as media of the page."""

from __future__ import annotations

import math
import urllib.parse
from pathlib import Path

from library.demo_files import require_folder
from server.atomic_files import write_atomic
from server.http import max_body
from server.routing import ApiError, Request, bytes_response, coded_error, storage_failed
from snipline import pickers, presets, project_files, references
from snipline.area import area_of, install
from snipline.assets import OFFLINE
from snipline.fonts import FontUnavailable
from snipline.schema import BodyRefused, check_body
from snipline.store import PROXY_RESOLUTIONS, set_setting
from snipline.streaming import file_response
from storage import documents
from storage.routes import PRESET, PROJECT

UPLOAD_LIMIT = 2 * 1024 * 1024 * 1024
PROJECT_FILE_LIMIT = project_files.MAX_FILE_BYTES + 64 * 1024
SAVE_ATTEMPTS = 20


def register(app) -> None:
    install(app)
    add = app.add_route
    add("GET", "/api/snipline/assets", list_assets)
    add("POST", "/api/snipline/assets/validate", validate_assets)
    add("POST", "/api/snipline/assets/link", link_assets)
    add("POST", "/api/snipline/assets/link-recording", link_recording)
    add("POST", "/api/snipline/assets/generated", upload_asset)
    add("GET", "/api/snipline/assets/{id}/metadata", asset_metadata)
    add("POST", "/api/snipline/assets/{id}/relink", relink_asset)
    add("DELETE", "/api/snipline/assets/{id}", delete_asset)
    add("GET", "/api/snipline/assets/{id}/stream", asset_stream, embeddable=True)
    add("GET", "/api/snipline/assets/{id}/waveform", asset_waveform)
    add("GET", "/api/snipline/assets/{id}/preview/audio", preview_audio, embeddable=True)
    add("POST", "/api/snipline/assets/{id}/preview/request", preview_request)
    add("GET", "/api/snipline/assets/{id}/preview/segments/{version}/{index}", preview_segment, embeddable=True)
    add("GET", "/api/snipline/fonts/{id}", font_file, embeddable=True)
    add("POST", "/api/snipline/presets/{id}/apply", apply_preset)
    add("POST", "/api/snipline/projects/project-file/import", import_project_file)
    add("POST", "/api/snipline/projects/{id}/project-file/export", export_project_file)
    add("GET", "/api/snipline/projects/{id}/project-file/download", download_project_file)
    add("POST", "/api/snipline/export/start", start_export)
    add("GET", "/api/snipline/exports", list_exports)
    add("GET", "/api/snipline/exports/{id}", get_export)
    add("POST", "/api/snipline/exports/{id}/cancel", cancel_export)
    add("GET", "/api/snipline/proxy-cache", proxy_cache)
    add("PATCH", "/api/snipline/proxy-cache/settings", proxy_settings)
    add("POST", "/api/snipline/proxy-cache/cleanup", proxy_cleanup)
    add("POST", "/api/snipline/proxy-cache/regenerate", proxy_regenerate)
    add("POST", "/api/snipline/proxy-cache/clear", proxy_clear)
    add("GET", "/api/snipline/storage", storage_info)
    add("POST", "/api/snipline/storage/migrate", storage_move)
    add("GET", "/api/snipline/storage/migrate/{id}", storage_move_job)
    add("DELETE", "/api/snipline/storage/migrate/{id}", storage_move_cancel)
    add("POST", "/api/file-picker", file_picker)
    add("POST", "/api/directory-picker", directory_picker)


def _record(request: Request, asset) -> dict:
    return asset.record(area_of(request.context).previews.resolution())


# -- assets ---------------------------------------------------------------------------------
def list_assets(request: Request) -> dict:
    area = area_of(request.context)
    limit = request.query_int("limit", 500, minimum=0, maximum=5000)
    offset = request.query_int("offset", 0, minimum=0)
    items, total = area.assets.listing(request.query_value("project_id"), limit, offset)
    resolution = area.previews.resolution()
    return {"items": [a.record(resolution) for a in items], "total": total}


def validate_assets(request: Request) -> dict:
    body = request.json_object().get("body")
    if not isinstance(body, dict):
        raise ApiError(400, "'body' must be the project body")
    area = area_of(request.context)
    with request.context.store.read() as conn:
        recordings = {r[0] for r in conn.execute("SELECT id FROM recorded_clips")}
    found = references.problems(body, area.assets.all_ids(), recordings)
    return {"ok": True, "problems": found, "codes": sorted({p["code"] for p in found}),
            "items": references.unavailable(body, found)}


def link_assets(request: Request) -> dict:
    body = request.json_object()
    linked, failed = area_of(request.context).assets.link(body.get("paths"), body.get("project_id"))
    return {"items": [_record(request, a) for a in linked], "failed": failed}


def link_recording(request: Request) -> dict:
    raise ApiError(404, "Recorded clip not found: this backend records nothing (recording needs the game)")


@max_body(UPLOAD_LIMIT)
def upload_asset(request: Request) -> dict:
    part = next((p for p in request.parts() if p.name == "file" and p.filename is not None), None)
    if part is None:
        raise ApiError(400, "The upload has no 'file' part")
    duration = request.query_float("client_duration_sec")
    asset = area_of(request.context).assets.add_upload(part, request.query_value("project_id"),
                                                        duration if duration and duration > 0 else None)
    return _record(request, asset)


def asset_metadata(request: Request) -> dict:
    area = area_of(request.context)
    asset = area.assets.get(request.int_param("id"))
    status = asset.source_status()
    info = asset.info.to_dict()
    return {"id": asset.id, "name": asset.name, "kind": asset.kind, "file_path": asset.file_path,
            "file_size": asset.file_size, "source_status": status, **info}


def relink_asset(request: Request) -> dict:
    asset = area_of(request.context).assets.relink(request.int_param("id"), request.json_object().get("path"))
    return _record(request, asset)


def delete_asset(request: Request) -> dict:
    area_of(request.context).assets.delete(request.int_param("id"))
    return {"ok": True}


def _available(asset):
    """The asset, when its file is one the backend linked itself and is still the same media."""
    if not asset.linked:
        raise coded_error(409, "SNIPLINE_ASSET_OFFLINE", {"name": asset.name},
                          message=f"{asset.name} is not linked here yet; relink it to use it")
    status = asset.source_status()
    if status == "missing":
        raise ApiError(404, f"The source file is gone: {asset.file_path}")
    if status != "available":
        raise coded_error(409, "SNIPLINE_ASSET_SOURCE_CHANGED", {"name": asset.name},
                          message=f"{asset.file_path} is no longer the linked media; relink it")
    return asset


def asset_stream(request: Request):
    area = area_of(request.context)
    asset = _available(area.assets.get(request.int_param("id")))
    version = request.query_value("preview")
    if version and version != "source" and asset.kind == "audio" and not asset.info.browser_playable:
        path, content_type = area.previews.audio_file(asset)
        return file_response(request, path, content_type)
    return file_response(request, Path(asset.file_path), asset.info.mime_type)


def asset_waveform(request: Request) -> dict:
    area = area_of(request.context)
    asset = _available(area.assets.get(request.int_param("id")))
    if asset.kind not in ("audio", "video"):
        raise ApiError(400, "Only sound and video have a waveform")
    return area.waveforms.tile(asset, request.query_int("buckets", 64, minimum=1, maximum=4096),
                               request.query_float("start_sec"), request.query_float("end_sec"))


def preview_audio(request: Request):
    area = area_of(request.context)
    asset = _available(area.assets.get(request.int_param("id")))
    path, content_type = area.previews.audio_file(asset)
    return file_response(request, path, content_type)


def _number(body: dict, key: str, default: float) -> float:
    value = body.get(key, default)
    if isinstance(value, bool) or not isinstance(value, (int, float)) or not math.isfinite(value):
        raise ApiError(400, f"'{key}' must be a number of seconds")
    return max(0.0, float(value))


def preview_request(request: Request) -> dict:
    area = area_of(request.context)
    body = request.json_object()
    asset = _available(area.assets.get(request.int_param("id")))
    priority = body.get("priority", "interactive")
    if priority not in ("interactive", "prefetch"):
        raise ApiError(400, "'priority' must be interactive or prefetch")
    return area.previews.request(asset, _number(body, "time_sec", 0), _number(body, "look_ahead_sec", 12), priority,
                                 body.get("retry") is True)


def preview_segment(request: Request):
    area = area_of(request.context)
    asset = _available(area.assets.get(request.int_param("id")))
    index = request.int_param("index")
    return file_response(request, area.previews.segment_file(asset, request.param("version"), index), "video/webm")


def font_file(request: Request):
    area = area_of(request.context)
    try:
        path = area.fonts.resolve(request.param("id"))
    except FontUnavailable as error:
        raise ApiError(404, f"Font not found: {error}") from None
    kind = {".otf": "font/otf", ".ttf": "font/ttf", ".woff": "font/woff", ".woff2": "font/woff2"}.get(path.suffix.lower(),
                                                                                                         "font/collection")
    return file_response(request, path, kind)


# -- presets and project files --------------------------------------------------------------
def apply_preset(request: Request) -> dict:
    body = request.json_object()
    with request.context.store.read() as conn:
        preset = documents.get(conn, PRESET, request.int_param("id"))
    if preset is None:
        raise ApiError(404, "Preset not found")
    stored = preset["body"]
    if isinstance(body.get("project_body"), dict):
        try:
            check_body(body["project_body"])
        except BodyRefused as refused:
            raise refused.api_error() from None
    changed, warnings = presets.apply(str(stored.get("kind")), stored.get("body") or {}, body.get("project_body"))
    return {"project_body": changed, "warnings": warnings, "preset_id": preset["id"]}


def _project(request: Request, project_id: int) -> dict:
    with request.context.store.read() as conn:
        project = documents.get(conn, PROJECT, project_id)
    if project is None:
        raise ApiError(404, "Project not found")
    return project


def _project_assets(request: Request, body: dict) -> list:
    area = area_of(request.context)
    out = []
    for asset_id in sorted(project_files.asset_ids(body)):
        try:
            out.append(area.assets.get(asset_id))
        except ApiError:
            continue
    return out


def export_project_file(request: Request) -> dict:
    project_id = request.int_param("id")
    project = _project(request, project_id)
    assets = _project_assets(request, project["body"])
    data = project_files.document(project, assets)
    name = project_files.file_name(project["name"])
    destination = request.json_object().get("destination") or ""
    if not isinstance(destination, str):
        raise ApiError(400, "'destination' must be a folder path")
    answer = {"filename": name, "file_size": len(data), "asset_count": len(assets), "saved_path": "", "download_url": None}
    if not destination.strip():
        return {**answer, "download_url": f"/api/snipline/projects/{project_id}/project-file/download"}
    folder = require_folder(destination)
    for _ in range(SAVE_ATTEMPTS):   # a file that appears under the name meanwhile is kept: the next free one is taken
        target = project_files.unique_target(folder, name)
        try:
            write_atomic(target, data, mode=None, replace=False)
        except FileExistsError:
            continue
        except OSError as error:
            raise storage_failed("The project file", error) from None
        return {**answer, "saved_path": str(target)}
    raise ApiError(409, f"No free file name for {name} in {folder}")


def download_project_file(request: Request):
    project = _project(request, request.int_param("id"))
    data = project_files.document(project, _project_assets(request, project["body"]))
    name = project_files.file_name(project["name"])
    return bytes_response(data, project_files.MEDIA_TYPE, headers={
        "Content-Disposition": f"attachment; filename=\"project.snipline\"; filename*=UTF-8''{urllib.parse.quote(name)}"})


@max_body(PROJECT_FILE_LIMIT)
def import_project_file(request: Request) -> dict:
    part = next((p for p in request.parts() if p.name == "file"), None)
    if part is None:
        raise ApiError(400, "The upload has no 'file' part")
    doc = project_files.read_document(part.data)
    assets = area_of(request.context).assets
    restored = [assets.restore(entry) for entry in doc["assets"]]   # files examined, nothing stored yet
    name = str(doc.get("name") or part.filename or "Imported project").strip()[:200] or "Imported project"
    with request.context.store.transaction() as conn:   # the project and its assets, or nothing
        project = documents.create(conn, PROJECT, name, doc["body"])
        mapping = {}
        for item in restored:
            asset_id = assets.store_restored(conn, item, project["id"])
            if item.entry_id is not None:
                mapping[item.entry_id] = (asset_id, item.path)
        project = documents.update(conn, PROJECT, project["id"], name, project_files.remap_assets(doc["body"], mapping))
    return {"id": project["id"], "name": project["name"], "body": project["body"], "updated_at": project["updated_at"],
            "created_at": project["created_at"], "asset_count": len(restored),
            "offline_asset_count": sum(1 for item in restored if item.storage_mode == OFFLINE)}


# -- exports ----------------------------------------------------------------------------------
def start_export(request: Request) -> dict:
    body = request.json_object()
    return area_of(request.context).exports.start(body.get("project_id"), body.get("body"), body.get("output_path"))


def list_exports(request: Request) -> dict:
    limit = request.query_int("limit", 8, minimum=0, maximum=500)
    offset = request.query_int("offset", 0, minimum=0)
    return area_of(request.context).exports.listing(request.query_int("project_id", None), limit, offset)


def get_export(request: Request) -> dict:
    return area_of(request.context).exports.get(request.param("id"))


def cancel_export(request: Request) -> dict:
    return area_of(request.context).exports.cancel(request.param("id"))


# -- the proxy cache and the storage folder -------------------------------------------------
def _all_assets(request: Request) -> list:
    return area_of(request.context).assets.listing(None, 1_000_000, 0)[0]


def proxy_cache(request: Request) -> dict:
    return area_of(request.context).previews.state(_all_assets(request))


def proxy_settings(request: Request) -> dict:
    value = request.json_object().get("resolution")
    if value not in PROXY_RESOLUTIONS:
        raise ApiError(400, f"'resolution' must be one of {', '.join(map(str, PROXY_RESOLUTIONS))}")
    area = area_of(request.context)
    with request.context.store.transaction() as conn:
        set_setting(conn, "proxy_resolution", value)
    area.previews.remove_orphans(_all_assets(request))   # segments of the old size
    return {"ok": True, **area.previews.state(_all_assets(request))}


def proxy_cleanup(request: Request) -> dict:
    area = area_of(request.context)
    files, size = area.previews.remove_orphans(_all_assets(request))
    return {"ok": True, "removed_files": files, "removed_bytes": size, **area.previews.state(_all_assets(request))}


def proxy_regenerate(request: Request) -> dict:
    area = area_of(request.context)
    files, size = area.previews.remove_all()
    return {"ok": True, "removed_files": files, "removed_bytes": size, **area.previews.state(_all_assets(request))}


def proxy_clear(request: Request) -> dict:
    files, size = area_of(request.context).previews.remove_all()
    return {"removed_files": files, "removed_bytes": size}


def storage_info(request: Request) -> dict:
    return area_of(request.context).storage.info()


def storage_move(request: Request) -> dict:
    return area_of(request.context).storage.start(request.json_object().get("destination"))


def storage_move_job(request: Request) -> dict:
    return area_of(request.context).storage.job(request.param("id"))


def storage_move_cancel(request: Request) -> dict:
    return area_of(request.context).storage.cancel(request.param("id"))


# -- choosers ---------------------------------------------------------------------------------
def file_picker(request: Request) -> dict:
    body = request.json_object()
    file_type = body.get("file_type", "any")
    if not isinstance(file_type, str):
        raise ApiError(400, "'file_type' must be a text")
    return pickers.pick_files(area_of(request.context).media.processes, file_type, body.get("multiple") is True)


def directory_picker(request: Request) -> dict:
    return pickers.pick_folder(area_of(request.context).media.processes)
