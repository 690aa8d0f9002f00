"""A demo's custom cosmetic plan per player: stored as the interface sends it and read back.
The demo itself is only rewritten when it is recorded, which this backend does not do."""

from __future__ import annotations

import json
import re

from library import records
from server.routing import ApiError, Request

SCHEMA = """
CREATE TABLE IF NOT EXISTS cosmetic_plans (
    demo_id INTEGER NOT NULL,
    steamid TEXT NOT NULL,
    plan_json TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    PRIMARY KEY (demo_id, steamid)
);
"""
STEAM_ID = re.compile(r"[0-9]{15,20}")   # ASCII digits only (\d also takes other scripts' digits)
LOADOUT_KEYS = ("agent_t", "agent_ct", "music_kit_t", "music_kit_ct", "music_kit")
MAX_SLOTS = 256
MAX_SLOT_KEY = 200


def register(app) -> None:
    app.add_schema(SCHEMA)
    app.context.services.setdefault("demo_deleted", []).append(_forget_plans)
    app.add_route("GET", "/api/demos/{id}/cosmetics/custom-plan", get_plan)
    app.add_route("POST", "/api/demos/{id}/cosmetics/custom-plan", save_plan)


def _forget_plans(conn, demo_id: int, _path: str) -> None:
    conn.execute("DELETE FROM cosmetic_plans WHERE demo_id = ?", (demo_id,))


def _steamid(value) -> str:
    text = str(value).strip() if isinstance(value, (str, int)) and not isinstance(value, bool) else ""
    if not STEAM_ID.fullmatch(text):
        raise ApiError(400, "'steamid' must be a SteamID64 (15 to 20 digits)")
    return text


def _demo_or_404(conn, demo_id: int) -> None:
    if records.demo_row(conn, demo_id) is None:
        raise ApiError(404, "Demo not found")


def _stored(conn, demo_id: int, steamid: str) -> dict | None:
    row = conn.execute("SELECT plan_json FROM cosmetic_plans WHERE demo_id = ? AND steamid = ?",
                       (demo_id, steamid)).fetchone()
    return json.loads(row["plan_json"]) if row else None


def get_plan(request: Request) -> dict:
    demo_id = request.int_param("id")
    steamid = _steamid(request.query_value("steamid"))
    with request.context.store.read() as conn:
        _demo_or_404(conn, demo_id)
        plan = _stored(conn, demo_id, steamid)
    # A stored plan is what the next recording applies; nothing is pending on our side.
    return {"plan": plan, "applied": plan is not None}


def _slot_map(body: dict, key: str) -> dict[str, dict]:
    value = body.get(key)
    if value is None:
        value = {}
    if not isinstance(value, dict) or len(value) > MAX_SLOTS:
        raise ApiError(400, f"'{key}' must be an object of at most {MAX_SLOTS} slots")
    for slot, item in value.items():
        if not slot.strip() or len(slot) > MAX_SLOT_KEY or not isinstance(item, dict):
            raise ApiError(400, f"'{key}' must map slot keys to item objects")
    return value


def _loadout(value) -> dict[str, int]:
    if not isinstance(value, dict) or any(k not in LOADOUT_KEYS for k in value):
        raise ApiError(400, f"'player_loadout' may only hold {', '.join(LOADOUT_KEYS)}")
    for k, v in value.items():
        if isinstance(v, bool) or not isinstance(v, int) or v < 0:
            raise ApiError(400, f"'player_loadout.{k}' must be a whole number")
    return dict(value)


def _names(item: dict | None) -> tuple[str, str]:
    item = item or {}
    return str(item.get("name_zh") or item.get("name_en") or ""), str(item.get("name_en") or item.get("name_zh") or "")


def save_plan(request: Request) -> dict:
    demo_id = request.int_param("id")
    body = request.json_object()
    steamid = _steamid(body.get("steamid"))
    replacements = _slot_map(body, "replacements")
    originals = _slot_map(body, "originals")
    loadout = _loadout(body["player_loadout"]) if body.get("player_loadout") is not None else None
    with request.context.store.transaction() as conn:
        _demo_or_404(conn, demo_id)
        earlier = _stored(conn, demo_id, steamid) or {}
        plan = {
            "items": [{"slot_key": slot, "original": originals.get(slot), "replacement": item}
                      for slot, item in replacements.items()],
            "player_loadout": loadout if loadout is not None else earlier.get("player_loadout", {}),
            "player_loadout_originals": earlier.get("player_loadout_originals", {}),
        }
        conn.execute("INSERT OR REPLACE INTO cosmetic_plans (demo_id, steamid, plan_json, updated_at) "
                     "VALUES (?, ?, ?, ?)", (demo_id, steamid, json.dumps(plan, ensure_ascii=False), records.now_iso()))
    succeeded = []
    for entry in plan["items"]:
        original, replacement = entry["original"] or {}, entry["replacement"]
        (orig_zh, orig_en), (repl_zh, repl_en) = _names(original), _names(replacement)
        succeeded.append({"slot_key": entry["slot_key"], "item_id64": str(original.get("item_id") or ""),
                          "definition_index": replacement.get("def_index", original.get("def_index")),
                          "original_name_zh": orig_zh, "original_name_en": orig_en,
                          "replacement_name_zh": repl_zh, "replacement_name_en": repl_en,
                          "name_zh": repl_zh, "name_en": repl_en})
    return {"ok": True, "partial": False, "plan": plan, "succeeded": succeeded, "failed": [], "error_code": None}
