// The shipped catalog, made by tools/generate-item-catalog.mjs from the item data tables. The
// backend reads the same file (shared-data/ at the repository's top holds what both read).
import catalogText from "../../../../shared-data/item-catalog.json?raw";
import type { CatalogRecord } from "./catalog-record";

export const CATALOG: readonly CatalogRecord[] = Object.freeze(JSON.parse(catalogText) as CatalogRecord[]);
