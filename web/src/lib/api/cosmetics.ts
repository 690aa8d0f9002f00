// Answers of the demo's custom cosmetic plan (`demos/{id}/cosmetics/custom-plan`): the plan
// with its items, and what a save reports. Cosmetic items are open records: the page sends
// them back as it got them.
import { asRecord, isRecord, listOf, mapOf, optNumber, optText, recordOrNull, recordsOf, type JsonObject } from "./narrow";

export type CosmeticItem = JsonObject;

export interface PlanItem {
  slot_key?: string;
  original?: CosmeticItem | null;
  replacement?: CosmeticItem | null;
}

export interface CustomPlan {
  items?: PlanItem[];
  player_loadout?: Record<string, number>;
  player_loadout_originals?: JsonObject;
}

function readPlanItem(v: unknown): PlanItem | null {
  if (!isRecord(v)) return null;
  const item: PlanItem = {};
  const slot = optText(v.slot_key);
  if (slot !== undefined) item.slot_key = slot;
  if ("original" in v) item.original = recordOrNull(v.original);
  if ("replacement" in v) item.replacement = recordOrNull(v.replacement);
  return item;
}

export function readCustomPlan(v: unknown): CustomPlan | null {
  if (!isRecord(v)) return null;
  const plan: CustomPlan = {};
  if (Array.isArray(v.items)) plan.items = listOf(v.items, readPlanItem);
  if (isRecord(v.player_loadout)) plan.player_loadout = mapOf(v.player_loadout, optNumber);
  if (isRecord(v.player_loadout_originals)) plan.player_loadout_originals = v.player_loadout_originals;
  return plan;
}

export function readPlanAnswer(v: unknown): { plan: CustomPlan | null; applied: boolean } {
  const o = asRecord(v);
  return { plan: readCustomPlan(o.plan), applied: Boolean(o.applied) };
}

export interface SaveAnswer {
  ok: boolean;
  partial: boolean;
  plan: CustomPlan | null;
  succeeded: JsonObject[];
  failed: JsonObject[];
  error_code?: string;
}

export function readSaveAnswer(v: unknown): SaveAnswer {
  const o = asRecord(v);
  const answer: SaveAnswer = { ok: Boolean(o.ok), partial: Boolean(o.partial), plan: readCustomPlan(o.plan), succeeded: recordsOf(o.succeeded), failed: recordsOf(o.failed) };
  const code = optText(o.error_code);
  if (code !== undefined) answer.error_code = code;
  return answer;
}
