import { ANALYSIS_TIMEOUT_MS, apiClient, withTimeLimit } from "../../../lib/api-client";
import { readAnalysisAnswer, type AnalysisAnswer } from "../../../lib/api/analysis";

export interface AnalyzeBody {
  target_players: string[];
  locale: string;
  freeze_to_death_rounds: number[] | null;
}

// Library demos are analysed by id; others by file name and path.
export async function analyzeDemo(target: { libraryId?: number | string | null; filename: string; path?: string }, body: AnalyzeBody): Promise<AnalysisAnswer> {
  if (target.libraryId !== undefined && target.libraryId !== null && target.libraryId !== "") {
    const id = encodeURIComponent(String(target.libraryId));
    const { data } = await withTimeLimit(ANALYSIS_TIMEOUT_MS, (signal) => apiClient.post(`demos/${id}/analyze`, body, { signal }));
    return readAnalysisAnswer(data);
  }
  const params = { filename: target.filename, path: target.path || target.filename };
  const { data } = await withTimeLimit(ANALYSIS_TIMEOUT_MS, (signal) => apiClient.post("demo/parse-multi", body, { params, signal }));
  return readAnalysisAnswer(data);
}
