import { apiClient } from "../../../lib/api-client";
import { readReviewedClips, type ClipRecord, type MatchMeta } from "../../../lib/api/analysis";

export async function reviewClips(clips: ClipRecord[], matchMeta: MatchMeta, locale: string): Promise<ClipRecord[] | null> {
  const { data } = await apiClient.post("demo/review-clips", { clips, match_meta: matchMeta, locale });
  return readReviewedClips(data);
}
