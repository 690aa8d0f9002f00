// What the queue page previews for one item: the estimated recording length, the segments
// the backend will record and the strip that draws them.
import { isFullyPosthumous } from "../../../lib/posthumous-kills";
import type { QueueItem } from "../stores/use-recording-queue-store";
import { clampPacing, type Pacing } from "./pacing";
import { isDefuseClip, isGroupReplayActive, isRoundDeathCompilation } from "./recording-requests";
import { finiteNumber } from "../../../lib/numbers";


import type { RecordingPlan } from "../../../lib/api/recording";
import type { JsonObject } from "../../../lib/api/narrow";

export type { PlanSegment, RecordingPlan } from "../../../lib/api/recording";

export type PlanPreview =
  | { status: "loading"; retry?: () => void }
  | { status: "ready"; plan: RecordingPlan; retry?: () => void }
  | { status: "error"; errorKey: string; retry?: () => void };

const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const overrideOf = (item: QueueItem): Pacing => (item.pacing_override && typeof item.pacing_override === "object" ? item.pacing_override : {});

export const isTimelineRoundClip = (clip: JsonObject) => String(clip.timeline_source ?? "").trim() === "round_timeline_round";
export const isTimelineKillClip = (clip: JsonObject) =>
  String(clip.timeline_source ?? "").trim() === "round_timeline_event" && String(clip.timeline_record_kind ?? "").trim() === "kill";
const isKillCompilation = (clip: JsonObject) => clip.category === "compilation" && ["rival_kills", "all_kills", "weapon_kills"].includes(String(clip.compilation_kind));
const isDeathCompilation = (clip: JsonObject) => clip.category === "compilation" && ["nemesis_deaths", "all_deaths"].includes(String(clip.compilation_kind));

export const needsPlanPreview = (item: QueueItem) => isRoundDeathCompilation(item.clipData) || isGroupReplayActive(item);

export function effectivePacing(item: QueueItem, G: Pacing) {
  const o = overrideOf(item);
  const pick = (k: string, d: number) => finiteNumber(o[k]) ?? finiteNumber(G[k]) ?? d;
  const p = clampPacing({ pre_first_sec: pick("pre_first_sec", 2), post_last_sec: pick("post_last_sec", 1), max_gap_sec: pick("max_gap_sec", 12) });
  return { lead: p.pre_first_sec as number, tail: p.post_last_sec as number, gap: p.max_gap_sec as number };
}

function killTicks(clip: JsonObject): number[] {
  return list(clip.kill_ticks).filter((t): t is number => typeof t === "number" && Number.isFinite(t));
}

function clusters(ticks: number[], gapTicks: number): number[][] {
  const sorted = [...ticks].sort((a, b) => a - b);
  const out: number[][] = [];
  for (const t of sorted) {
    const last = out[out.length - 1];
    if (last && t - last[last.length - 1] <= gapTicks) last.push(t);
    else out.push([t]);
  }
  return out;
}

