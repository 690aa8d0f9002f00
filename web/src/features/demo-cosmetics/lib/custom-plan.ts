// The demo's custom cosmetic plan as the backend keeps it, mapped onto the slot keys of the
// items shown now, and the answers of a save.
import { itemKey, itemIdText, observedOn, slotKey, type Item, type Side } from "./cosmetic-items";

import type { CustomPlan, PlanItem, SaveAnswer } from "../../../lib/api/cosmetics";
import { isRecord } from "../../../lib/api/narrow";

export type { CustomPlan, PlanItem, SaveAnswer } from "../../../lib/api/cosmetics";


function sideOf(key: string): { team: Side | null; bare: string } {
  const m = /^(t|ct):(.*)$/i.exec(key);
  return m ? { team: m[1].toLowerCase() as Side, bare: m[2] } : { team: null, bare: key };
}

function matchesReplacement(item: Item, replacement: Item): boolean {
  if (item.type && replacement.type && item.type !== replacement.type) return false;
  const catalog = (v: unknown) => (typeof v === "number" && v > 0 ? v : null);
  if (catalog(item.catalog_id) !== null && catalog(item.catalog_id) === catalog(replacement.catalog_id)) return true;
  return item.def_index === replacement.def_index && item.paint_index === replacement.paint_index;
}

export function planSlotKeys(plan: PlanItem, items: readonly Item[]): string[] {
  let key = String(plan.slot_key ?? "").trim();
  if (!key) return [];
  const original = isRecord(plan.original) ? plan.original : null;
  const idMatch = /^((?:t|ct):)?id:(\d+)$/i.exec(key);
  if (idMatch && original) {
    const originalKey = itemKey(original);
    if (originalKey.startsWith("id:") && itemIdText(idMatch[2]) === originalKey.slice(3)) key = `${idMatch[1] ?? ""}${originalKey}`;
  }
  const { team, bare } = sideOf(key);
  const keys: string[] = [];
  let teams: Side[];
  if (team) {
    keys.push(key.toLowerCase());
    teams = [team];
  } else {
    const fromOriginal = Array.isArray(original?.observed_teams) ? original!.observed_teams : null;
    const current = items.find((i) => itemKey(i) === bare);
    const list = (fromOriginal ?? (Array.isArray(current?.observed_teams) ? current!.observed_teams : [])) as unknown[];
    teams = list.map((x) => String(x).toLowerCase()).filter((x): x is Side => x === "t" || x === "ct");
    if (teams.length) for (const t of teams) keys.push(`${t}:${key}`);
    else keys.push(key);
  }
  if (isRecord(plan.replacement)) {
    for (const t of teams) {
      const candidates = items.filter((i) => observedOn(i, t) && matchesReplacement(i, plan.replacement as Item));
      const chosen = candidates.find((i) => itemKey(i) === bare) ?? (candidates.length === 1 ? candidates[0] : undefined);
      if (chosen) keys.push(slotKey(chosen, t));
    }
  }
  return [...new Set(keys)];
}

export function replacementsFromPlan(plan: CustomPlan | null | undefined, items: readonly Item[]): Record<string, Item> | null {
  const out: Record<string, Item> = {};
  for (const p of plan?.items ?? []) {
    if (!isRecord(p.replacement)) continue;
    for (const k of planSlotKeys(p, items)) out[k] = p.replacement;
  }
  return Object.keys(out).length ? out : null;
}

export function originalsFromPlan(plan: CustomPlan | null | undefined, items: readonly Item[]): Record<string, Item> {
  const out: Record<string, Item> = {};
  for (const p of plan?.items ?? []) {
    if (!isRecord(p.original)) continue;
    for (const k of planSlotKeys(p, items)) {
      const { team } = sideOf(k);
      out[k] = team ? { ...p.original, observed_teams: [team] } : p.original;
    }
  }
  return out;
}

export const SAVE_ERROR_KEYS: Record<string, string> = {
  COSMETICS_SKIN_CORE_UNAVAILABLE: "analysis.cosmetics.saveCoreUnavailable",
  COSMETICS_DEMO_INCOMPLETE_FOR_SKIN_REWRITE: "analysis.cosmetics.saveDemoIncomplete",
  COSMETICS_SKIN_REWRITE_FAILED: "analysis.cosmetics.saveFailedLogged",
};

export function saveErrorKey(code: unknown): string {
  return SAVE_ERROR_KEYS[String(code)] ?? SAVE_ERROR_KEYS.COSMETICS_SKIN_REWRITE_FAILED;
}


export function failedSaveAnswer(error: unknown): SaveAnswer {
  const code = (error as { response?: { data?: { detail?: { code?: unknown } } } })?.response?.data?.detail?.code;
  return { ok: false, partial: false, plan: null, succeeded: [], failed: [], error_code: typeof code === "string" && code in SAVE_ERROR_KEYS ? code : "COSMETICS_SKIN_REWRITE_FAILED" };
}

export const LOADOUT_KEYS = ["agent_t", "agent_ct", "music_kit_t", "music_kit_ct"] as const;

// A legacy single music kit stands for both sides.
export function normaliseLoadout(raw: unknown): Record<string, number> {
  const src = isRecord(raw) ? raw : {};
  const out: Record<string, number> = {};
  for (const k of LOADOUT_KEYS) if (typeof src[k] === "number") out[k] = src[k] as number;
  if (typeof src.music_kit === "number") {
    out.music_kit_t ??= src.music_kit;
    out.music_kit_ct ??= src.music_kit;
  }
  return out;
}

export function sameLoadout(a: Record<string, number>, b: Record<string, number>): boolean {
  return LOADOUT_KEYS.every((k) => a[k] === b[k]);
}
