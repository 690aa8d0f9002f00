// The cosmetics workshop scheme: a favourite item per slot and team, at most one scheme,
// kept in local storage as the JSON text of a list.
import { StorageKeys } from "../storage-keys";
import { isRecord } from "../api/narrow";

export interface WorkshopScheme {
  id: string;
  name: string;
  selections: { ct: Record<string, Record<string, unknown>>; t: Record<string, Record<string, unknown>> };
  [key: string]: unknown;
}

export const MAX_SCHEMES = 1;

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function loadSchemes(): WorkshopScheme[] {
  let text: string | null;
  try {
    text = storage()?.getItem(StorageKeys.cosmeticsWorkshopPlan) ?? null;
  } catch {
    return [];
  }
  if (text === null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed
    .filter(isRecord)
    .slice(0, MAX_SCHEMES)
    .map((s) => {
      const sel = isRecord(s.selections) ? s.selections : {};
      return { ...s, selections: { ct: isRecord(sel.ct) ? sel.ct : {}, t: isRecord(sel.t) ? sel.t : {} } } as WorkshopScheme;
    });
}

export function firstScheme(): WorkshopScheme | null {
  return loadSchemes()[0] ?? null;
}

export function saveSchemes(list: unknown): boolean {
  if (!Array.isArray(list) || list.length > MAX_SCHEMES) return false;
  const store = storage();
  if (!store) return false;
  try {
    store.setItem(StorageKeys.cosmeticsWorkshopPlan, JSON.stringify(list));
    return true;
  } catch {
    return false;
  }
}

export function countSelections(scheme: WorkshopScheme | null | undefined): number {
  if (!scheme) return 0;
  const count = (o: Record<string, unknown>) => Object.values(o ?? {}).filter(Boolean).length;
  return count(scheme.selections?.ct ?? {}) + count(scheme.selections?.t ?? {});
}

export function schemeSelectionFor(scheme: WorkshopScheme | null | undefined, team: string, item: { type?: unknown; model?: unknown; def_index?: unknown }): Record<string, unknown> | null {
  if (!scheme) return null;
  const side = String(team).toLowerCase();
  const selections = (scheme.selections as Record<string, Record<string, Record<string, unknown>>>)?.[side];
  if (!isRecord(selections)) return null;
  if (item.type === "melee" || item.type === "glove") return (selections[item.type] as Record<string, unknown>) ?? null;
  if (item.type !== "weapon") return null;
  const model = typeof item.model === "string" ? item.model.toLowerCase() : "";
  const direct = selections[`weapon:${model}`];
  if (direct) return direct;
  const byDef = Object.values(selections).find((s) => isRecord(s) && s.type === "weapon" && s.def_index === item.def_index);
  return (byDef as Record<string, unknown>) ?? null;
}
