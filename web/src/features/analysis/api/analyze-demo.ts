import { ANALYSIS_TIMEOUT_MS, apiClient } from "../../../lib/api-client";

export interface AnalyzeBody {
  target_players: string[];
  locale: string;
  freeze_to_death_rounds: number[] | null;
}

// Library demos are analysed by id; others by file name and path.
export async function analyzeDemo(
  target: { libraryId?: number | string | null; filename: string; path?: string },
  body: AnalyzeBody,
): Promise<Record<string, unknown>> {
  if (target.libraryId !== undefined && target.libraryId !== null && target.libraryId !== "") {
    const { data } = await apiClient.post(`demos/${encodeURIComponent(String(target.libraryId))}/analyze`, body, { timeout: ANALYSIS_TIMEOUT_MS });
    return (data ?? {}) as Record<string, unknown>;
  }
  const { data } = await apiClient.post("demo/parse-multi", body, {
    timeout: ANALYSIS_TIMEOUT_MS,
    params: { filename: target.filename, path: target.path || target.filename },
  });
  return (data ?? {}) as Record<string, unknown>;
}
