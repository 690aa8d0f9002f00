// Which rounds a round death compilation covers, and how that reads in one line.
import type { TranslateFn } from "../../../lib/i18n/translate";
import { normalizeRoundList } from "../../../lib/round-compilation";
import { type Clip, isRoundDeathCompilation } from "../../../lib/montage/clip-kinds";

// A missing list stands for every round of the match; an empty list for none.
export function pickedRounds(list: unknown, total = 24): number[] {
  const count = Math.min(64, Math.max(1, Math.floor(Number(total)) || 24));
  if (list === null || list === undefined) return Array.from({ length: count }, (_, i) => i + 1);
  if (Array.isArray(list) && list.length === 0) return [];
  return normalizeRoundList(list, 64);
}

export function roundSummaryLabel(rounds: number[], t: TranslateFn): string {
  if (!rounds.length) return t("ftd.wholeMatch");
  if (rounds.length <= 4) return rounds.map((r) => `R${r}`).join("·");
  return t("ftd.roundRange", { first: rounds[0], last: rounds[rounds.length - 1], n: rounds.length });
}

export function clipRoundSummary(queueState: { freezeToDeathQueueRounds?: unknown } | null | undefined, clip: Clip, t: TranslateFn): string {
  if (isRoundDeathCompilation(clip) && Array.isArray(clip.freeze_to_death_round_filter)) {
    return roundSummaryLabel(normalizeRoundList(clip.freeze_to_death_round_filter), t);
  }
  const queued = queueState?.freezeToDeathQueueRounds;
  if (Array.isArray(queued) && queued.length) return roundSummaryLabel(normalizeRoundList(queued), t);
  return t("ftd.wholeMatch");
}
