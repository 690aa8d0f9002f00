import { useCallback } from "react";
import { useLocaleStore } from "./locale-store";
import { translate, type TranslateFn } from "./translate";

// Translation function bound to the current language; re-renders on a language change.
export function useT(): TranslateFn {
  const lang = useLocaleStore((s) => s.effectiveLocale);
  return useCallback<TranslateFn>((key, params) => translate(lang, key, params), [lang]);
}

export function tNow(key: string, params?: Record<string, unknown>): string {
  return translate(useLocaleStore.getState().effectiveLocale, key, params);
}
