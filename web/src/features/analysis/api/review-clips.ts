import { apiClient } from "../../../lib/api-client";

export async function reviewClips(clips: unknown[], matchMeta: Record<string, unknown>, locale: string): Promise<unknown[] | null> {
  const { data } = await apiClient.post("demo/review-clips", { clips, match_meta: matchMeta, locale });
  return Array.isArray(data?.clips) ? data.clips : null;
}
