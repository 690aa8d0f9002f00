"""The lightweight project file (``.snipline``): the project body, and for every asset it refers
to the asset's path, identity and what probing found, so a project opens on another machine
with its media offline until they are relinked. No media is copied."""

from __future__ import annotations

import copy
import json
import os
import re
from dataclasses import dataclass
from pathlib import Path

from library.records import now_iso
from media.probe import KINDS, MediaInfo, plain_text
from server import strict_json
from server.routing import ApiError, coded_error
from snipline.schema import BodyRefused, check_body
from snipline.timing import dicts_of, meta_of

FORMAT = "snipline-project"
VERSION = 1
MEDIA_TYPE = "application/vnd.snipline.project+json"
MAX_FILE_BYTES = 16 * 1024 * 1024
MAX_PATH_CHARS = 4096
MAX_NAME_CHARS = 200
SIZE_LIMIT = 1 << 62


@dataclass
class AssetEntry:
    """One asset of a project file, every field of the type it must have."""
    id: int | None
    uid: str
    kind: str
    file_path: str
    name: str
    file_size: int
    info: MediaInfo


def _referrers(body: dict) -> list[dict]:
    """Every object of the body that names an asset in ``meta.asset_id`` (clips, overlays) and
    the music bed (``asset_id``)."""
    items = [clip for track in dicts_of(body.get("tracks")) for clip in dicts_of(track.get("clips"))]
    items += dicts_of(body.get("overlays"))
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


def _refused(field: str, message: str) -> ApiError:
    return coded_error(400, "SNIPLINE_PROJECT_FILE_INVALID", {"field": field}, message=message)


def read_document(data: bytes) -> dict:
    """The project file, checked whole: strict JSON, its format and version, the body, its name
    and every asset entry (``doc["assets"]`` becomes a list of AssetEntry). A file that fails is
    refused, naming the field."""
    if len(data) > MAX_FILE_BYTES:
        raise ApiError(413, "The project file is too large")
    try:
        doc = strict_json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, strict_json.JsonRefused) as error:
        raise _refused("", f"Not a project file: {error}") from None
    if not isinstance(doc, dict) or doc.get("format") != FORMAT:
        raise ApiError(422, "Not a Snipline project file")
    if doc.get("version") != VERSION:
        raise ApiError(422, f"Project file version {doc.get('version')!r} is not supported; version {VERSION} is required")
    try:
        check_body(doc.get("body"))
    except BodyRefused as refused:
        raise refused.api_error() from None
    if not isinstance(doc.get("name", ""), (str, type(None))):
        raise _refused("name", "The project file's name must be a text")
    entries = doc.get("assets", [])
    if not isinstance(entries, list):
        raise _refused("assets", "The project file's asset list is damaged")
    doc["assets"] = [_entry(entry, f"assets[{i}]") for i, entry in enumerate(entries)]
    return doc


def _text(value, limit: int) -> bool:
    return plain_text(value, limit) and bool(value.strip())


def _entry(entry, at: str) -> AssetEntry:
    if not isinstance(entry, dict):
        raise _refused(at, f"{at} must be an object")
    checks = [
        ("id", lambda v: v is None or (isinstance(v, int) and not isinstance(v, bool))),
        ("asset_uid", lambda v: _text(v, MAX_NAME_CHARS)),
        ("kind", lambda v: v in KINDS),
        ("file_path", lambda v: _text(v, MAX_PATH_CHARS)),
        ("name", lambda v: v is None or _text(v, MAX_PATH_CHARS)),
        ("file_size", lambda v: v is None or (isinstance(v, int) and not isinstance(v, bool) and 0 <= v < SIZE_LIMIT)),
    ]
    for name, check in checks:
        if not check(entry.get(name)):
            raise _refused(f"{at}.{name}", f"{at}.{name} is missing or not of its type")
    try:
        info = MediaInfo.from_stored({} if entry.get("info") is None else entry["info"], entry["kind"])
    except ValueError as error:
        raise _refused(f"{at}.{error}", f"{at}.{error} is not of its type") from None
    path = entry["file_path"]
    return AssetEntry(entry.get("id"), entry["asset_uid"], entry["kind"], path,
                      (entry.get("name") or Path(path).name or "asset")[:MAX_NAME_CHARS], entry.get("file_size") or 0, info)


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
