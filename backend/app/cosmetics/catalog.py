"""The item catalog (the one the interface reads, made from the project's item data): base items
by definition index and by model, finishes by (definition, paint kit)."""

from __future__ import annotations

import functools
import json
from pathlib import Path

# shared-data/ beside backend/, in the source tree and in an installation alike.
CATALOG_PATH = Path(__file__).resolve().parents[3] / "shared-data" / "item-catalog.json"
IMAGE_HOST = "https://cs2-item-images.example"   # the interface's host for catalog images


class Catalog:
    def __init__(self, records: list[dict]):
        self.records = records
        self.base_by_def: dict[int, dict] = {}
        self.base_by_model: dict[str, dict] = {}
        self.finishes: dict[tuple[int, int], dict] = {}
        for r in records:
            if r.get("base"):
                self.base_by_def.setdefault(int(r["def"]), r)
                if r.get("model"):
                    self.base_by_model.setdefault(str(r["model"]), r)
            else:
                self.finishes.setdefault((int(r["def"]), int(r.get("index") or 0)), r)

    def item(self, def_index: int, paint_index: int) -> dict | None:
        """The catalog record of a finish, else of the base item; None for unknown items."""
        return self.finishes.get((def_index, paint_index)) or self.base_by_def.get(def_index)


@functools.lru_cache(maxsize=1)
def catalog() -> Catalog:
    with CATALOG_PATH.open(encoding="utf-8") as f:
        return Catalog(json.load(f))


def image_url(record: dict) -> str:
    image = str(record.get("image") or "")
    if not image or "://" in image:
        return image
    return IMAGE_HOST + image
