// The montage being arranged, as one reducer: the sequence with its radar cards and cuts, music,
// intro and outro, output name, theme, players' avatars and name cards, the radar and frame
// blending switches; the draft it belongs to; and which sequence rows are selected. Every
// user edit goes through `edit`-type actions, which mark the draft dirty.
import { normalizeSharpenAmount } from "../../../lib/export";
import { isRadarId, newRadarId } from "./sequence";
import { DEFAULT_CUT, normalizeMontageTransition, type EntryId, type MontageTransition, type ThemeId, type TransitionMap } from "./montage-transitions";
import type { RestoredDraft } from "./draft-restore";
import type { RadarItem } from "./montage-requests";

export interface MontageMedia {
  bgmPath: string;
  bgmVolume: number;
  bgmStartSec: number;
  introPath: string;
  introDuration: number;
  outroPath: string;
  outroDuration: number;
}

// What the user entered for one radar card candidate.
export interface CandidateState {
  rating?: number | null;
  avg_rating?: number | null;
  portrait_path?: string | null;
  portrait_url?: string | null;
}

export interface PlayerAvatar {
  avatar_path?: string | null;
  avatar_url?: string | null;
}

export interface MontageDocument {
  sequence: EntryId[];
  radarItems: Record<string, RadarItem>;
  transitions: TransitionMap;
  media: MontageMedia;
  outputFilename: string;
  themeId: ThemeId;
  playerAvatars: Record<string, PlayerAvatar>;
  nameCardsEnabled: boolean;
  radarEnabled: boolean;
  radarCandidateState: Record<string, CandidateState>;
  tweenforgeEnabled: boolean;
  sharpenEnabled: boolean;
  sharpenAmount: number;
}

export interface MontageState {
  doc: MontageDocument;
  draftId: number | null;
  draftName: string;
  dirty: boolean;
  savedAt: string | null;
  selection: Set<string>;
  primary: EntryId | null;
}

export const DEFAULT_MEDIA: MontageMedia = { bgmPath: "", bgmVolume: 70, bgmStartSec: 0, introPath: "", introDuration: 3, outroPath: "", outroDuration: 3 };

export function initialMontageState(outputFilename: string): MontageState {
  return {
    doc: {
      sequence: [],
      radarItems: {},
      transitions: {},
      media: DEFAULT_MEDIA,
      outputFilename,
      themeId: "custom",
      playerAvatars: {},
      nameCardsEnabled: false,
      radarEnabled: true,
      radarCandidateState: {},
      tweenforgeEnabled: false,
      sharpenEnabled: false,
      sharpenAmount: 0.15,
    },
    draftId: null,
    draftName: "",
    dirty: false,
    savedAt: null,
    selection: new Set(),
    primary: null,
  };
}

export type MontageAction =
  // A user edit of the arrangement.
  | { type: "edit"; patch: Partial<MontageDocument> }
  | { type: "editMedia"; patch: Partial<MontageMedia> }
  | { type: "editCut"; id: EntryId; patch: Partial<MontageTransition> }
  | { type: "removeEntry"; id: EntryId }
  | { type: "clearSequence" }
  | { type: "insertRadar"; at: number; item: Omit<RadarItem, "id"> }
  | { type: "radarDuration"; id: string; duration: number }
  | { type: "patchCandidate"; key: string; patch: CandidateState }
  | { type: "setAvatar"; playerKey: string; avatar: PlayerAvatar }
  // Changes that are no edit: a switch the environment no longer allows, recordings that are
  // gone, the row selection, the draft's name and identity.
  | { type: "adjust"; patch: Partial<Pick<MontageDocument, "tweenforgeEnabled" | "sharpenEnabled">> }
  | { type: "removeClips"; ids: ReadonlySet<number> }
  | { type: "select"; id: EntryId; additive: boolean }
  | { type: "setDraftName"; name: string }
  | { type: "forgetDraft"; id: number }
  | { type: "opened"; restored: RestoredDraft; draftId: number; name: string; savedAt: string | null }
  | { type: "saved"; draftId: number | null; name: string; savedAt: string; restored: RestoredDraft | null; tweenforgeAllowed: boolean; sharpenAvailable: boolean };

const without = <T>(map: Record<string, T>, key: string): Record<string, T> => {
  const next = { ...map };
  delete next[key];
  return next;
};

const edited = (s: MontageState, doc: MontageDocument): MontageState => ({ ...s, doc, dirty: true });

