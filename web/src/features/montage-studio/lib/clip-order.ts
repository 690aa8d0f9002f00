// The orderings the montage studio offers over a list of clips. Every mode returns a new list.
import { clipScore } from "../../../lib/montage/clip-text";
import { type Clip, clipKindLabel, KIND } from "../../../lib/montage/clip-kinds";
import { numberOrNull } from "../../../lib/numbers";

export type SortMode = "random" | "rhythm" | "timeline" | "score" | "funny_first" | "highlight_first" | "highlight_last" | string;

function shuffle<T>(list: T[]): T[] {
  const out = [...list];
  for (let i = out.length - 1; i > 0; i -= 1) {
    const j = Math.floor(Math.random() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

function rhythm<T extends Clip>(list: T[]): T[] {
  const groups: T[][] = [[], [], [], []];
  for (const clip of list) {
    const c = clip.category;
    groups[c === "highlight" ? 0 : c === "fail" || c === "meme_death" ? 1 : c === "compilation" ? 2 : 3].push(clip);
  }
  const live = groups.filter((g) => g.length);
  const out: T[] = [];
  for (let i = 0; out.length < list.length; i += 1) for (const g of live) if (i < g.length) out.push(g[i]);
  return out;
}

function compareNumbers(a: unknown, b: unknown): number {
  const x = numberOrNull(a);
  const y = numberOrNull(b);
  if (x === null && y === null) return 0;
  if (x === null) return 1;
  if (y === null) return -1;
  return x - y;
}

function compareText(a: unknown, b: unknown): number {
  const x = a === null || a === undefined ? "" : String(a);
  const y = b === null || b === undefined ? "" : String(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

function timelineCompare(a: Clip, b: Clip): number {
  for (const k of ["round", "round_num", "tick", "start_tick"]) {
    const c = compareNumbers(a[k], b[k]);
    if (c) return c;
  }
  const created = compareText(a.created_at, b.created_at);
  if (created) return created;
  const ids = compareNumbers(a.id, b.id);
  return ids || compareText(a.id, b.id);
}

const FUNNY_ORDER = [KIND.fail, KIND.memeDeath, KIND.normal, KIND.timeline, KIND.timelineKill, KIND.timelineDeath, KIND.timelineRound, KIND.highlight, KIND.kill, KIND.compilation, KIND.killCompilation, KIND.deathCompilation, KIND.roundCompilation] as string[];
const TIMELINE_LABELS = new Set<string>([KIND.timelineKill, KIND.timelineDeath, KIND.timelineRound, KIND.timeline]);

function rankBy<T extends Clip>(list: T[], rank: (clip: T) => number): T[] {
  return list
    .map((clip, index) => ({ clip, index, rank: rank(clip) }))
    .sort((a, b) => a.rank - b.rank || a.index - b.index)
    .map((e) => e.clip);
}

const highlightRank = (clip: Clip) => {
  const label = clipKindLabel(clip);
  return label === KIND.highlight ? 0 : TIMELINE_LABELS.has(label) ? 1 : 2;
};

export function sortClips<T extends Clip>(clips: T[], mode: SortMode): T[] {
  const list = [...clips];
  switch (mode) {
    case "random":
      return shuffle(list);
    case "rhythm":
      return rhythm(list);
    case "timeline":
      return list.map((clip, index) => ({ clip, index })).sort((a, b) => timelineCompare(a.clip, b.clip) || a.index - b.index).map((e) => e.clip);
    case "score":
      return list
        .map((clip, index) => ({ clip, index, score: clipScore(clip) }))
        .sort((a, b) => {
          if (a.score !== null && b.score !== null) return b.score - a.score || a.index - b.index;
          if (a.score !== null) return -1;
          if (b.score !== null) return 1;
          return a.index - b.index;
        })
        .map((e) => e.clip);
    case "funny_first":
      return rankBy(list, (clip) => {
        const i = FUNNY_ORDER.indexOf(clipKindLabel(clip));
        return i < 0 ? FUNNY_ORDER.length : i;
      });
    case "highlight_first":
      return rankBy(list, highlightRank);
    case "highlight_last":
      return rankBy(list, (clip) => -highlightRank(clip));
    default:
      return list;
  }
}
