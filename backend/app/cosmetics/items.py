"""The demo's items per player, from the end-of-match item list: each with its catalog names,
rarity and wear range, and the sides the player could have used it on."""

from __future__ import annotations

import struct

from analysis.columns import clean_name, steam_text, whole
from cosmetics.catalog import catalog, image_url

SIDE_NAMES = {2: "t", 3: "ct"}
CATALOG_TEAMS = {0: {"t"}, 1: {"ct"}, 2: {"t", "ct"}}


def wear_of(bits) -> float:
    """The item's wear: the parser hands over the float's 32 raw bits."""
    value = whole(bits)
    if value is None or not 0 <= value <= 0xFFFFFFFF:
        return 0.0
    wear = struct.unpack("<f", struct.pack("<I", value))[0]
    return round(wear, 6) if wear == wear else 0.0


def item_identity(row: dict) -> tuple:
    """What one item is, whichever copy of the item list a row comes from: its asset id, or for
    an item without one its definition and finish."""
    item_id = whole(row.get("item_id")) or 0
    if item_id:
        return ("id", item_id)
    return ("finish", whole(row.get("def_index")), whole(row.get("paint_index")) or 0,
            whole(row.get("paint_seed")) or 0, whole(row.get("paint_wear")) or 0)


def demo_items(skins: list[dict], sides_played: dict[str, set[int]]) -> dict[str, list[dict]]:
    """SteamID64 → items, each once. ``sides_played``: SteamID64 → the sides (2, 3) the player
    played. A demo can carry the end-of-match item list more than once; a player's item is the
    first row that names it."""
    cat = catalog()
    out: dict[str, list[dict]] = {}
    seen: set[tuple] = set()
    for row in skins:
        steamid = steam_text(row.get("steamid"))
        def_index = whole(row.get("def_index"))
        if not steamid or not def_index:
            continue
        identity = (steamid, *item_identity(row))
        if identity in seen:
            continue
        seen.add(identity)
        paint = whole(row.get("paint_index")) or 0
        record = cat.item(def_index, paint)
        exact = record is not None and (int(record.get("index") or 0) == paint)
        played = {SIDE_NAMES[s] for s in sides_played.get(steamid, set()) if s in SIDE_NAMES}
        usable = CATALOG_TEAMS.get(record.get("teams") if record else None, {"t", "ct"})
        observed = sorted(played & usable) if played else sorted(usable)
        item = {
            "type": record.get("type") if record else "other",
            "def_index": def_index,
            "paint_index": paint,
            "paint_seed": whole(row.get("paint_seed")) or 0,
            "paint_wear": wear_of(row.get("paint_wear")),
            "item_id": str(whole(row.get("item_id")) or 0),
            "custom_name": clean_name(row.get("custom_name")),
            "stickers": [],
            "observed_teams": observed,
            "finish_known": record is not None,
            "catalog_exact": exact,
            "is_placeholder": False,
            "is_base": bool(record.get("base")) if record else False,
        }
        if record:
            item.update({
                "catalog_id": record.get("id"), "model": record.get("model") or "",
                "name_en": record.get("nameEn") or "", "name_zh": record.get("nameZh") or record.get("nameEn") or "",
                "alt_name": record.get("altName") or "", "image_url": image_url(record),
                "rarity": record.get("rarity") or "#ded6cc", "teams": record.get("teams"),
            })
            if isinstance(record.get("wearMin"), (int, float)):
                item["wear_min"] = record["wearMin"]
            if isinstance(record.get("wearMax"), (int, float)):
                item["wear_max"] = record["wearMax"]
        else:
            item.update({"model": "", "name_en": f"#{def_index}", "name_zh": f"#{def_index}", "rarity": "#ded6cc"})
        out.setdefault(steamid, []).append(item)
    return out