export function montageReducer(s: MontageState, a: MontageAction): MontageState {
  const d = s.doc;
  switch (a.type) {
    case "edit":
      return edited(s, { ...d, ...a.patch });
    case "editMedia":
      return edited(s, { ...d, media: { ...d.media, ...a.patch } });
    case "editCut": {
      const next = { ...normalizeMontageTransition(d.transitions[String(a.id)] ?? DEFAULT_CUT), ...a.patch };
      const cut = normalizeMontageTransition(next.type === "none" ? { type: "none", duration: 0 } : next);
      return edited(s, { ...d, transitions: { ...d.transitions, [String(a.id)]: cut } });
    }
    case "removeEntry": {
      const key = String(a.id);
      const doc = { ...d, sequence: d.sequence.filter((x) => String(x) !== key), radarItems: without(d.radarItems, key), transitions: without(d.transitions, key) };
      return { ...edited(s, doc), selection: new Set([...s.selection].filter((x) => x !== key)) };
    }
    case "clearSequence":
      return { ...edited(s, { ...d, sequence: [], radarItems: {}, transitions: {} }), selection: new Set(), primary: null };
    case "insertRadar": {
      const id = newRadarId();
      const sequence = [...d.sequence];
      sequence.splice(a.at, 0, id);
      return edited(s, { ...d, sequence, radarItems: { ...d.radarItems, [id]: { id, ...a.item } } });
    }
    case "radarDuration": {
      const item = d.radarItems[a.id];
      const duration = Math.min(60, Math.max(0.5, Math.round(a.duration * 2) / 2));
      return edited(s, item ? { ...d, radarItems: { ...d.radarItems, [a.id]: { ...item, duration } } } : d);
    }
    case "patchCandidate":
      return edited(s, { ...d, radarCandidateState: { ...d.radarCandidateState, [a.key]: { ...(d.radarCandidateState[a.key] ?? {}), ...a.patch } } });
    case "setAvatar":
      return edited(s, { ...d, playerAvatars: { ...d.playerAvatars, [a.playerKey]: a.avatar } });
    case "adjust":
      return { ...s, doc: { ...d, ...a.patch } };
    case "removeClips": {
      const gone = (x: EntryId) => !isRadarId(x) && a.ids.has(Number(x));
      const transitions = Object.fromEntries(Object.entries(d.transitions).filter(([k]) => !a.ids.has(Number(k))));
      return { ...s, doc: { ...d, sequence: d.sequence.filter((x) => !gone(x)), transitions }, selection: new Set([...s.selection].filter((x) => !a.ids.has(Number(x)))) };
    }
    case "select": {
      const key = String(a.id);
      let selection: Set<string>;
      if (a.additive) {
        selection = new Set(s.selection);
        if (selection.has(key)) selection.delete(key);
        else selection.add(key);
      } else selection = s.selection.size === 1 && s.selection.has(key) ? new Set() : new Set([key]);
      return { ...s, selection, primary: a.id };
    }
    case "setDraftName":
      return { ...s, draftName: a.name };
    case "forgetDraft":
      return s.draftId === a.id ? { ...s, draftId: null } : s;
    case "opened": {
      const r = a.restored;
      return {
        doc: {
          sequence: r.sequence,
          radarItems: r.radarItems,
          transitions: r.transitions,
          media: { bgmPath: r.bgmPath, bgmVolume: r.bgmVolume, bgmStartSec: r.bgmStartSec, introPath: r.introPath, introDuration: r.introDuration, outroPath: r.outroPath, outroDuration: r.outroDuration },
          outputFilename: r.outputFilename,
          themeId: r.themeId,
          playerAvatars: r.playerAvatars,
          nameCardsEnabled: r.nameCardsEnabled,
          radarEnabled: r.radarEnabled,
          radarCandidateState: r.radarCandidateState,
          tweenforgeEnabled: r.tweenforgeEnabled,
          sharpenEnabled: r.sharpenEnabled,
          sharpenAmount: normalizeSharpenAmount(r.sharpenAmount),
        },
        draftId: a.draftId,
        draftName: a.name,
        dirty: false,
        savedAt: a.savedAt,
        selection: new Set(),
        primary: null,
      };
    }
    case "saved": {
      // The backend's normalised draft replaces what it decides; the sequence and media stay.
      const r = a.restored;
      const doc = r
        ? {
            ...d,
            transitions: r.transitions,
            themeId: r.themeId,
            media: { ...d.media, bgmVolume: r.bgmVolume },
            playerAvatars: { ...d.playerAvatars, ...r.playerAvatars },
            nameCardsEnabled: r.nameCardsEnabled,
            tweenforgeEnabled: r.tweenforgeEnabled && a.tweenforgeAllowed,
            sharpenEnabled: r.sharpenEnabled && a.sharpenAvailable,
            sharpenAmount: normalizeSharpenAmount(r.sharpenAmount),
          }
        : d;
      return { ...s, doc, draftId: a.draftId, draftName: a.name, dirty: false, savedAt: a.savedAt };
    }
  }
}
