// Starting a clip-editor export and the texts of its failures.
import { errorCodeText, formatApiError } from "../../../lib/api-error";
import type { ExportJob } from "../../../lib/export";
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { SniplineApi } from "../api/snipline-api";
import type { Body } from "./body-utils";
import { joinOutputPath } from "./export-rules";

export class ExportStartError extends Error {
  constructor(readonly code: string) {
    super(code);
  }
}

export async function startProjectExport(
  api: Pick<SniplineApi, "startExport">,
  { projectId, body, outputDir, filename }: { projectId: number | null; body: Body; outputDir: string; filename: string },
): Promise<ExportJob> {
  const outputPath = joinOutputPath(outputDir, filename);
  if (!outputPath) throw new ExportStartError("MONTAGE_OUTPUT_PATH_EMPTY");
  const job: ExportJob = await api.startExport({ project_id: projectId ?? null, body, output_path: outputPath });
  return job?.output_path ? job : { ...job, output_path: outputPath };
}

// The error's code through the dictionary, else the formatted error, else its message, else the fallback.
export function exportFailureText(error: unknown, t: TranslateFn, fallback = "导出失败"): string {
  const e = error as { code?: unknown; params?: Record<string, unknown>; response?: { data?: { detail?: unknown } }; message?: string } | null;
  const detail = e?.response?.data?.detail as { code?: unknown; params?: Record<string, unknown> } | undefined;
  const coded = errorCodeText(e?.code, t, e?.params ?? {}) ?? (detail && typeof detail === "object" ? errorCodeText(detail.code, t, detail.params ?? {}) : null);
  if (coded) return coded;
  return formatApiError(error, t, "") || e?.message || fallback;
}

export function jobErrorText(job: ExportJob, t: TranslateFn): string {
  const error = typeof job.error === "string" ? job.error : "";
  return errorCodeText(error, t) ?? (error || "导出失败");
}
