// The pool's filters and search, and its stats line.
import { clipDurationSec } from "../../../lib/montage/clip-text";
import { clipKindLabel, isRoundBasedClip, KIND, type Clip } from "../../../lib/montage/clip-kinds";

export type PoolFilter = "all" | "highlight" | "timeline" | "fail" | "compilation" | "joined" | "unjoined";
export const POOL_FILTERS: PoolFilter[] = ["all", "highlight", "timeline", "fail", "compilation", "joined", "unjoined"];

const fileNameOf = (clip: Clip) => String(clip.output_path ?? clip.path ?? "").split(/[\\/]/).pop()!.toLowerCase();
const textOf = (clip: Clip) =>
  [clip.title, clip.clip_title, clip.name, clip.label, clip.tag, clip.type, clip.clip_type, ...(Array.isArray(clip.tags) ? clip.tags : []), ...(Array.isArray(clip.context_tags) ? clip.context_tags : [])]
    .filter((v) => v !== null && v !== undefined)
    .join(" ")
    .toLowerCase();

const killsInName = (name: string) => [...name.matchAll(/(\d+)k/g)].map((m) => Number(m[1]));

export function matchesFilter(clip: Clip, filter: PoolFilter, inSequence: boolean): boolean {
  const label = clipKindLabel(clip);
  const text = textOf(clip);
  const name = fileNameOf(clip);
  switch (filter) {
    case "all":
      return true;
    case "joined":
      return inSequence;
    case "unjoined":
      return !inSequence;
    case "timeline":
      return isRoundBasedClip(clip);
    case "highlight":
      if (isRoundBasedClip(clip)) return false;
      return clip.category === "highlight" || label === KIND.highlight || text.includes("highlight") || text.includes("高光") || killsInName(name).some((n) => n >= 3 && n < 48);
    case "fail":
      return (
        clip.category === "fail" ||
        clip.category === "meme_death" ||
        label === KIND.fail ||
        label === KIND.memeDeath ||
        ["fail", "下饭", "meme_death", "meme", "funny", "1d", "电击"].some((w) => text.includes(w)) ||
        /_1d_|-1d-/.test(name)
      );
    case "compilation":
      return clip.category === "compilation" || text.includes("compilation") || text.includes("合集") || /_\d+d_/.test(name) || killsInName(name).some((n) => n >= 10);
    default:
      return true;
  }
}

export function matchesSearch(clip: Clip, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  const hay = [fileNameOf(clip), clip.clip_id, clip.id, clip.player_name, clip.map_name, clip.map, ...(Array.isArray(clip.context_tags) ? clip.context_tags : [])]
    .filter((v) => v !== null && v !== undefined)
    .join(" ")
    .toLowerCase();
  return hay.includes(q);
}

export function poolStats(clips: Clip[]) {
  const known = clips.map(clipDurationSec).filter((d): d is number => d !== null);
  const total = known.reduce((s, d) => s + d, 0);
  return { count: clips.length, totalSec: total, averageText: known.length ? (total / known.length).toFixed(1) : "—" };
}
