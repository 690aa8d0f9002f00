// The settings search: a row or section stays visible while no search text exists or one
// of its texts (labels, values, extra keywords) contains it.
import { createContext, useContext } from "react";

export function normaliseQuery(text: string): string {
  return text.trim().toLowerCase();
}

export function matchesSearch(query: string, texts: readonly unknown[]): boolean {
  const q = normaliseQuery(query);
  if (!q) return true;
  return texts.some((t) => (typeof t === "string" || typeof t === "number") && String(t).toLowerCase().includes(q));
}

export interface SearchScope {
  query: string;
  // The enclosing section matched on its own texts, so every row in it stays visible.
  sectionMatched: boolean;
  compactHelp: boolean;
}

export const SettingsSearchContext = createContext<SearchScope>({ query: "", sectionMatched: false, compactHelp: false });

export function useSettingsSearch(): SearchScope {
  return useContext(SettingsSearchContext);
}
