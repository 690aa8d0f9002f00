// Names of the two sides of a kill as the interface shows them. A kill's event says who the
// killer was: a tracked player (his name), a bot (a player the demo does not identify), the
// world (a fall, a hurt trigger) or the victim himself; a victim is a player or a bot.
import type { TranslateFn } from "../../../lib/i18n/translate";

const KINDS = new Set(["bot", "world", "self"]);

export function killerLabel(t: TranslateFn, kind: unknown, name: unknown): string {
  const text = typeof name === "string" ? name.trim() : "";
  if (typeof kind === "string" && KINDS.has(kind)) return t(`analysis.killer.${kind}`);
  return text || t("analysis.replay.unknownPlayer");
}

// The kill feed's event: `actor`/`actor_kind`, `target`/`target_kind`.
export const killerName = (t: TranslateFn, e: Record<string, unknown>) => killerLabel(t, e.actor_kind, e.actor);
export const victimName = (t: TranslateFn, e: Record<string, unknown>) => killerLabel(t, e.target_kind, e.target);
