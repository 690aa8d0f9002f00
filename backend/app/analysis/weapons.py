"""Weapon keys of the game's events ("ak47", "knife_t", "inferno") → the item they stand for and
its display name (Chinese, as the interface shows it by default and translates itself)."""

from __future__ import annotations

from functools import lru_cache

from cosmetics.catalog import catalog

# Event weapon keys that are not item models.
_ALIASES = {
    "inferno": "molotov", "knife_t": "knife", "knife_ct": "knife", "m4a1_silencer_off": "m4a1_silencer",
    "usp_silencer_off": "usp_silencer", "planted_c4": "c4",
}
# Keys the catalog (weapons, knives and gloves only) does not hold.
_OTHER_NAMES = {
    "world": "世界", "trigger_hurt": "世界", "hegrenade": "高爆手雷", "flashbang": "闪光震撼弹",
    "smokegrenade": "烟雾弹", "molotov": "燃烧瓶", "inferno": "燃烧瓶", "incgrenade": "燃烧弹",
    "decoy": "诱饵弹", "c4": "C4 炸药", "planted_c4": "C4 炸药",
}
UTILITY_WEAPONS = {"hegrenade", "inferno", "molotov", "incgrenade", "flashbang", "smokegrenade", "decoy"}
KNIFE_PREFIXES = ("knife", "bayonet")


def model_of(key: str) -> str:
    key = key.strip().lower().removeprefix("weapon_")
    return _ALIASES.get(key, key)


_OTHER_NAMES_EN = {
    "world": "World", "trigger_hurt": "World", "hegrenade": "HE Grenade", "flashbang": "Flashbang",
    "smokegrenade": "Smoke Grenade", "molotov": "Molotov", "inferno": "Molotov", "incgrenade": "Incendiary Grenade",
    "decoy": "Decoy Grenade", "c4": "C4 Explosive", "planted_c4": "C4 Explosive",
}


@lru_cache(maxsize=4096)   # asked for every kill and hurt of a match, of a few dozen keys
def display_name(key: str, language: str = "zh") -> str:
    """The weapon's name in Chinese (the default, which the interface translates itself) or,
    for ``language`` "en", in English."""
    key = key.strip().lower().removeprefix("weapon_")
    others = _OTHER_NAMES_EN if language == "en" else _OTHER_NAMES
    if key in others:
        return others[key]
    record = catalog().base_by_model.get(model_of(key))
    if record is None and key.startswith(KNIFE_PREFIXES):
        record = catalog().base_by_model.get("knife")
    if record is None:
        return key
    if language == "en":
        return str(record.get("nameEn") or record.get("nameZh") or key)
    return str(record.get("nameZh") or record.get("nameEn") or key)


def is_knife(key: str) -> bool:
    return key.strip().lower().removeprefix("weapon_").startswith(KNIFE_PREFIXES)
