// Titles, fact lines, durations, scores and perspectives of recorded clips.
import type { TranslateFn } from "../i18n/translate";
import { localizeItemList } from "../items/weapon-catalog";
import { isFullyPosthumous } from "../posthumous-kills";
import { type Clip, clipKindLabel, firstText, isDeathPerspectiveClip, isRoundDeathCompilation, isTimelineClip, isTimelineRoundClip, KIND, str } from "./clip-kinds";
import { numberOrNull } from "../numbers";

export const fileName = (path: unknown): string => str(path).split(/[\\/]/).pop() ?? "";
const stripExtension = (name: string) => name.replace(/\.[^.]+$/, "");

export function ensureClientClipUid<T extends Clip>(list: T[]): T[] {
  for (const clip of list) {
    if (clip && typeof clip === "object" && !clip.client_clip_uid) {
      (clip as Clip).client_clip_uid =
        globalThis.crypto?.randomUUID?.() ?? `cc_${Date.now()}_${Math.random().toString(36).slice(2, 11).padEnd(9, "0")}`;
    }
  }
  return list;
}

export function withMp4Extension(name: unknown): string {
  const text = str(name).trim();
  if (!text) return "";
  return /\.mp4$/i.test(text) ? text : `${text}.mp4`;
}

export function withoutMp4Extension(name: unknown): string {
  return str(name).trim().replace(/\.mp4$/i, "").trim();
}

const COMPILATION_KIND_KEYS: Record<string, string> = {
  rival_kills: "montage.compilationKindRivalKills",
  all_kills: "montage.compilationKindAllKills",
  weapon_kills: "montage.compilationKindWeaponKills",
  nemesis_deaths: "montage.compilationKindNemesisDeaths",
  all_deaths: "montage.compilationKindAllDeaths",
  freeze_to_death: "montage.compilationKindFreezeToDeath",
};

export function compilationKindLabel(kind: unknown, t: TranslateFn): string {
  const key = COMPILATION_KIND_KEYS[str(kind)];
  return key ? t(key) : str(kind);
}

export function clipTitle(clip: Clip, t: TranslateFn): string {
  if (isTimelineClip(clip)) {
    const kind = str(clip.timeline_record_kind);
    const label = clipKindLabel(clip);
    if (isTimelineRoundClip(clip) || kind === "round" || label === KIND.timelineRound) return t("montage.clipTitleTimelineRound");
    if (kind === "death" || label === KIND.timelineDeath) return t("montage.clipTypeTimelineDeath");
    if (kind === "kill" || label === KIND.timelineKill) return t("montage.clipTypeTimelineKill");
    return t("montage.clipTitleTimelineSegment");
  }
  const own = firstText(clip.title, clip.clip_title, clip.name, clip.label);
  if (own) return own;
  const file = stripExtension(fileName(firstText(clip.output_path, clip.path)));
  if (file) return file;
  if (firstText(clip.clip_id)) return t("montage.clipTitleFragment", { id: str(clip.clip_id) });
  return t("montage.clipTitleUnnamed");
}

export function clipMapName(clip: Clip): string {
  return firstText(clip.map_name, clip.map, clip.demo_map, stripExtension(fileName(firstText(clip.demo_filename, clip.demo_path))));
}

const GENERATED_TITLE = /^片段c_[0-9a-f]{6,}$/i;

export function clipDisplayTitle(clip: Clip, t: TranslateFn): string {
  if (isFullyPosthumous(clip)) return t("queue.posthumousTitle");
  const title = clipTitle(clip, t);
  if (!GENERATED_TITLE.test(title.replace(/\s+/g, ""))) return title;
  const tags = Array.isArray(clip.context_tags) ? clip.context_tags : [];
  const tag = firstText(...tags);
  if (tag) return tag;
  let label: string;
  if (clip.category === "highlight") label = t("montage.catHighlightClip");
  else if (clip.category === "fail") label = t("montage.catFailClip");
  else if (clip.category === "meme_death") label = t("montage.catMemeDeathClip");
  else if (clip.category === "compilation") {
    label = clip.compilation_kind
      ? t("montage.compilationWith", { kind: compilationKindLabel(clip.compilation_kind, t) })
      : t("montage.compilationClip");
  } else label = t("montage.genericClip");
  const map = clipMapName(clip);
  return map ? `${label} · ${map}` : label;
}

