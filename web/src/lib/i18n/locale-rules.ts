// Language setting rules: normalisation, effective language and the installer's choice.
import type { Language } from "./interpolate";

export type LocaleSetting = "auto" | "zh" | "en";

export function normalizeLocaleSetting(value: unknown): LocaleSetting {
  return value === "zh" || value === "en" || value === "auto" ? value : "auto";
}

export interface NavigatorLanguage {
  language?: string;
  userLanguage?: string;
}

export function effectiveLanguage(setting: unknown, nav: NavigatorLanguage | undefined): Language {
  if (setting === "zh" || setting === "en") return setting;
  if (setting !== "auto") return "zh";
  const browser = (nav?.language || nav?.userLanguage || "").toLowerCase();
  return browser.includes("zh") ? "zh" : "en";
}

export function documentLanguage(lang: Language): string {
  return lang === "zh" ? "zh-CN" : "en";
}

export interface InstallLocale {
  id: string;
  locale: "zh" | "en";
}

// The installer's choice still waiting to be applied, or null. `appliedId` is the stored
// id of the choice applied earlier; `undefined` stands for a storage failure.
export function pendingInstallLocale(global: unknown, appliedId: string | null | undefined): InstallLocale | null {
  if (!global || typeof global !== "object") return null;
  const { id, locale } = global as { id?: unknown; locale?: unknown };
  if (typeof id !== "string" || id === "") return null;
  if (locale !== "zh" && locale !== "en") return null;
  if (appliedId !== undefined && appliedId === id) return null;
  return { id, locale };
}
