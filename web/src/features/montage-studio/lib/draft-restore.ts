// Rebuilding the studio's state from a saved montage draft, including older layouts.
import { normalizeMontageTransition, type EntryId, type ThemeId, type TransitionMap } from "./montage-transitions";
import { RADAR_PREFIX } from "./sequence";
import type { CandidateState, MontageMedia, PlayerAvatar } from "./montage-document";
import type { RadarItem } from "./montage-requests";
import { asRecord, isRecord, type JsonObject } from "../../../lib/api/narrow";
import { numberOr } from "../../../lib/numbers";

const THEME_IDS = ["esports", "film", "funny", "clean", "custom"];

export interface RestoredDraft extends MontageMedia {
  sequence: EntryId[];
  radarItems: Record<string, RadarItem>;
  missing: number;
  transitions: TransitionMap;
  outputFilename: string;
  themeId: ThemeId;
  nameCardsEnabled: boolean;
  tweenforgeEnabled: boolean;
  sharpenEnabled: boolean;
  sharpenAmount: number;
  radarEnabled: boolean;
  radarCandidateState: Record<string, CandidateState>;
  playerAvatars: Record<string, PlayerAvatar>;
}

const imageSeconds = (v: unknown) => {
  const n = numberOr(v, 3);
  return n >= 1 ? n : 3;
};

function radarItem(id: string, value: unknown): RadarItem {
  const raw = isRecord(value) ? value : undefined;
  return {
    id,
    candidateKey: String(raw?.candidate_key ?? raw?.candidateKey ?? ""),
    playerName: String(raw?.player_name ?? raw?.playerName ?? ""),
    duration: numberOr(raw?.duration, 4),
  };
}

// Ratings and portraits of a candidate as saved (older drafts used camel-case names).
function candidateState(value: unknown): CandidateState {
  const s = asRecord(value);
  const first = (...keys: string[]) => {
    for (const k of keys) if (s[k] !== undefined && s[k] !== null) return s[k];
    return null;
  };
  const numeric = (v: unknown) => (v === null ? null : numberOr(v, Number.NaN));
  const text = (v: unknown) => (v === null ? null : String(v));
  const rating = numeric(first("rating", "Rating"));
  const avg = numeric(first("avg_rating", "avgRating", "median_rating", "medianRating"));
  return {
    rating: Number.isNaN(rating) ? null : rating,
    avg_rating: Number.isNaN(avg) ? null : avg,
    portrait_path: text(first("portrait_path", "portraitPath")),
    portrait_url: text(first("portrait_url", "portraitUrl")),
  };
}

export function restoreDraft(body: JsonObject | null | undefined, poolIds: Set<number>, avatarUrlOf: (path: string) => string): RestoredDraft {
  const b: JsonObject = body ?? {};
  const clipIds: number[] = (Array.isArray(b.recorded_clip_ids) ? b.recorded_clip_ids : Array.isArray(b.ordered_ids) ? b.ordered_ids : [])
    .map((v: unknown) => Number(v))
    .filter((n: number) => Number.isInteger(n));
  const missing = clipIds.filter((id) => !poolIds.has(id)).length;
  const savedRadar = asRecord(b.radar_items);
  const radarItems: Record<string, RadarItem> = {};
  let sequence: EntryId[] = [];
  const list = Array.isArray(b.timeline_ids) ? b.timeline_ids : Array.isArray(b.ordered_ids) ? b.ordered_ids : null;
  if (list) {
    for (const raw of list) {
      const text = String(raw);
      const isRadar = text.startsWith(RADAR_PREFIX) || (!/^\d+$/.test(text) && (savedRadar[text] || savedRadar[`${RADAR_PREFIX}${text}`]));
      if (isRadar) {
        const id = text.startsWith(RADAR_PREFIX) ? text : `${RADAR_PREFIX}${text}`;
        radarItems[id] = radarItem(id, savedRadar[id] ?? savedRadar[text]);
        sequence.push(id);
      } else if (poolIds.has(Number(text))) sequence.push(Number(text));
    }
  } else {
    sequence = clipIds.filter((id) => poolIds.has(id));
    const legacy = Array.isArray(b.radar_segments) ? b.radar_segments : [];
    legacy.forEach((value: unknown, position: number) => {
      const seg = asRecord(value);
      const before = Number(seg.before_clip_id);
      const uid = seg.uid ?? seg.id;
      const id = uid ? `${RADAR_PREFIX}${String(uid)}` : `${RADAR_PREFIX}legacy-${before}-${position}`;
      radarItems[id] = radarItem(id, seg);
      const at = sequence.findIndex((x) => x === before);
      if (at >= 0) sequence.splice(at, 0, id);
    });
  }
  const transitions: TransitionMap = {};
  for (const [k, v] of Object.entries(asRecord(b.transitions))) transitions[k] = normalizeMontageTransition(v);
  const states: Record<string, CandidateState> = {};
  for (const [k, v] of Object.entries(asRecord(b.radar_candidate_state))) states[k] = candidateState(v);
  const avatars: RestoredDraft["playerAvatars"] = {};
  for (const value of Array.isArray(b.player_avatars) ? b.player_avatars : []) {
    const a = asRecord(value);
    if (a.player_key && a.avatar_path) avatars[String(a.player_key)] = { avatar_path: String(a.avatar_path), avatar_url: avatarUrlOf(String(a.avatar_path)) };
  }
  return {
    sequence,
    radarItems,
    missing,
    transitions,
    bgmPath: String(b.bgm_path ?? ""),
    bgmVolume: Math.round(Math.min(2, Math.max(0, numberOr(b.bgm_volume, 0.7))) * 100),
    bgmStartSec: Math.max(0, numberOr(b.bgm_start_sec, 0)),
    introPath: String(b.intro_path ?? ""),
    introDuration: imageSeconds(b.intro_image_duration),
    outroPath: String(b.outro_path ?? ""),
    outroDuration: imageSeconds(b.outro_image_duration),
    outputFilename: String(b.output_filename || "montage_export.mp4"),
    themeId: (typeof b.theme_id === "string" && THEME_IDS.includes(b.theme_id) ? b.theme_id : "custom") as ThemeId,
    nameCardsEnabled: b.name_cards_enabled === true,
    tweenforgeEnabled: b.tweenforge_enabled === true,
    sharpenEnabled: b.sharpen_enabled === true,
    sharpenAmount: numberOr(b.sharpen_amount, 0.15),
    radarEnabled: b.radar_enabled !== false,
    radarCandidateState: states,
    playerAvatars: avatars,
  };
}
