// Texts of a partly failed ingest.
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { IngestFailure } from "../api/batch-ingest";
import { isServiceUnreachable } from "../../../lib/api-error";

export function ingestFailureDetails(failed: IngestFailure[], t: TranslateFn): string {
  const shown = failed.slice(0, 3).map((f) => `${f.filename || `#${f.demo_id}`}: ${f.error || t("dialog.ingestFallbackError")}`);
  const rest = failed.length - shown.length;
  return shown.join("；") + (rest > 0 ? t("dialog.ingestPartialMore", { count: rest }) : "");
}

export function validationText(error: unknown, t: TranslateFn, fallbackKey: string): string {
  if (isServiceUnreachable(error)) return t("api.serviceNotRunning");
  const detail = (error as { response?: { data?: { detail?: unknown } } })?.response?.data?.detail;
  if (Array.isArray(detail)) {
    const msgs = detail.map((d) => (d && typeof d === "object" ? (d as { msg?: unknown }).msg : undefined)).filter((m) => m !== undefined && m !== null);
    if (msgs.length) return msgs.map(String).join("；");
  }
  if (typeof detail === "string" && detail) return detail;
  const message = (error as Error)?.message;
  return message || t(fallbackKey);
}
