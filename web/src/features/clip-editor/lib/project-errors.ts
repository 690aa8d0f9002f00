// How a project store error reads in the project manager.
import type { TranslateFn } from "../../../lib/i18n/translate";

const KEYS: Record<string, string> = {
  SNIPLINE_PROJECT_VERSION_UNSUPPORTED: "snipline.project.schemaUnsupported",
  SNIPLINE_LEGACY_PROJECT_FIELDS_UNSUPPORTED: "snipline.project.legacyFieldsUnsupported",
};

export function projectErrorText(error: string, t: TranslateFn): string {
  return KEYS[error] ? t(KEYS[error]) : error;
}
