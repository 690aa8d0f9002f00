// The language setting: chosen at boot, hydrated from the backend, changed on the settings page.
import { create } from "zustand";
import { apiClient, setLocaleSource } from "../api-client";
import { readStored, writeStored } from "../storage";
import { StorageKeys } from "../storage-keys";
import type { Language } from "./interpolate";
import {
  documentLanguage,
  effectiveLanguage,
  normalizeLocaleSetting,
  pendingInstallLocale,
  type InstallLocale,
  type LocaleSetting,
} from "./locale-rules";

export interface LocaleState {
  locale: LocaleSetting;
  effectiveLocale: Language;
  hydrated: boolean;
  persistenceError: unknown;
  hydrate: (serverLocale: unknown) => Promise<void>;
  setLocale: (value: unknown) => Promise<LocaleSetting>;
}

let pendingInstall: InstallLocale | null = null;
let installSave: Promise<void> | null = null;

function browserNavigator() {
  return typeof navigator === "undefined" ? undefined : (navigator as { language?: string; userLanguage?: string });
}

function applyDocumentLanguage(lang: Language): void {
  if (typeof document !== "undefined") document.documentElement.lang = documentLanguage(lang);
}

function storeSetting(setting: LocaleSetting): Language {
  writeStored(StorageKeys.locale, setting);
  const lang = effectiveLanguage(setting, browserNavigator());
  applyDocumentLanguage(lang);
  return lang;
}

function markInstallApplied(): void {
  if (!pendingInstall) return;
  writeStored(StorageKeys.appliedInstallLocale, pendingInstall.id);
  pendingInstall = null;
}

function initialSetting(): LocaleSetting {
  const injected = typeof window === "undefined" ? undefined : (window as { __CS2_INSTALL_LOCALE__?: unknown }).__CS2_INSTALL_LOCALE__;
  let applied: string | null | undefined;
  try {
    applied = globalThis.localStorage ? globalThis.localStorage.getItem(StorageKeys.appliedInstallLocale) : undefined;
  } catch {
    applied = undefined;
  }
  pendingInstall = pendingInstallLocale(injected, applied);
  if (pendingInstall) return pendingInstall.locale;
  return normalizeLocaleSetting(readStored(StorageKeys.locale));
}

async function putLocale(locale: LocaleSetting): Promise<void> {
  await apiClient.put("config", { locale });
}

const startSetting = initialSetting();
const startLanguage = effectiveLanguage(startSetting, browserNavigator());
applyDocumentLanguage(startLanguage);

export const useLocaleStore = create<LocaleState>((set, get) => ({
  locale: startSetting,
  effectiveLocale: startLanguage,
  hydrated: false,
  persistenceError: null,

  hydrate: async (serverLocale) => {
    const server = normalizeLocaleSetting(serverLocale);
    const setting = pendingInstall ? pendingInstall.locale : server;
    const lang = storeSetting(setting);
    set({ locale: setting, effectiveLocale: lang, hydrated: true, persistenceError: null });
    if (!pendingInstall || installSave) return installSave ?? undefined;
    if (server === pendingInstall.locale) {
      markInstallApplied();
      return;
    }
    installSave = putLocale(setting)
      .then(() => markInstallApplied())
      .catch((error: unknown) => set({ persistenceError: error }))
      .finally(() => {
        installSave = null;
      });
    return installSave;
  },

  setLocale: async (value) => {
    const previous = { locale: get().locale, effectiveLocale: get().effectiveLocale };
    const setting = normalizeLocaleSetting(value);
    const lang = storeSetting(setting);
    set({ locale: setting, effectiveLocale: lang, persistenceError: null });
    try {
      if (installSave) await installSave;
      await putLocale(setting);
      markInstallApplied();
      return setting;
    } catch (error) {
      writeStored(StorageKeys.locale, previous.locale);
      applyDocumentLanguage(previous.effectiveLocale);
      set({ ...previous, persistenceError: error });
      throw error;
    }
  },
}));

setLocaleSource(() => useLocaleStore.getState().locale);

// Translation outside components, with the current effective language.
export function currentLanguage(): Language {
  return useLocaleStore.getState().effectiveLocale;
}