export function clipDurationSec(clip: Clip): number | null {
  for (const v of [clip.duration_sec, clip.duration, clip.length_sec, clip.length]) {
    const n = numberOrNull(v);
    if (n !== null && n >= 0) return n;
  }
  if (isRoundDeathCompilation(clip)) return null;
  const start = numberOrNull(clip.start_tick);
  const end = numberOrNull(clip.end_tick);
  if (start !== null && end !== null && end > start) return (end - start) / 64;
  return null;
}

export function formatDuration(seconds: unknown, t?: TranslateFn): string {
  const n = numberOrNull(seconds);
  if (n === null) return t ? t("montage.durationUnknown") : "?";
  const whole = Math.max(0, Math.floor(n));
  const pad = (v: number) => String(v).padStart(2, "0");
  return `${pad(Math.floor(whole / 60))}:${pad(whole % 60)}`;
}

export function formatTotalDuration(seconds: unknown, count: number, t?: TranslateFn): string {
  if (count <= 0) return "00:00";
  const n = numberOrNull(seconds);
  if (n !== null && n > 0) return formatDuration(n, t);
  return t ? t("montage.durationUnknown") : "?";
}

export function clipScore(clip: Clip): number | null {
  for (const v of [clip.score, clip.rating, clip.highlight_score, clip.funny_score, clip.ai_score]) {
    const n = numberOrNull(v);
    if (n !== null) return n;
  }
  return null;
}

export function clipComment(clip: Clip): string {
  return firstText(clip.ai_comment, clip.ai_commentary, clip.comment, clip.commentary, clip.ai_review, clip.review, clip.ai_meme_montage_commentary);
}

const sourceRounds = (clip: Clip): unknown[] => (Array.isArray(clip.source_rounds) ? clip.source_rounds : []);

export function roundLabel(clip: Clip): string | null {
  const rounds = sourceRounds(clip);
  if (rounds.length > 1) return `R${rounds.join("·")}`;
  if (str(clip.round) !== "") return `R${str(clip.round)}`;
  return null;
}

const victimNames = (clip: Clip): string[] =>
  (Array.isArray(clip.victims) ? clip.victims : [])
    .map((v) => (v && typeof v === "object" ? firstText((v as Clip).name, (v as Clip).player_name) : str(v).trim()))
    .filter(Boolean);

function combatText(clip: Clip, t: TranslateFn): string {
  if (isTimelineClip(clip) && firstText(clip.queue_summary_line)) return firstText(clip.queue_summary_line);
  const kind = str(clip.workbench_clip_kind) || str(clip.recording_request_type);
  const isDeath = clip.category === "fail" || kind === "timeline_death" || kind === "fail" || (isTimelineClip(clip) && clip.timeline_record_kind === "death");
  if (isDeath) {
    const killer = firstText(clip.killer_name);
    return killer ? t("montage.combatKilledBy", { name: killer }) : t("montage.combatDeath");
  }
  const kills = Number(clip.kill_count);
  const victims = victimNames(clip);
  if (victims.length) {
    const prefix = kills > 0 ? t("montage.killCountPrefix", { count: kills }) : "";
    return `${prefix}${victims.join("、")}`;
  }
  if (kills > 0) return t("montage.killCount", { count: kills });
  return "";
}

export function clipFactLine(clip: Clip, { includeDemoName = true } = {}, t: TranslateFn, locale = "zh"): string {
  const parts: string[] = [];
  if (includeDemoName) parts.push(fileName(firstText(clip.demo_filename, clip.demo_path)).replace(/\.(dem|mp4)$/i, ""));
  const rounds = sourceRounds(clip);
  if (rounds.length > 1) parts.push(t("montage.factRounds", { rounds: rounds.join("·") }));
  else if (str(clip.round) !== "") parts.push(t("montage.factRound", { round: str(clip.round) }));
  parts.push(combatText(clip, t));
  parts.push(localizeItemList(clip.weapon_used, locale)[0] ?? "");
  return parts.filter((p) => p.trim() !== "").join(" · ");
}

export interface ScorePair {
  leftLabel: string;
  left: unknown;
  rightLabel: string;
  right: unknown;
}

