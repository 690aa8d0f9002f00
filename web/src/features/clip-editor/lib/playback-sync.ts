// Rules the preview monitor follows to keep media elements in step with the editor's clock:
// the two-slot hand-over of the main layer, when a new slot may be shown, audio drift, the time
// field and the canvas handles.

// Main layer slots

export interface SlotStream {
  identity: string;
  streamUrl: string;
}

export interface SlotState {
  targetIdentity: string | null;
  activeIndex: 0 | 1;
  outgoingIndex: 0 | 1 | null;
  pending: boolean;
  slots: [SlotStream | null, SlotStream | null];
}

export const EMPTY_SLOTS: SlotState = { targetIdentity: null, activeIndex: 0, outgoingIndex: null, pending: false, slots: [null, null] };

export const slotIdentity = (clipId: string | null | undefined, streamUrl: string | null | undefined) => `${clipId ?? "none"}:${streamUrl ?? ""}`;

// A new stream goes into the inactive slot; the shown slot stays visible until the new one presents.
export function nextSlots(state: SlotState, clipId: string | null, streamUrl: string | null, { segmentedPending = false } = {}): SlotState {
  if (!streamUrl) {
    if (segmentedPending) return state;
    return EMPTY_SLOTS;
  }
  const identity = slotIdentity(clipId, streamUrl);
  if (identity === state.targetIdentity) return state;
  const active = state.slots[state.activeIndex];
  if (!active) return { targetIdentity: identity, activeIndex: state.activeIndex, outgoingIndex: null, pending: false, slots: withSlot(state.slots, state.activeIndex, { identity, streamUrl }) };
  const incoming: 0 | 1 = state.activeIndex === 0 ? 1 : 0;
  const outgoing = state.pending && state.outgoingIndex !== null ? state.outgoingIndex : state.activeIndex;
  const slots = withSlot(state.slots, incoming, { identity, streamUrl });
  return { targetIdentity: identity, activeIndex: incoming, outgoingIndex: outgoing === incoming ? state.activeIndex : outgoing, pending: true, slots };
}

export function slotPresented(state: SlotState): SlotState {
  if (!state.pending) return state;
  const slots = state.outgoingIndex === null ? state.slots : withSlot(state.slots, state.outgoingIndex, null);
  return { ...state, pending: false, outgoingIndex: null, slots };
}

function withSlot(slots: [SlotStream | null, SlotStream | null], index: 0 | 1, value: SlotStream | null): [SlotStream | null, SlotStream | null] {
  const next: [SlotStream | null, SlotStream | null] = [slots[0], slots[1]];
  next[index] = value;
  return next;
}

// Presentation of a frame while a hand-over waits

export interface PresentationInput {
  waitingForHandover: boolean;
  mediaTime: number;
  expectedTime: number;
  tolerance?: number | null;
  segmented?: boolean;
  promotedHeld?: boolean;
  preventBackward?: boolean;
  waitedMs: number;
  seeking: boolean;
  sinceLastSeekMs: number;
}

export type PresentationDecision = { action: "present" } | { action: "wait" } | { action: "seek"; to: number };

export function presentationDecision(i: PresentationInput): PresentationDecision {
  if (!i.waitingForHandover) return { action: "present" };
  const tolerance = i.tolerance ?? (i.segmented ? 1 / 30 : i.promotedHeld ? 0.1 : 0.2);
  const lag = i.expectedTime - i.mediaTime;
  if (Math.abs(lag) <= tolerance || (i.preventBackward && i.mediaTime + tolerance >= i.expectedTime)) return { action: "present" };
  if (i.waitedMs > 700 && !i.promotedHeld && !i.preventBackward) return { action: "present" };
  if ((i.promotedHeld || i.preventBackward) && lag > tolerance && !i.seeking && i.sinceLastSeekMs >= 200) {
    return { action: "seek", to: i.promotedHeld ? i.expectedTime + Math.min(0.6, lag) : i.expectedTime };
  }
  return { action: "wait" };
}

