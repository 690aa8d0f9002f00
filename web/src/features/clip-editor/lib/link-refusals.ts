// What the media bin says about files the backend would not link: one line per file with the
// backend's reason, also when the whole call was refused.
import { formatApiError, formatErrorDetail, httpStatus } from "../../../lib/api-error";
import type { LinkRefusal } from "../../../lib/api/snipline";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { baseName } from "./media-records";

const line = (path: string, reason: string, t: TranslateFn) => t("snipline.media.linkRefused", { name: baseName(path) || path, reason });

// The files of a partly answered link that the backend refused.
export function refusedFileLines(refusals: LinkRefusal[], t: TranslateFn): string[] {
  return refusals.map((r) => line(r.path, formatErrorDetail(r.detail, t) || t("snipline.media.linkFailed"), t));
}

// A link call refused as a whole: a single file the backend would not link (its reason), or a
// call it refuses for every file (no such project, too many files); without an answer the
// service itself is missing.
export function refusedLinkLines(paths: string[], error: unknown, t: TranslateFn): string[] {
  if (httpStatus(error) === null || !paths.length) return [formatApiError(error, t, t("snipline.media.linkFailed"), { transportMessage: false }) || t("snipline.media.linkFailed")];
  const reason = formatApiError(error, t, "", { transportMessage: false }) || t("snipline.media.linkFailed");
  const lines = [line(paths[0], reason, t)];
  if (paths.length > 1) lines.push(t("snipline.media.linkRefusedOthers", { names: paths.slice(1).map((p) => baseName(p) || p).join(", ") }));
  return lines;
}
