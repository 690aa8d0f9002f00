// The montage studio's own transitions: one entry per cut, keyed by the sequence entry before it.
import { clipTone, type Clip } from "../../../lib/montage/clip-kinds";

export const MONTAGE_TRANSITION_TYPES = ["none", "cut", "fade", "flash", "dip_black", "zoom"] as const;
export type MontageTransitionType = (typeof MONTAGE_TRANSITION_TYPES)[number];
export interface MontageTransition {
  type: MontageTransitionType;
  duration: number;
}
export type TransitionMap = Record<string, MontageTransition>;

export const TRANSITION_LABEL_KEYS: Record<MontageTransitionType, string> = {
  none: "montage.transitionNone",
  cut: "montage.transitionCut",
  fade: "montage.transitionFade",
  flash: "montage.transitionFlash",
  dip_black: "montage.transitionDipBlack",
  zoom: "montage.transitionZoom",
};

export const DEFAULT_CUT: MontageTransition = { type: "cut", duration: 0.25 };
export const MAX_TRANSITION_SECONDS = 1.5;

export function normalizeMontageTransition(raw: unknown): MontageTransition {
  const r = raw && typeof raw === "object" ? (raw as Record<string, unknown>) : {};
  const type = (MONTAGE_TRANSITION_TYPES as readonly unknown[]).includes(r.type) ? (r.type as MontageTransitionType) : "cut";
  const n = typeof r.duration === "number" ? r.duration : typeof r.duration === "string" && r.duration.trim() !== "" ? Number(r.duration) : NaN;
  const duration = type === "none" ? 0 : Number.isFinite(n) ? Math.min(MAX_TRANSITION_SECONDS, Math.max(0, n)) : 0.25;
  return { type, duration };
}

export type EntryId = number | string;
const key = (id: EntryId) => String(id);

// The normalised entries for the cuts of the sequence only.
export function cutTransitions(sequence: EntryId[], map: TransitionMap): TransitionMap {
  const out: TransitionMap = {};
  for (let i = 0; i + 1 < sequence.length; i += 1) out[key(sequence[i])] = normalizeMontageTransition(map[key(sequence[i])] ?? DEFAULT_CUT);
  return out;
}

export function transitionFor(map: TransitionMap, id: EntryId): MontageTransition {
  return normalizeMontageTransition(map[key(id)] ?? DEFAULT_CUT);
}

const eachCut = (sequence: EntryId[], fn: (id: EntryId, i: number) => MontageTransition): TransitionMap => {
  const out: TransitionMap = {};
  for (let i = 0; i + 1 < sequence.length; i += 1) out[key(sequence[i])] = fn(sequence[i], i);
  return out;
};

export function setAllTypes(sequence: EntryId[], type: MontageTransitionType): TransitionMap {
  return eachCut(sequence, () => ({ type, duration: type === "none" ? 0 : 0.4 }));
}

export function normalizeAllDurations(sequence: EntryId[], map: TransitionMap): TransitionMap {
  return eachCut(sequence, (id) => {
    const t = transitionFor(map, id);
    return t.type === "none" ? t : { type: t.type, duration: 0.4 };
  });
}

const RANDOM_TYPES: MontageTransitionType[] = ["cut", "fade", "flash", "dip_black", "zoom"];
export function randomTransitions(sequence: EntryId[], random = Math.random): TransitionMap {
  return eachCut(sequence, () => ({ type: RANDOM_TYPES[Math.floor(random() * RANDOM_TYPES.length)], duration: Math.round((0.12 + random() * 0.38) * 1000) / 1000 }));
}

export function transitionsByKillType(sequence: EntryId[], clipOf: (id: EntryId) => Clip | null): TransitionMap {
  return eachCut(sequence, (id) => {
    const clip = clipOf(id);
    const tone = clip ? clipTone(clip) : "neutral";
    if (tone === "fail") return { type: "dip_black", duration: 0.45 };
    if (tone === "ace" || tone === "multikill") return { type: "flash", duration: 0.22 };
    if (tone === "highlight") return { type: "fade", duration: 0.35 };
    if (tone === "timeline") return { type: "cut", duration: 0.22 };
    if (tone === "compilation") return { type: "zoom", duration: 0.3 };
    return { type: "fade", duration: 0.28 };
  });
}

export type ThemeId = "esports" | "film" | "funny" | "clean" | "custom";
export const THEMES: ThemeId[] = ["esports", "film", "funny", "clean"];

export function templateTransitions(sequence: EntryId[], theme: ThemeId): TransitionMap {
  return eachCut(sequence, (_, i) => {
    if (theme === "esports") return (i + 1) % 3 === 0 ? { type: "flash", duration: 0.25 } : { type: "cut", duration: 0.15 };
    if (theme === "film") return { type: "fade", duration: 0.4 };
    if (theme === "funny") return { type: "dip_black", duration: 0.6 };
    return { type: "none", duration: 0 };
  });
}

// A duration typed by the user: "," is a decimal mark; clamped to 0–1.5.
export function parseTransitionSeconds(text: string): number | null {
  const n = Number(String(text).trim().replace(",", "."));
  if (!Number.isFinite(n) || String(text).trim() === "") return null;
  return Math.min(MAX_TRANSITION_SECONDS, Math.max(0, n));
}

// The three most frequent types as "type ×n", separated by an ideographic space.
export function transitionSummary(transitions: unknown, label: (type: string) => string): string {
  const counts = new Map<string, number>();
  const list = Array.isArray(transitions) ? transitions : transitions && typeof transitions === "object" ? Object.values(transitions) : [];
  for (const t of list) {
    const type = normalizeMontageTransition(t).type;
    counts.set(type, (counts.get(type) ?? 0) + 1);
  }
  return [...counts.entries()]
    .sort((a, b) => b[1] - a[1])
    .slice(0, 3)
    .map(([type, n]) => `${label(type)} ×${n}`)
    .join("\u3000");
}
