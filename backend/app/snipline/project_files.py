"""The lightweight project file (``.snipline``): the project body, and for every asset it refers
to the asset's path, identity and what probing found, so a project opens on another machine
with its media offline until they are relinked. No media is copied."""

from __future__ import annotations

import copy
import json
import os
import re
from pathlib import Path

from library.records import now_iso
from server.routing import ApiError
from snipline.schema import BodyRefused, check_body
from snipline.timing import meta_of

FORMAT = "snipline-project"
VERSION = 1
MEDIA_TYPE = "application/vnd.snipline.project+json"
MAX_FILE_BYTES = 16 * 1024 * 1024


def _dicts(value) -> list[dict]:
    return [v for v in value if isinstance(v, dict)] if isinstance(value, list) else []


def _referrers(body: dict) -> list[dict]:
    """Every object of the body that names an asset in ``meta.asset_id`` (clips, overlays) and
    the music bed (``asset_id``)."""
    items = [clip for track in _dicts(body.get("tracks")) for clip in _dicts(track.get("clips"))]
    items += _dicts(body.get("overlays"))
    return items


def asset_ids(body: dict) -> set[int]:
    out = set()
    for item in _referrers(body):
        value = meta_of(item).get("asset_id")
        if isinstance(value, int) and not isinstance(value, bool):
            out.add(value)
    bgm = (body.get("audio") or {}).get("bgm") if isinstance(body.get("audio"), dict) else None
    if isinstance(bgm, dict) and isinstance(bgm.get("asset_id"), int):
        out.add(bgm["asset_id"])
    return out


def document(project: dict, assets: list) -> bytes:
    doc = {"format": FORMAT, "version": VERSION, "name": project["name"], "exported_at": now_iso(),
           "body": project["body"],
           "assets": [{"id": a.id, "asset_uid": a.uid, "name": a.name, "kind": a.kind, "file_path": a.file_path,
                       "file_size": a.file_size, "origin_type": a.origin_type, "info": a.info.to_dict()} for a in assets]}
    return json.dumps(doc, ensure_ascii=False, indent=1).encode("utf-8")


def file_name(project_name: str) -> str:
    stem = re.sub(r'[<>:"/\\|?*\x00-\x1f]', "_", project_name or "").strip(" .") or "Snipline"
    return stem[:120] + ".snipline"


def read_document(data: bytes) -> dict:
    if len(data) > MAX_FILE_BYTES:
        raise ApiError(413, "The project file is too large")
    try:
        doc = json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        raise ApiError(422, f"Not a project file: {error}") from None
    if not isinstance(doc, dict) or doc.get("format") != FORMAT:
        raise ApiError(422, "Not a Snipline project file")
    if doc.get("version") != VERSION:
        raise ApiError(422, f"Project file version {doc.get('version')!r} is not supported; version {VERSION} is required")
    try:
        check_body(doc.get("body"))
    except BodyRefused as refused:
        raise refused.api_error() from None
    if not isinstance(doc.get("assets", []), list):
        raise ApiError(422, "The project file's asset list is damaged")
    return doc


def remap_assets(body: dict, mapping: dict[int, tuple[int, str]]) -> dict:
    """The body with every asset id (and its path) changed to the new asset's."""
    out = copy.deepcopy(body)
    for item in _referrers(out):
        meta = item.get("meta")
        if isinstance(meta, dict) and isinstance(meta.get("asset_id"), int) and meta["asset_id"] in mapping:
            new_id, new_path = mapping[meta["asset_id"]]
            meta["asset_id"] = new_id
            if item.get("source_type") == "file" and item.get("file_path"):
                item["file_path"] = new_path
            if item.get("asset_path"):
                item["asset_path"] = new_path
    bgm = (out.get("audio") or {}).get("bgm") if isinstance(out.get("audio"), dict) else None
    if isinstance(bgm, dict) and isinstance(bgm.get("asset_id"), int) and bgm["asset_id"] in mapping:
        bgm["asset_id"], bgm["path"] = mapping[bgm["asset_id"]]
    return out


def unique_target(folder: Path, name: str) -> Path:
    target = folder / name
    n = 1
    while os.path.lexists(target):   # a link, dangling or not, is a name taken
        target = folder / f"{Path(name).stem} ({n}){Path(name).suffix}"
        n += 1
    return target