export const clampRate = (rate: unknown) => {
  const n = Number(rate);
  return Math.min(4, Math.max(0.25, Number.isFinite(n) && n > 0 ? n : 1));
};

// Audio

// Drift beyond 60 ms is corrected by up to ±5 % of speed rather than a seek.
export function correctedAudioRate(itemRate: number, drift: number): number {
  const rate = clampRate(itemRate);
  if (Math.abs(drift) <= 0.06) return rate;
  return clampRate(rate * (1 + Math.min(0.05, Math.max(-0.05, drift * 0.08))));
}

export function audioNeedsHardSeek({
  offBy,
  userSeek,
  paused,
  sourceJump,
  elapsedSec,
  rate,
}: {
  offBy: number;
  userSeek: boolean;
  paused: boolean;
  sourceJump: number;
  elapsedSec: number;
  rate: number;
}): boolean {
  if (Math.abs(offBy) <= 0.08) return false;
  if (userSeek || paused) return true;
  const advance = elapsedSec * rate;
  return sourceJump < -0.2 || sourceJump - advance > Math.max(0.75, 2 * advance);
}

// Gain above 1 goes through a gain node; without an audio context the element volume tops out at 1.
export function audioOutput(volume: number, preloadOnly: boolean, hasAudioContext: boolean) {
  const v = Math.min(20, Math.max(0, Number.isFinite(volume) ? volume : 0));
  if (preloadOnly) return { gain: 0, elementVolume: hasAudioContext ? 1 : 0 };
  return hasAudioContext ? { gain: v, elementVolume: 1 } : { gain: 1, elementVolume: Math.min(1, v) };
}

// Time field

export function formatMonitorTime(seconds: number): string {
  const s = Math.max(0, Number.isFinite(seconds) ? seconds : 0);
  const hundredths = Math.round(s * 100);
  const m = Math.floor(hundredths / 6000);
  const rest = hundredths - m * 6000;
  return `${m}:${String(Math.floor(rest / 100)).padStart(2, "0")}.${String(rest % 100).padStart(2, "0")}`;
}

// Accepts seconds, minutes:seconds or hours:minutes:seconds; null for anything else.
export function parseMonitorTime(text: string, total: number): number | null {
  const parts = text.trim().split(":");
  if (!parts.length || parts.length > 3 || parts.some((p) => !/^\d+(\.\d+)?$/.test(p.trim()))) return null;
  const nums = parts.map(Number);
  const seconds = nums.reduce((acc, n) => acc * 60 + n, 0);
  return Math.min(Math.max(0, total), Math.max(0, seconds));
}

// Canvas size and zoom

export const ZOOM_STEPS = [25, 50, 75, 100, 125, 150, 175, 200];

export function canvasWidth(containerWidth: number, containerHeight: number, aspect: number, zoomPercent = 100): number {
  const base = Math.max(0, Math.min(920, containerWidth - 40, (containerHeight - 40) * aspect));
  return (base * zoomPercent) / 100;
}

export function stepZoom(current: number, direction: 1 | -1): number {
  const i = ZOOM_STEPS.indexOf(current);
  const at = i < 0 ? ZOOM_STEPS.indexOf(100) : i;
  return ZOOM_STEPS[Math.min(ZOOM_STEPS.length - 1, Math.max(0, at + direction))];
}

// Direct manipulation

const GUIDES = [0, 0.25, 0.5, 0.75, 1];

export function snapAxis(value: number): { value: number; guide: number | null } {
  for (const g of GUIDES) if (Math.abs(value - g) <= 0.012) return { value: g, guide: g };
  return { value, guide: null };
}

export function snapRotation(degrees: number): number {
  const clamped = Math.min(180, Math.max(-180, degrees));
  const nearest = Math.round(clamped / 30) * 30;
  return Math.abs(clamped - nearest) <= 3 ? nearest : clamped;
}

export const DRAG_THRESHOLD_PX = 5;
