// The montage sequence: recording ids and radar card ids in order.
import { sortClips, type SortMode } from "./clip-order";
import type { Clip } from "../../../lib/montage/clip-kinds";
import type { EntryId } from "./montage-transitions";

export const RADAR_PREFIX = "radar:";
export const isRadarId = (id: EntryId): id is string => typeof id === "string" && id.startsWith(RADAR_PREFIX);
export const newRadarId = () => `${RADAR_PREFIX}${globalThis.crypto?.randomUUID?.() ?? Date.now()}`;

export const sequenceClipIds = (sequence: EntryId[]) => sequence.filter((id): id is number => !isRadarId(id)) as number[];

export function appendIds(sequence: EntryId[], ids: EntryId[]): { sequence: EntryId[]; added: number } {
  const present = new Set(sequence.map(String));
  const fresh = ids.filter((id) => !present.has(String(id)) && (present.add(String(id)), true));
  return { sequence: [...sequence, ...fresh], added: fresh.length };
}

export function insertBefore(sequence: EntryId[], id: EntryId, targetId: EntryId | null): EntryId[] {
  const rest = sequence.filter((x) => String(x) !== String(id));
  const at = targetId === null ? -1 : rest.findIndex((x) => String(x) === String(targetId));
  if (at < 0) return [...rest, id];
  return [...rest.slice(0, at), id, ...rest.slice(at)];
}

// Moves the contiguous block of selected rows one place; null when the rows are not contiguous.
export function moveSelectionBlock(sequence: EntryId[], selected: Set<string>, dir: "up" | "down"): EntryId[] | null {
  const idx = sequence.map((id, i) => (selected.has(String(id)) ? i : -1)).filter((i) => i >= 0);
  if (!idx.length) return null;
  for (let k = 1; k < idx.length; k += 1) if (idx[k] !== idx[k - 1] + 1) return null;
  const first = idx[0];
  const last = idx[idx.length - 1];
  if (dir === "up" && first === 0) return sequence;
  if (dir === "down" && last === sequence.length - 1) return sequence;
  const out = [...sequence];
  const block = out.splice(first, idx.length);
  out.splice(dir === "up" ? first - 1 : first + 1, 0, ...block);
  return out;
}

export type SequenceSort = "auto" | "timeline" | "rhythm" | "random" | "reverse";
const SORT_MODES: Record<Exclude<SequenceSort, "reverse">, SortMode> = { auto: "highlight_first", timeline: "timeline", rhythm: "rhythm", random: "random" };

// Sorts the clips; radar cards stay attached to the clip that follows them, trailing ones stay last.
export function sortSequence(sequence: EntryId[], mode: SequenceSort, clipOf: (id: number) => Clip | null): EntryId[] {
  const units: { clip: number; radars: string[] }[] = [];
  let pending: string[] = [];
  for (const id of sequence) {
    if (isRadarId(id)) pending.push(id);
    else {
      units.push({ clip: id as number, radars: pending });
      pending = [];
    }
  }
  let ordered: typeof units;
  if (mode === "reverse") ordered = [...units].reverse();
  else {
    const clips = units.map((u) => ({ ...(clipOf(u.clip) ?? {}), __unit: u }) as Clip & { __unit: (typeof units)[number] });
    ordered = sortClips(clips, SORT_MODES[mode]).map((c) => c.__unit);
  }
  return [...ordered.flatMap((u) => [...u.radars, u.clip]), ...pending];
}
