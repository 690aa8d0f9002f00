// Formats of the statistics views.
import type { TranslateFn } from "../../../lib/i18n/translate";

export const money = (v: unknown) => `$${(Number(v) / 1000 || 0).toFixed(1)}K`;
export const mmss = (seconds: unknown) => {
  const s = Math.max(0, Math.round(Number(seconds) || 0));
  return `${String(Math.floor(s / 60)).padStart(2, "0")}:${String(s % 60).padStart(2, "0")}`;
};
const BUY_KEYS: Record<string, string> = {
  pistol: "analysis.buy.pistol",
  eco: "analysis.buy.eco",
  semi: "analysis.buy.semi",
  force: "analysis.buy.force",
  full: "analysis.buy.full",
};
export const buyKind = (v: unknown) => (typeof v === "string" && v in BUY_KEYS ? v : "semi");
export const buyLabel = (t: TranslateFn, v: unknown) => t(BUY_KEYS[buyKind(v)]);
export const teamColor = (k: "a" | "b" | null | undefined) => (k === "b" ? "var(--cs2-team-amber)" : "var(--cs2-team-blue)");
export const pct = (v: number | null) => (v === null ? "—" : `${Math.round(v * 100)}%`);
