// The save and export requests of the montage studio, and its export folder.
import { clipPlayers, withMp4Extension } from "../../../lib/montage/clip-text";
import type { Clip } from "../../../lib/montage/clip-kinds";
import { cutTransitions, type EntryId, type ThemeId, type TransitionMap } from "./montage-transitions";
import type { CandidateState, MontageMedia, PlayerAvatar } from "./montage-document";
import { isRadarId, sequenceClipIds } from "./sequence";

export interface RadarItem {
  id: string;
  candidateKey: string;
  playerName: string;
  duration: number;
}

export interface MontageDraftState extends MontageMedia {
  draftId: number | null;
  name: string;
  sequence: EntryId[];
  clipsById: Map<number, Clip>;
  radarItems: Record<string, RadarItem>;
  transitions: TransitionMap;
  outputFilename: string;
  themeId: ThemeId;
  playerAvatars: Record<string, PlayerAvatar>;
  nameCardsEnabled: boolean;
  tweenforgeEnabled: boolean;
  tweenforgeAllowed: boolean;
  sharpenEnabled: boolean;
  sharpenAvailable: boolean;
  sharpenAmount: number;
  radarEnabled: boolean;
  radarCandidateState: Record<string, CandidateState>;
}

const trimOrNull = (s: string) => (s.trim() ? s.trim() : null);

function playerAvatarList(state: MontageDraftState) {
  const clips = sequenceClipIds(state.sequence).map((id) => state.clipsById.get(id)).filter((c): c is Clip => !!c);
  return clipPlayers(clips).map((p) => ({
    player_key: p.player_key,
    steamid64: p.steamid64 ?? null,
    player_name: p.display_name,
    avatar_path: state.playerAvatars[p.player_key]?.avatar_path ?? null,
    enabled: true,
  }));
}

function radarItemMap(state: MontageDraftState) {
  const out: Record<string, { id: string; candidate_key: string; player_name: string; duration: number }> = {};
  for (const id of state.sequence) {
    if (!isRadarId(id)) continue;
    const r = state.radarItems[id];
    if (r) out[id] = { id, candidate_key: r.candidateKey, player_name: r.playerName, duration: r.duration };
  }
  return out;
}

// Players, name cards, frame blending and radar cards: the same in a draft and an export.
function presentationFields(state: MontageDraftState) {
  return {
    player_avatars: playerAvatarList(state),
    name_cards_enabled: state.nameCardsEnabled,
    tweenforge_enabled: state.tweenforgeEnabled && state.tweenforgeAllowed,
    sharpen_enabled: state.sharpenEnabled && state.sharpenAvailable,
    sharpen_amount: state.sharpenAmount,
    radar_enabled: state.radarEnabled,
    radar_items: radarItemMap(state),
    radar_candidate_state: state.radarCandidateState,
  };
}

export function buildSaveRequest(state: MontageDraftState) {
  const req: Record<string, unknown> = {
    project_id: state.draftId ?? null,
    name: state.name,
    recorded_clip_ids: sequenceClipIds(state.sequence),
    timeline_ids: state.sequence.map(String),
    bgm_path: trimOrNull(state.bgmPath),
  };
  if (state.bgmStartSec > 0) req.bgm_start_sec = state.bgmStartSec;
  req.intro_path = trimOrNull(state.introPath);
  if (state.introDuration !== 3) req.intro_image_duration = state.introDuration;
  req.outro_path = trimOrNull(state.outroPath);
  if (state.outroDuration !== 3) req.outro_image_duration = state.outroDuration;
  Object.assign(req, {
    output_filename: withMp4Extension(state.outputFilename) || "montage_export.mp4",
    transitions: cutTransitions(state.sequence, state.transitions),
    theme_id: state.themeId,
    bgm_volume: state.bgmVolume / 100,
    ...presentationFields(state),
  });
  return req;
}

export function buildExportRequest(state: MontageDraftState, outputPath: string) {
  const ids = state.sequence.map(String);
  const bgm = trimOrNull(state.bgmPath);
  const intro = trimOrNull(state.introPath);
  const outro = trimOrNull(state.outroPath);
  const req: Record<string, unknown> = {
    project_id: state.draftId ?? null,
    recorded_clip_ids: sequenceClipIds(state.sequence),
    ordered_ids: ids,
    timeline_ids: ids,
    transitions: cutTransitions(state.sequence, state.transitions),
    bgm_path: bgm,
  };
  if (bgm) {
    req.bgm_volume = state.bgmVolume / 100;
    if (state.bgmStartSec > 0) req.bgm_start_sec = state.bgmStartSec;
  }
  req.intro_path = intro;
  if (intro) req.intro_image_duration = state.introDuration;
  req.outro_path = outro;
  if (outro) req.outro_image_duration = state.outroDuration;
  Object.assign(req, {
    output_path: outputPath,
    theme_id: state.themeId,
    ...presentationFields(state),
  });
  return req;
}

export const trimFolder = (dir: string) => dir.trim().replace(/[\\/]+$/, "");
const separatorOf = (path: string) => (path.includes("\\") ? "\\" : "/");

// The typed folder, else the folder of the first sequence clip (else any pool clip) + exports/montage.
export function montageExportDir(typed: string, firstSequenceClip: Clip | null, pool: Clip[]): string {
  const own = trimFolder(typed);
  if (own) return own;
  const source = [firstSequenceClip, ...pool].find((c) => c && typeof c.output_path === "string" && c.output_path);
  if (!source) return "";
  const path = String(source.output_path);
  const sep = separatorOf(path);
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  if (cut <= 0) return "";
  return `${path.slice(0, cut)}${sep}exports${sep}montage`;
}

export function montageOutputPath(dir: string, filename: string): string {
  const d = trimFolder(dir);
  const f = withMp4Extension(filename);
  if (!d || !f) return "";
  return `${d}${separatorOf(d)}${f}`;
}

export function defaultOutputFilename(now = new Date()): string {
  const p = (n: number) => String(n).padStart(2, "0");
  return `montage_${now.getFullYear()}${p(now.getMonth() + 1)}${p(now.getDate())}_${p(now.getHours())}${p(now.getMinutes())}.mp4`;
}