export function estimateClipDuration(item: QueueItem, G: Pacing, preview?: PlanPreview | null): number | null {
  const clip = item.clipData ?? {};
  if (needsPlanPreview(item)) return preview?.status === "ready" ? preview.plan.estimated_duration_sec : null;
  const o = overrideOf(item);
  const { lead, tail, gap } = effectivePacing(item, G);
  if (isDefuseClip(clip)) return Math.round(((finiteNumber(clip.end_tick) ?? 0) - (finiteNumber(clip.start_tick) ?? 0)) / (finiteNumber(clip.tick_rate) || 64));
  let L = Math.max(0.5, lead);
  let T = Math.max(0.5, tail);
  const gapTicks = gap * 64;
  const ticks = killTicks(clip);
  if (isFullyPosthumous(clip)) {
    if (clip.posthumous_mode !== "victim") return 0;
    const kills = ticks.length || finiteNumber(clip.kill_count) || 1;
    return Math.max(3, Math.round(kills * (L + Math.max(0, Math.min(tail, 1.5)))));
  }
  if (isTimelineKillClip(clip)) {
    if (o.pre_first_sec === undefined && G.pre_first_sec === undefined) L = 3;
    if (o.post_last_sec === undefined && G.post_last_sec === undefined) T = 2;
  }
  const vPre = finiteNumber(o.victim_pov_pre_sec) ?? 3;
  const vPost = finiteNumber(o.victim_pov_post_sec) ?? 1.5;
  const kPre = finiteNumber(o.killer_pov_pre_sec) ?? finiteNumber(o.victim_pov_pre_sec) ?? 1.5;
  const kPost = finiteNumber(o.killer_pov_post_sec) ?? finiteNumber(o.victim_pov_post_sec) ?? 1.5;
  if (o.victim_pov === true && o.pov_interleaved === true && ticks.length) {
    const n = ticks.length;
    let total = n * (L + T) + n * (vPre + vPost);
    if (o.killer_pov === true) total += (finiteNumber(o.killer_pov_pre_sec) ?? vPre) + (finiteNumber(o.killer_pov_post_sec) ?? vPost);
    return Math.max(3, Math.round(total));
  }
  let total: number;
  const pairs = list(clip.source_ticks).filter((p) => Array.isArray(p) && p.length >= 2 && Number(p[1]) > Number(p[0])) as number[][];
  const span = (finiteNumber(clip.end_tick) ?? 0) - (finiteNumber(clip.start_tick) ?? 0);
  if (clip.category === "fail") total = L + T;
  else if (isKillCompilation(clip) && pairs.length) total = pairs.reduce((s, p) => s + (Number(p[1]) - Number(p[0])) / 64, 0) + pairs.length * (L + T);
  else if (ticks.length) total = clusters(ticks, gapTicks).reduce((s, c) => s + (c[c.length - 1] - c[0]) / 64 + L + T, 0);
  else if (span > 0) total = span / 64;
  else if ((finiteNumber(clip.kill_count) ?? 0) > 0) total = Math.max(4, (clip.kill_count as number) * 5 + L + T);
  else total = 12;
  if (o.victim_pov === true) total += Math.max(1, ticks.length || finiteNumber(clip.kill_count) || 1) * (vPre + vPost);
  if (o.killer_pov === true) total += kPre + kPost;
  return Math.max(3, Math.round(total));
}

export type PlanVariant =
  | "posthumous_victim_only"
  | "fail_victim_killer_pair"
  | "fail_victim_only"
  | "kill_victim_interleaved"
  | "kill_only"
  | "kill_victim_batch"
  | "death_only"
  | "death_killer_interleaved"
  | "death_killer_batch";

export interface SegmentPlan {
  variant: PlanVariant;
  eventCount: number;
  killerSegCount: number;
  povSegCount: number;
  totalSegCount: number;
}

const plan = (variant: PlanVariant, eventCount: number, killerSegCount: number, povSegCount: number, totalSegCount: number): SegmentPlan => ({
  variant,
  eventCount,
  killerSegCount,
  povSegCount,
  totalSegCount,
});

export function clipSegmentPlan(item: QueueItem, G: Pacing): SegmentPlan | null {
  const clip = item.clipData ?? {};
  const o = overrideOf(item);
  const V = o.victim_pov === true;
  const K = o.killer_pov === true;
  const I = o.pov_interleaved === true;
  let ticks: unknown[] = killTicks(clip);
  if (!list(clip.kill_ticks).length && (finiteNumber(clip.kill_count) ?? 0) > 0) ticks = Array.from({ length: Math.min(32, clip.kill_count as number) }, () => null);
  const n = ticks.length;
  const numeric = ticks.filter((t): t is number => typeof t === "number");
  const C = clusters(numeric, effectivePacing(item, G).gap * 64).length;
  if (isFullyPosthumous(clip)) return plan("posthumous_victim_only", clip.posthumous_mode === "victim" ? n : 0, 0, 0, clip.posthumous_mode === "victim" ? n : 0);
  if (clip.category === "fail" && !isTimelineKillClip(clip)) return K ? plan("fail_victim_killer_pair", 1, 1, 1, 2) : plan("fail_victim_only", 1, 1, 0, 1);
  if (isTimelineKillClip(clip) && n <= 1) return V ? plan("kill_victim_interleaved", 1, 1, 1, 2) : plan("kill_only", 1, 1, 0, 1);
  const segments = C || (n > 0 ? 1 : 0);
  if ((clip.category === "highlight" && n > 0) || isKillCompilation(clip)) {
    if (!V) return plan("kill_only", n, segments, 0, segments);
    if (I) return plan("kill_victim_interleaved", n, n, n, 2 * n);
    return plan("kill_victim_batch", n, C || n, n, (C || n) + n);
  }
  if (isDeathCompilation(clip)) {
    if (!K) return plan("death_only", n, segments, 0, segments);
    if (I) return plan("death_killer_interleaved", n, n, n, 2 * n);
    return plan("death_killer_batch", n, C || n, n, (C || n) + n);
  }
  return null;
}

