// How a recorded clip (a recording record, or a clip as the analysis proposes it) is classified.
// Kind labels are fixed Chinese texts; `kindLabelKey` gives the dictionary key that displays one.
export type Clip = Record<string, unknown>;

export const KIND = {
  highlight: "高光",
  fail: "下饭",
  memeDeath: "梗死亡",
  kill: "击杀",
  compilation: "合集",
  killCompilation: "击杀合集",
  deathCompilation: "死亡合集",
  roundCompilation: "回合合集",
  timeline: "时间线",
  timelineKill: "时间线击杀",
  timelineDeath: "时间线死亡",
  timelineRound: "时间线整回合",
  normal: "普通片段",
} as const;

const KIND_KEYS: Record<string, string> = {
  [KIND.highlight]: "montage.clipTypeHighlight",
  [KIND.fail]: "montage.clipTypeFail",
  [KIND.memeDeath]: "montage.clipTypeMemeDeath",
  [KIND.kill]: "montage.clipTypeKill",
  [KIND.compilation]: "montage.clipTypeCompilation",
  [KIND.killCompilation]: "montage.clipTypeKillCompilation",
  [KIND.deathCompilation]: "montage.clipTypeDeathCompilation",
  [KIND.roundCompilation]: "montage.clipTypeRoundCompilation",
  [KIND.timeline]: "montage.clipTypeTimeline",
  [KIND.timelineKill]: "montage.clipTypeTimelineKill",
  [KIND.timelineDeath]: "montage.clipTypeTimelineDeath",
  [KIND.timelineRound]: "montage.clipTypeTimelineRound",
  [KIND.normal]: "montage.clipTypeNormal",
};

export function kindLabelKey(label: string): string {
  return KIND_KEYS[label] ?? "montage.clipTypeNormal";
}

export const str = (v: unknown): string => (v === null || v === undefined ? "" : String(v));
export const firstText = (...values: unknown[]): string => {
  for (const v of values) {
    const s = str(v).trim();
    if (s) return s;
  }
  return "";
};

export function isTimelineClip(clip: Clip): boolean {
  return clip.timeline_source === "round_timeline_event" || clip.timeline_source === "round_timeline_round";
}
export function isTimelineRoundClip(clip: Clip): boolean {
  return clip.timeline_source === "round_timeline_round";
}
export function isRoundDeathCompilation(clip: Clip): boolean {
  return clip.category === "compilation" && clip.compilation_kind === "freeze_to_death";
}
export function isRoundBasedClip(clip: Clip): boolean {
  return isTimelineRoundClip(clip) || isRoundDeathCompilation(clip);
}

const REQUEST_KINDS: Record<string, string> = {
  timeline_kill: KIND.timelineKill,
  timeline_death: KIND.timelineDeath,
  timeline_round: KIND.timelineRound,
  kill_compilation: KIND.killCompilation,
  death_compilation: KIND.deathCompilation,
  round_compilation: KIND.roundCompilation,
  highlight: KIND.highlight,
  fail: KIND.fail,
};
const RECORD_KINDS: Record<string, string> = { kill: KIND.timelineKill, death: KIND.timelineDeath, round: KIND.timelineRound };
const CATEGORY_KINDS: Record<string, string> = {
  highlight: KIND.highlight,
  fail: KIND.fail,
  meme_death: KIND.memeDeath,
  compilation: KIND.compilation,
};

const requestKind = (clip: Clip) => str(clip.workbench_clip_kind) || str(clip.recording_request_type);

export function clipKindLabel(clip: Clip): string {
  const byRequest = REQUEST_KINDS[requestKind(clip)];
  if (byRequest) return byRequest;
  if (isTimelineClip(clip)) return RECORD_KINDS[str(clip.timeline_record_kind)] ?? KIND.timeline;
  const byCategory = CATEGORY_KINDS[str(clip.category)];
  if (byCategory) return byCategory;
  const tags = Array.isArray(clip.tags) ? clip.tags : [];
  const word = firstText(clip.clip_type, clip.type, clip.tag, tags[0]).toLowerCase();
  const has = (...words: string[]) => words.some((w) => word.includes(w));
  if (has("highlight", "高光")) return KIND.highlight;
  if (has("death", "死亡", "下饭", "funny")) return KIND.fail;
  if (has("meme", "梗")) return KIND.memeDeath;
  if (has("compilation", "合集")) return KIND.compilation;
  if (has("kill", "击杀")) return KIND.kill;
  return KIND.normal;
}

export function simpleKindLabel(clip: Clip): string {
  if (isTimelineClip(clip)) return clipKindLabel(clip);
  if (clip.category === "compilation") return KIND.compilation;
  if (clip.category === "fail" || clip.category === "meme_death") return KIND.fail;
  return KIND.highlight;
}

export type BadgeStyle = "emerald" | "rose" | "fuchsia" | "amber" | "cyan" | "neutral";

export function kindBadgeStyle(label: string): BadgeStyle {
  switch (label) {
    case KIND.highlight:
    case KIND.kill:
      return "emerald";
    case KIND.fail:
      return "rose";
    case KIND.memeDeath:
      return "fuchsia";
    case KIND.compilation:
    case KIND.killCompilation:
    case KIND.deathCompilation:
    case KIND.roundCompilation:
      return "amber";
    case KIND.timeline:
    case KIND.timelineKill:
    case KIND.timelineDeath:
    case KIND.timelineRound:
      return "cyan";
    default:
      return "neutral";
  }
}

export function isDeathPerspectiveClip(clip: Clip): boolean {
  const kind = requestKind(clip);
  if (kind === "timeline_death" || kind === "fail") return true;
  if (isTimelineClip(clip) && clip.timeline_record_kind === "death") return true;
  const label = clipKindLabel(clip);
  if (label === KIND.timelineDeath || label === KIND.fail) return true;
  const planned = Array.isArray(clip.planned_segments) ? clip.planned_segments : [];
  if (planned.length === 1) {
    const seg = planned[0] as Clip | null;
    if (seg && typeof seg === "object" && (seg.perspective === "victim" || seg.perspective_type === "victim")) return true;
  }
  return false;
}

export type ClipTone = "fail" | "compilation" | "highlight" | "timeline" | "ace" | "multikill" | "pov" | "neutral";

export function clipTone(clip: Clip): ClipTone {
  if (isTimelineClip(clip)) {
    const kind = str(clip.timeline_record_kind);
    if (kind === "death") return "fail";
    if (kind === "round") return "compilation";
    if (kind === "kill") return "highlight";
    return "timeline";
  }
  if (clip.category === "fail" || clip.category === "meme_death") return "fail";
  if (clip.category === "compilation") return "compilation";
  const tags = Array.isArray(clip.context_tags) ? clip.context_tags.map(str) : [];
  const kills = Number(clip.kill_count);
  if (tags.some((t) => t.includes("ACE") || t.includes("五杀")) || kills >= 5) return "ace";
  if (kills >= 3) return "multikill";
  if (clip.category === "highlight") return "highlight";
  if (firstText(clip.player_name)) return "pov";
  return "neutral";
}