export function scorePair(clip: Clip): ScorePair | null {
  const present = (v: unknown) => v !== null && v !== undefined && v !== "";
  const right = present(clip.score_t) ? clip.score_t : clip.score_st;
  if (present(clip.score_ct) && present(right)) return { leftLabel: "CT", left: clip.score_ct, rightLabel: "T", right };
  if (present(clip.score_own) && present(clip.score_opp)) return { leftLabel: "己", left: clip.score_own, rightLabel: "敌", right: clip.score_opp };
  return null;
}

const segments = (v: unknown): Clip[] => (Array.isArray(v) ? v.filter((s): s is Clip => !!s && typeof s === "object") : []);

export function victimPovCount(clip: Clip): number {
  if (isDeathPerspectiveClip(clip)) return 0;
  return segments(clip.victim_pov_segments).filter((s) => s.perspective_type === "victim").length;
}

export function victimPovTooltip(clip: Clip, t: TranslateFn): string {
  return segments(clip.victim_pov_segments)
    .map((s) => {
      const name = firstText(s.player_name, s.name, s.target_name);
      if (s.perspective_type === "victim") return t("montage.tooltipVictim", { name });
      if (s.perspective_type === "killer") return t("montage.tooltipKiller", { name });
      return name;
    })
    .filter(Boolean)
    .join("、");
}

const PERSPECTIVE_KEYS: Record<string, string> = {
  pov_hud: "montage.perspectivePovHud",
  player_follow: "montage.perspectivePlayerFollow",
  spectator: "montage.perspectiveSpectator",
};

function basePerspective(clip: Clip, t: TranslateFn): string {
  const byField = PERSPECTIVE_KEYS[str(clip.recording_perspective)];
  if (byField) return t(byField);
  const player = firstText(clip.player_name);
  if (isDeathPerspectiveClip(clip)) return t(player ? "montage.perspectivePovHud" : "montage.perspectiveSpectator");
  const victims = victimNames(clip);
  const killer = firstText(clip.killer_name);
  const isVictim = player !== "" && victims.includes(player);
  const isKiller = player !== "" && player === killer;
  if (isVictim && isKiller) return t("montage.perspectiveVictimAndKiller");
  if (isVictim) return t("montage.perspectiveVictim");
  if (isKiller) return t("montage.perspectiveKiller");
  if (segments(clip.planned_segments).length > 1 || segments(clip.record_segments).length > 1) return t("montage.perspectiveWithVictim");
  if ((clip.category === "highlight" || clip.category === "compilation") && victims.length) return t("montage.perspectiveWithVictim");
  if (player) return t("montage.perspectivePovHud");
  return t("montage.perspectiveSpectator");
}

export function perspectiveLabel(clip: Clip, t: TranslateFn): string {
  const base = basePerspective(clip, t);
  const count = victimPovCount(clip);
  return count > 0 ? `${base} · ${t("montage.perspectiveVictimSuffix", { count })}` : base;
}

export function shortPerspectiveLabel(clip: Clip, t: TranslateFn): string {
  const full = perspectiveLabel(clip, t);
  const parts = full.split(" · ");
  return parts.length > 1 && /\d/.test(parts[parts.length - 1]) ? parts.slice(0, -1).join(" · ") : full;
}

export interface ClipPlayer {
  player_key: string;
  steamid64: string | null;
  display_name: string;
  segment_count: number;
  no_steamid: boolean;
}

export function clipPlayers(clips: Clip[]): ClipPlayer[] {
  const byKey = new Map<string, ClipPlayer>();
  for (const clip of clips) {
    if (!clip || typeof clip !== "object") continue;
    const sid = firstText(clip.target_steamid64, clip.target_steam_id, clip.steamid);
    const validSid = sid !== "" && /^\d+$/.test(sid) && !/^0+$/.test(sid) ? sid : "";
    const name = firstText(clip.player_name, clip.target_name);
    const key = validSid ? `sid:${validSid}` : name ? `name:${name.toLowerCase().replace(/\s+/g, "")}` : "";
    if (!key) continue;
    const entry = byKey.get(key) ?? { player_key: key, steamid64: validSid || null, display_name: key, segment_count: 0, no_steamid: !validSid };
    if (name) entry.display_name = name;
    entry.segment_count += 1;
    byKey.set(key, entry);
  }
  return [...byKey.values()];
}
