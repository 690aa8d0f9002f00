// Formats of the statistics views.
import type { TranslateFn } from "../../../lib/i18n/translate";

export const money = (v: unknown) => `$${(Number(v) / 1000 || 0).toFixed(1)}K`;
const BUY_KEYS: Record<string, string> = {
  pistol: "analysis.buy.pistol",
  eco: "analysis.buy.eco",
  semi: "analysis.buy.semi",
  force: "analysis.buy.force",
  full: "analysis.buy.full",
};
export const buyKind = (v: unknown) => (typeof v === "string" && v in BUY_KEYS ? v : "semi");
export const buyLabel = (t: TranslateFn, v: unknown) => t(BUY_KEYS[buyKind(v)]);
// A team's buy in a round; a team without data (none of its players was seen at the freeze
// end) has no buy type and no value rather than $0 of a half buy.
export const hasBuy = (economy: unknown) => typeof economy === "string" && economy !== "";
export const teamBuy = (t: TranslateFn, economy: unknown, value: unknown) =>
  hasBuy(economy) ? `${buyLabel(t, economy)} ${money(value)}` : t("analysis.buy.none");
// Who won a round, or that nobody did.
export const roundWinnerText = (t: TranslateFn, winner: "a" | "b" | null | undefined, names: { a: string; b: string }) =>
  winner ? t("analysis.rounds.teamWon", { name: names[winner] }) : t("analysis.rounds.noWinner");
export const teamColor = (k: "a" | "b" | null | undefined) => (k === "b" ? "var(--cs2-team-amber)" : "var(--cs2-team-blue)");
export const pct = (v: number | null) => (v === null ? "—" : `${Math.round(v * 100)}%`);
