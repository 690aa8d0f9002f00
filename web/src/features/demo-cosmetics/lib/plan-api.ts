// Backend calls of the demo's custom cosmetic plan; neither has a time limit.
import { apiClient } from "../../../lib/api-client";
import type { Item } from "./cosmetic-items";
import { failedSaveAnswer, type CustomPlan, type SaveAnswer } from "./custom-plan";

export async function loadCustomPlan(demoId: number | string, steamid: string): Promise<{ plan: CustomPlan | null; applied: boolean }> {
  const { data } = await apiClient.get(`demos/${encodeURIComponent(String(demoId))}/cosmetics/custom-plan`, { params: { steamid } });
  const answer = (data ?? {}) as { plan?: CustomPlan | null; applied?: boolean };
  return { plan: answer.plan ?? null, applied: Boolean(answer.applied) };
}

export async function saveCustomPlan(
  demoId: number | string,
  body: { steamid: string; replacements: Record<string, Item>; originals: Record<string, Item>; player_loadout?: Record<string, number> },
): Promise<SaveAnswer> {
  try {
    const { data } = await apiClient.post(`demos/${encodeURIComponent(String(demoId))}/cosmetics/custom-plan`, body);
    const a = (data ?? {}) as Partial<SaveAnswer>;
    return { ok: Boolean(a.ok), partial: Boolean(a.partial), plan: a.plan ?? null, succeeded: a.succeeded ?? [], failed: a.failed ?? [], error_code: a.error_code };
  } catch (error) {
    return failedSaveAnswer(error);
  }
}
