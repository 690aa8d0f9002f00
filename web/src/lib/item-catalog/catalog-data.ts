// The shipped catalog, made by tools/generate-item-catalog.mjs from the item data tables.
import catalogText from "./catalog-data.json?raw";
import type { CatalogRecord } from "./catalog-record";

export const CATALOG: readonly CatalogRecord[] = Object.freeze(JSON.parse(catalogText) as CatalogRecord[]);
