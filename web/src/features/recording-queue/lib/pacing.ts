// Pacing sets of the recording queue and which clips may get point-of-view replays.
import { isFullyPosthumous } from "../../../lib/posthumous-kills";

export type Pacing = Record<string, unknown>;

export const DEFAULT_PACING = { pre_first_sec: 2, post_last_sec: 1, max_gap_sec: 12 } as const;
const POV_DEFAULT_KEYS = ["default_victim_pov", "default_killer_pov", "default_pov_interleaved"];
export const RESET_KEPT_KEYS = [...POV_DEFAULT_KEYS, "victim_pov_pre_sec", "victim_pov_post_sec", "killer_pov_pre_sec", "killer_pov_post_sec"];

export const isPlainObject = (v: unknown): v is Record<string, unknown> =>
  v !== null && typeof v === "object" && !Array.isArray(v) && (Object.getPrototypeOf(v) === Object.prototype || Object.getPrototypeOf(v) === null);

export function clampPacing(pacing: unknown): Pacing {
  if (!isPlainObject(pacing)) return {};
  const out: Pacing = { ...pacing };
  if (typeof out.pre_first_sec === "number" && Number.isFinite(out.pre_first_sec)) out.pre_first_sec = Math.min(10, out.pre_first_sec);
  return out;
}

export function stripPovDefaults(pacing: unknown): Pacing {
  if (!isPlainObject(pacing)) return {};
  const out: Pacing = { ...pacing };
  for (const k of POV_DEFAULT_KEYS) delete out[k];
  return out;
}

const nonBlank = (v: unknown) => typeof v === "string" && v.trim() !== "";
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

export function isVictimPovEligible(clip: Record<string, unknown> | null | undefined): boolean {
  if (!clip || isFullyPosthumous(clip)) return false;
  const kindOk = clip.category === "highlight" || (clip.category === "compilation" && ["rival_kills", "all_kills", "weapon_kills"].includes(String(clip.compilation_kind)));
  return kindOk && list(clip.victims).some(nonBlank);
}

export function hasKillerlessDeathTag(clip: Record<string, unknown>): boolean {
  return list(clip.context_tags).some((t) => typeof t === "string" && (t.includes("惨遭C4洗礼") || t.includes("摔死")));
}

export function isKillerPovEligible(clip: Record<string, unknown> | null | undefined): boolean {
  if (!clip) return false;
  if (String(clip.timeline_source ?? "").trim() === "round_timeline_event" && String(clip.timeline_record_kind ?? "").trim() === "death") return false;
  if (hasKillerlessDeathTag(clip)) return false;
  if (clip.category === "compilation" && ["nemesis_deaths", "all_deaths"].includes(String(clip.compilation_kind))) return list(clip.killers).some(nonBlank);
  return clip.category === "fail" && nonBlank(clip.killer_name);
}
