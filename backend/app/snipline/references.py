"""What a project body refers to and which of those references are open: ids used twice, media
without a path, recordings and assets that are not there, files that are gone. Reported, never
a reason to refuse the project."""

from __future__ import annotations

import os
from pathlib import Path

from snipline.timing import dicts_of, meta_of


def _asset_id(item: dict):
    value = meta_of(item).get("asset_id")
    if isinstance(value, bool) or value in (None, ""):
        return None
    try:
        return int(value)
    except (TypeError, ValueError):
        return None


def problems(body: dict, available_asset_ids: set[int], recording_ids: set[int]) -> list[dict]:
    out: list[dict] = []

    def report(code: str, path: str, message: str, **extra) -> None:
        out.append({"code": code, "path": path, "message": message, **extra})

    def duplicates(items: list[tuple[str, object]], code: str, what: str) -> None:
        seen: dict[str, str] = {}
        for path, ident in items:
            key = str(ident)
            if ident is None or key == "":
                continue
            if key in seen:
                report(code, path, f"{what} id {key!r} is used again (first at {seen[key]})", id=key)
            else:
                seen[key] = path

    def media(path: str, item: dict, key: str, empty_code: str, empty_text: str) -> None:
        """A file the item shows: named, still there, and its asset linked."""
        file_path = str(item.get(key) or "").strip()
        if not file_path:
            report(empty_code, path, empty_text)
        elif not os.path.isfile(file_path):
            report("missing_file", path, f"The file is gone: {file_path}", file=file_path)
        asset = _asset_id(item)
        if asset is not None and asset not in available_asset_ids:
            report("unresolved_asset_id", path, f"Asset #{asset} is not linked", asset_id=asset)

    tracks = dicts_of(body.get("tracks"))
    duplicates([(f"tracks[{i}]", t.get("id")) for i, t in enumerate(tracks)], "duplicate_track_id", "Track")
    clips = [(f"tracks[{i}].clips[{j}]", clip) for i, t in enumerate(tracks) for j, clip in enumerate(dicts_of(t.get("clips")))]
    duplicates([(p, clip.get("id")) for p, clip in clips], "duplicate_clip_id", "Clip")
    overlays = [(f"overlays[{i}]", o) for i, o in enumerate(dicts_of(body.get("overlays")))]
    duplicates([(p, o.get("id")) for p, o in overlays], "duplicate_overlay_id", "Overlay")
    duplicates([(f"markers[{i}]", m.get("id")) for i, m in enumerate(dicts_of(body.get("markers")))], "duplicate_marker_id", "Marker")

    for path, clip in clips:
        if clip.get("source_type") == "recorded_clip":
            source = clip.get("source_id")
            try:
                known = int(source) in recording_ids
            except (TypeError, ValueError):
                known = False
            if not known:
                report("unresolved_source_id", path, f"Recording #{source} is not in the library", source_id=source)
            continue
        media(path, clip, "file_path", "missing_file_path", "The clip names no file")
    for path, overlay in overlays:
        if overlay.get("type") == "text":
            font = (overlay.get("text") or {}).get("font_file") if isinstance(overlay.get("text"), dict) else None
            if isinstance(font, str) and font.strip() and not os.path.isfile(font.strip()):
                report("missing_font_file", path + ".text", f"The font file is gone: {font}", file=font)
            continue
        media(path, overlay, "asset_path", "missing_overlay_asset_path", "The overlay names no file")
    bgm = (body.get("audio") or {}).get("bgm") if isinstance(body.get("audio"), dict) else None
    if isinstance(bgm, dict) and bgm.get("path") and not os.path.isfile(str(bgm["path"])):
        report("missing_file", "audio.bgm", f"The file is gone: {bgm['path']}", file=str(bgm["path"]))
    return out


def unavailable(body: dict, problem_list: list[dict]) -> list[dict]:
    """The media-bin's list of files it cannot use: path, name and the kind of reference."""
    items, seen = [], set()
    for p in problem_list:
        if p["code"] not in ("missing_file", "missing_font_file"):
            continue
        file_path = p["file"]
        where = p["path"]
        reference = ("bgm" if where == "audio.bgm" else "font" if p["code"] == "missing_font_file"
                     else "overlay" if where.startswith("overlays") else _track_reference(body, where))
        key = (file_path, reference)
        if key in seen:
            continue
        seen.add(key)
        items.append({"path": file_path, "name": Path(file_path.replace("\\", "/")).name, "kind": reference,
                      "reference": reference, "source_id": None})
    return items


def _track_reference(body: dict, where: str) -> str:
    try:
        index = int(where.split("]", 1)[0].split("[", 1)[1])
        track = dicts_of(body.get("tracks"))[index]
    except (IndexError, ValueError):
        return "video"
    return "audio" if track.get("type") == "audio" else "video"