export type StripTone = "pad" | "kill" | "death" | "victim" | "killer";

export interface StripSegment {
  tone: StripTone;
  label: string;
  sec: number;
  flex: number;
}

type T = (key: string, params?: Record<string, unknown>) => string;

const rangeLabel = (first: number, last: number) => (first === last ? String(first) : `${first}–${last}`);

export function buildPlanStrip(item: QueueItem, G: Pacing, preview: PlanPreview | null | undefined, t: T): StripSegment[] {
  const clip = item.clipData ?? {};
  const o = overrideOf(item);
  const estimate = estimateClipDuration(item, G, preview) ?? 0;
  if (isDefuseClip(clip)) return [{ tone: "kill", label: t("queue.stripDefuse"), sec: estimate, flex: Math.max(estimate, 1) }];
  if (isGroupReplayActive(item) && !isRoundDeathCompilation(clip)) {
    if (preview?.status !== "ready") return [];
    const rate = finiteNumber(preview.plan.tick_rate) || 64;
    const replayPerspective = clip.compilation_kind === "all_deaths" ? "killer" : "victim";
    let counter = 0;
    return preview.plan.active_segments.map((s) => {
      const sec = Math.max(0, ((finiteNumber(s.end_tick) ?? 0) - (finiteNumber(s.start_tick) ?? 0)) / rate);
      const flex = Math.max(sec, 1);
      const anchors = list(s.anchor_ticks).length;
      if (s.perspective === replayPerspective) {
        if (s.posthumous_kill) counter += anchors;
        const perspective = s.posthumous_kill ? t("queue.posthumousTitle") : t(replayPerspective === "killer" ? "queue.killerPovLabel" : "queue.victimPovLabel");
        const label = s.target_player_name ? t("queue.stripReplay", { perspective, name: s.target_player_name }) : perspective;
        return { tone: replayPerspective === "killer" ? "killer" : "victim", label, sec, flex } as StripSegment;
      }
      const first = counter + 1;
      counter += Math.max(1, anchors);
      const key = replayPerspective === "killer" ? "queue.stripDeath" : "queue.stripKill";
      return { tone: replayPerspective === "killer" ? "death" : "kill", label: t(key, { n: rangeLabel(first, counter) }), sec, flex } as StripSegment;
    });
  }
  if (isRoundDeathCompilation(clip)) {
    if (preview?.status !== "ready") return [];
    const rate = finiteNumber(preview.plan.tick_rate) || 64;
    return preview.plan.active_segments.map((s) => {
      const sec = Math.max(0, ((finiteNumber(s.end_tick) ?? 0) - (finiteNumber(s.start_tick) ?? 0)) / rate);
      return { tone: "death", label: t("queue.stripRound", { n: s.round ?? "—" }), sec, flex: Math.max(sec, 1) } as StripSegment;
    });
  }
  if (isTimelineRoundClip(clip)) {
    return [{ tone: "kill", label: t("queue.stripWholeRound", { n: typeof clip.round === "number" ? clip.round : "—" }), sec: estimate, flex: Math.max(estimate, 1) }];
  }
  const segPlan = clipSegmentPlan(item, G);
  if (!segPlan) return [{ tone: "kill", label: t("queue.stripClip"), sec: estimate, flex: Math.max(estimate, 1) }];
  const { lead, tail } = effectivePacing(item, G);
  const leadPad: StripSegment = { tone: "pad", label: t("settings.presetPreShort"), sec: lead, flex: Math.max(lead, 0.6) };
  const tailPad: StripSegment = { tone: "pad", label: t("settings.presetPostShort"), sec: tail, flex: Math.max(tail, 0.6) };
  const victims = list(clip.victims).map((v) => String(v ?? "")).filter(Boolean);
  const killers = (isDeathCompilation(clip) ? list(clip.killers) : [clip.killer_name]).map((v) => String(v ?? "")).filter(Boolean);
  const vHold = (finiteNumber(o.victim_pov_pre_sec) ?? 1.5) + (finiteNumber(o.victim_pov_post_sec) ?? 1.5);
  const replay = (tone: "victim" | "killer", name: string): StripSegment => ({
    tone,
    label: t("queue.stripReplay", { perspective: t(tone === "killer" ? "queue.killerPovLabel" : "queue.victimPovLabel"), name: name || "—" }),
    sec: vHold,
    flex: vHold + 2,
  });
  const deathSide = segPlan.variant.startsWith("death");
  const event = (i: number): StripSegment => ({ tone: deathSide ? "death" : "kill", label: t(deathSide ? "queue.stripDeath" : "queue.stripKill", { n: i }), sec: 0, flex: 2.5 });
  switch (segPlan.variant) {
    case "posthumous_victim_only":
      return segPlan.eventCount ? victims.map((v) => replay("victim", v)) : [];
    case "fail_victim_only":
    case "fail_victim_killer_pair": {
      const out = [leadPad, { tone: "death", label: t("queue.stripMyDeath"), sec: 0, flex: 2 } as StripSegment, tailPad];
      if (segPlan.variant === "fail_victim_killer_pair") out.push(replay("killer", String(clip.killer_name ?? "")));
      return out;
    }
    case "kill_victim_interleaved":
    case "death_killer_interleaved": {
      const names = deathSide ? killers : victims;
      const out = [leadPad];
      for (let i = 0; i < segPlan.eventCount; i += 1) out.push(event(i + 1), replay(deathSide ? "killer" : "victim", names[i] ?? names[0] ?? ""));
      return [...out, tailPad];
    }
    default: {
      const events = Array.from({ length: segPlan.killerSegCount }, (_, i) => event(i + 1));
      const out = [leadPad, ...events, tailPad];
      if (segPlan.variant === "kill_victim_batch") out.push(...victims.map((v) => replay("victim", v)));
      if (segPlan.variant === "death_killer_batch") out.push(...killers.map((k) => replay("killer", k)));
      return out;
    }
  }
}

export function formatStripSeconds(sec: number): string {
  return `${Math.round(sec * 10) / 10}s`;
}

export function queueTotalEstimate(estimates: (number | null)[]): number | null {
  return estimates.some((e) => e === null) ? null : estimates.reduce<number>((s, e) => s + (e ?? 0), 0);
}

// An estimated length as the page writes it everywhere (a row, the inspector, the header and the
// dock): "~3s" under a minute (tenths for round compilations), "~2m 5s", "~1h 5m"; "—" unknown.
export function estimateText(sec: number | null, tenths = false): string {
  if (sec === null || !Number.isFinite(sec)) return "—";
  const whole = Math.round(Math.max(0, sec));
  if (whole < 60) return `~${tenths ? Math.max(0, sec).toFixed(1) : whole}s`;
  if (whole < 3600) return `~${Math.floor(whole / 60)}m${whole % 60 ? ` ${whole % 60}s` : ""}`;
  const minutes = Math.round(whole / 60);
  return `~${Math.floor(minutes / 60)}h ${minutes % 60}m`;
}
