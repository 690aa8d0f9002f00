// Backend calls of the demo's custom cosmetic plan; neither has a time limit.
import { apiClient } from "../../../lib/api-client";
import { readPlanAnswer, readSaveAnswer } from "../../../lib/api/cosmetics";
import type { Item } from "./cosmetic-items";
import { failedSaveAnswer, type CustomPlan, type SaveAnswer } from "./custom-plan";

export async function loadCustomPlan(demoId: number | string, steamid: string): Promise<{ plan: CustomPlan | null; applied: boolean }> {
  const { data } = await apiClient.get(`demos/${encodeURIComponent(String(demoId))}/cosmetics/custom-plan`, { params: { steamid } });
  return readPlanAnswer(data);
}

export async function saveCustomPlan(
  demoId: number | string,
  body: { steamid: string; replacements: Record<string, Item>; originals: Record<string, Item>; player_loadout?: Record<string, number> },
): Promise<SaveAnswer> {
  try {
    const { data } = await apiClient.post(`demos/${encodeURIComponent(String(demoId))}/cosmetics/custom-plan`, body);
    return readSaveAnswer(data);
  } catch (error) {
    return failedSaveAnswer(error);
  }
}
