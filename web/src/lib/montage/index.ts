// The shared vocabulary of recorded clips: kinds, titles, durations, orderings, round
// compilations and localised item names.
export * from "./clip-kinds";
export * from "./clip-text";
export * from "./clip-order";
export * from "./round-summary";
export { parseRoundWindows, filterRoundWindows, prepareRoundCompilationForQueue } from "../round-compilation";
export { normalizeItemKey, resolveItemModel, itemByModel, localizeItemName, localizeItemList } from "../items/weapon-catalog";
