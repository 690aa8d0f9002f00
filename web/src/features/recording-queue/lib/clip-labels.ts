// How the queue and its results name a clip: kind label, badge tone, title and length.
import { isFullyPosthumous } from "../../../lib/posthumous-kills";

type Rec = Record<string, unknown>;
type T = (key: string, params?: Record<string, unknown>) => string;

const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");
const REQUEST_KIND_KEYS: Record<string, string> = {
  timeline_kill: "montage.clipTypeTimelineKill",
  timeline_death: "montage.clipTypeTimelineDeath",
  timeline_round: "montage.clipTypeTimelineRound",
  kill_compilation: "montage.clipTypeKillCompilation",
  death_compilation: "montage.clipTypeDeathCompilation",
  round_compilation: "montage.clipTypeRoundCompilation",
  highlight: "montage.clipTypeHighlight",
  fail: "montage.clipTypeFail",
};

export const isTimelineClip = (clip: Rec) => ["round_timeline_event", "round_timeline_round"].includes(text(clip.timeline_source));

export function clipKindKey(clip: Rec): string {
  const kind = text(clip.workbench_clip_kind) || text(clip.recording_request_type);
  if (REQUEST_KIND_KEYS[kind]) return REQUEST_KIND_KEYS[kind];
  if (isTimelineClip(clip)) {
    const record = text(clip.timeline_record_kind);
    if (record === "kill") return "montage.clipTypeTimelineKill";
    if (record === "death") return "montage.clipTypeTimelineDeath";
    if (record === "round") return "montage.clipTypeTimelineRound";
    return "montage.clipTypeTimeline";
  }
  const category = text(clip.category);
  if (category === "highlight") return "montage.clipTypeHighlight";
  if (category === "fail") return "montage.clipTypeFail";
  if (category === "meme_death") return "montage.clipTypeMemeDeath";
  if (category === "compilation") return "montage.clipTypeCompilation";
  return "montage.clipTypeNormal";
}

const TONES: Record<string, string> = {
  "montage.clipTypeHighlight": "emerald",
  "montage.clipTypeKill": "emerald",
  "montage.clipTypeFail": "rose",
  "montage.clipTypeMemeDeath": "fuchsia",
  "montage.clipTypeCompilation": "amber",
  "montage.clipTypeKillCompilation": "amber",
  "montage.clipTypeDeathCompilation": "amber",
  "montage.clipTypeRoundCompilation": "amber",
  "montage.clipTypeTimeline": "cyan",
  "montage.clipTypeTimelineKill": "cyan",
  "montage.clipTypeTimelineDeath": "cyan",
  "montage.clipTypeTimelineRound": "cyan",
};

export const kindBadgeTone = (kindKey: string) => TONES[kindKey] ?? "neutral";

export function clipDisplayTitle(clip: Rec, t: T): string {
  if (isFullyPosthumous(clip)) return t("queue.posthumousTitle");
  if (isTimelineClip(clip)) {
    const record = text(clip.timeline_record_kind);
    if (record === "round") return t("montage.clipTitleTimelineRound");
    if (record === "death") return t("montage.clipTypeTimelineDeath");
    if (record === "kill") return t("montage.clipTypeTimelineKill");
    return t("montage.clipTitleTimelineSegment");
  }
  for (const k of ["title", "clip_title", "name", "label", "queue_summary_line"]) if (text(clip[k])) return text(clip[k]);
  const map = text(clip.map_name);
  const tags = Array.isArray(clip.context_tags) ? clip.context_tags.filter((x) => typeof x === "string" && x.trim()) : [];
  if (tags.length) return String(tags[0]);
  const category = text(clip.category);
  const label =
    category === "highlight"
      ? t("montage.catHighlightClip")
      : category === "fail"
        ? t("montage.catFailClip")
        : category === "meme_death"
          ? t("montage.catMemeDeathClip")
          : category === "compilation"
            ? t("montage.compilationClip")
            : t("montage.genericClip");
  return map ? `${label} · ${map}` : label;
}

export function clipDurationSec(clip: Rec): number | null {
  for (const k of ["duration_sec", "duration", "length_sec", "length"]) {
    const v = clip[k];
    if (typeof v === "number" && Number.isFinite(v) && v >= 0) return v;
  }
  if (clip.category === "compilation" && clip.compilation_kind === "freeze_to_death") return null;
  const start = Number(clip.start_tick);
  const end = Number(clip.end_tick);
  return Number.isFinite(start) && Number.isFinite(end) && end > start ? (end - start) / 64 : null;
}

export function roundsSummary(rounds: number[], t: T): string {
  if (!rounds.length) return t("ftd.wholeMatch");
  if (rounds.length <= 4) return rounds.map((r) => `R${r}`).join("·");
  return t("ftd.roundRange", { first: rounds[0], last: rounds[rounds.length - 1], n: rounds.length });
}
