// Transitions are stored as independent events between two visual nodes (clips of video tracks,
// or overlays). Here they are parsed, resolved against the timeline, edited and normalised.
import { TRANSITION_MODEL, TRANSITION_TYPES } from "./project-contract";
import { type Body, deepClone, overlayRowId, overlaysOf, randomId, tracksOf, clipsOf } from "./body-utils";
import type { Overlay, TimelineClip, Track, VisualItem } from "./project-body";
import { clamp, numberOr } from "../../../lib/numbers";
import { clipEnd, clipStart, overlayEnd, overlayStart } from "./clip-timing";
import { isRecord } from "../../../lib/api/narrow";

export interface EndpointRef {
  kind: "clip" | "overlay";
  track_id: string;
  id: string;
}

export interface TransitionEvent {
  id: string;
  type: string;
  duration_sec: number;
  easing: "linear";
  from: EndpointRef | null;
  to: EndpointRef | null;
}

export interface VisualNode {
  ref: EndpointRef;
  node: VisualItem;
  track: Track | null;
  rowId: string;
  start: number;
  end: number;
  duration: number;
  layer: number;
}

export type TransitionMode = "boundary" | "enter" | "exit";

export interface ResolvedTransition extends TransitionEvent {
  mode: TransitionMode;
  cut_sec: number;
  start_sec: number;
  end_sec: number;
  fromNode: VisualNode | null;
  toNode: VisualNode | null;
}

const TYPE_IDS = new Set<string>(TRANSITION_TYPES.map((t) => t.id));
const EPS = TRANSITION_MODEL.boundary_epsilon;

export const refKey = (ref: Partial<EndpointRef> | null | undefined) => (ref?.kind && ref?.id ? `${ref.kind}:${ref.track_id ?? ""}:${ref.id}` : "");

export const clipRef = (clip: TimelineClip, trackId: string): EndpointRef => ({ kind: "clip", track_id: String(trackId), id: String(clip.id) });
export const overlayRef = (overlay: Overlay): EndpointRef => ({ kind: "overlay", track_id: overlayRowId(overlay), id: String(overlay.id) });

export function transitionSpec(type: unknown, duration: unknown = TRANSITION_MODEL.duration_default) {
  const lower = String(type ?? "").toLowerCase();
  const id = TYPE_IDS.has(lower) ? lower : "fade";
  if (id === "cut") return { type: "cut", duration_sec: 0, easing: "linear" as const };
  const d = numberOr(duration, TRANSITION_MODEL.duration_default);
  return { type: id, duration_sec: clamp(d, TRANSITION_MODEL.duration_min, TRANSITION_MODEL.duration_max), easing: "linear" as const };
}

export function visualNodes(body: Body): VisualNode[] {
  const nodes: VisualNode[] = [];
  const videoTracks = tracksOf(body).filter((t) => t.type === "video");
  let layer = 0;
  for (let i = videoTracks.length - 1; i >= 0; i -= 1) {
    const track = videoTracks[i];
    for (const clip of clipsOf(track)) {
      const start = clipStart(clip);
      const end = clipEnd(clip);
      nodes.push({ ref: clipRef(clip, track.id), node: clip, track, rowId: String(track.id), start, end, duration: end - start, layer });
    }
    layer += 1;
  }
  for (const overlay of overlaysOf(body)) {
    const start = overlayStart(overlay);
    const end = overlayEnd(overlay);
    nodes.push({ ref: overlayRef(overlay), node: overlay, track: null, rowId: overlayRowId(overlay), start, end, duration: end - start, layer });
    layer += 1;
  }
  return nodes;
}

function findNode(nodes: VisualNode[], ref: EndpointRef | null): VisualNode | null {
  if (!ref) return null;
  const key = refKey(ref);
  return nodes.find((n) => refKey(n.ref) === key) ?? null;
}

function parseEndpoint(v: unknown): EndpointRef | null {
  if (!isRecord(v)) return null;
  if (v.kind !== "clip" && v.kind !== "overlay") return null;
  const id = v.id === null || v.id === undefined ? "" : String(v.id);
  if (!id) return null;
  const track = v.track_id === null || v.track_id === undefined || v.track_id === "" ? (v.kind === "overlay" ? "ot1" : "") : String(v.track_id);
  return { kind: v.kind, track_id: track, id };
}

const sanitizeId = (text: string) => text.replace(/[^A-Za-z0-9_-]+/g, "-").slice(0, 150);

export function parseTransitionEvent(raw: unknown, position: number): TransitionEvent | null {
  if (!isRecord(raw)) return null;
  const from = parseEndpoint(raw.from);
  const to = parseEndpoint(raw.to);
  if (!from && !to) return null;
  const spec = transitionSpec(raw.type, raw.duration_sec);
  if (spec.type === "cut") return null;
  const id =
    raw.id !== null && raw.id !== undefined && String(raw.id) !== ""
      ? String(raw.id)
      : sanitizeId(`tr-${position}-${refKey(from) || "canvas"}-${refKey(to) || "canvas"}`);
  return { id, ...spec, from, to };
}

export function resolveTransition(body: Body, event: TransitionEvent, nodes = visualNodes(body)): ResolvedTransition | null {
  const fromNode = findNode(nodes, event.from);
  const toNode = findNode(nodes, event.to);
  if ((event.from && !fromNode) || (event.to && !toNode)) return null;
  let mode: TransitionMode;
  let cut: number;
  let longest: number;
  if (fromNode && toNode) {
    if (Math.abs(fromNode.end - toNode.start) > EPS) return null;
    mode = "boundary";
    cut = (fromNode.end + toNode.start) / 2;
    longest = Math.max(TRANSITION_MODEL.duration_min, Math.min(TRANSITION_MODEL.duration_max, 2 * fromNode.duration, 2 * toNode.duration));
  } else if (toNode) {
    mode = "enter";
    cut = toNode.start;
    longest = toNode.duration;
  } else if (fromNode) {
    mode = "exit";
    cut = fromNode.end;
    longest = fromNode.duration;
  } else return null;
  const duration = clamp(event.duration_sec, TRANSITION_MODEL.duration_min, Math.max(TRANSITION_MODEL.duration_min, longest));
  const [start, end] = mode === "boundary" ? [cut - duration / 2, cut + duration / 2] : mode === "enter" ? [cut, cut + duration] : [cut - duration, cut];
  return { ...event, duration_sec: duration, mode, cut_sec: cut, start_sec: start, end_sec: end, fromNode, toNode };
}

function storedEvents(body: Body): TransitionEvent[] {
  const list = Array.isArray(body?.transitions) ? body.transitions : [];
  return list.map((raw: unknown, i: number) => parseTransitionEvent(raw, i)).filter((e): e is TransitionEvent => e !== null);
}

export function resolvedTransitions(body: Body): ResolvedTransition[] {
  const nodes = visualNodes(body);
  return storedEvents(body)
    .map((e) => resolveTransition(body, e, nodes))
    .filter((r): r is ResolvedTransition => r !== null);
}

export function transitionAt(body: Body, ref: EndpointRef, edge: "in" | "out"): ResolvedTransition | null {
  const key = refKey(ref);
  return resolvedTransitions(body).find((r) => refKey(edge === "in" ? r.to : r.from) === key) ?? null;
}

export function activeTransitionsAt(body: Body, t: number): (ResolvedTransition & { progress: number })[] {
  return resolvedTransitions(body)
    .filter((r) => t >= r.start_sec - 1e-6 && t <= r.end_sec + 1e-6)
    .map((r) => ({ ...r, progress: clamp((t - r.start_sec) / Math.max(1e-6, r.end_sec - r.start_sec), 0, 1) }));
}

export interface TransitionEdge {
  eventId: string;
  edge: "in" | "out";
  type: string;
  duration: number;
  totalDuration: number;
  paired: boolean;
}

export function transitionEdges(body: Body, ref: EndpointRef): TransitionEdge[] {
  const key = refKey(ref);
  const out: TransitionEdge[] = [];
  for (const r of resolvedTransitions(body)) {
    const paired = r.mode === "boundary";
    const shown = paired ? r.duration_sec / 2 : r.duration_sec;
    if (refKey(r.to) === key) out.push({ eventId: r.id, edge: "in", type: r.type, duration: shown, totalDuration: r.duration_sec, paired });
    if (refKey(r.from) === key) out.push({ eventId: r.id, edge: "out", type: r.type, duration: shown, totalDuration: r.duration_sec, paired });
  }
  return out;
}

export function setTransition(body: Body, ref: EndpointRef, edge: "in" | "out", type: string, duration: number = TRANSITION_MODEL.duration_default): Body | null {
  if (edge !== "in" && edge !== "out") return null;
  const nodes = visualNodes(body);
  const self = findNode(nodes, ref);
  if (!self) return null;
  const copy = deepClone(body);
  const events = storedEvents(copy);
  const key = refKey(ref);
  const existing = resolvedTransitions(copy).find((r) => refKey(edge === "in" ? r.to : r.from) === key);
  const spec = transitionSpec(type, duration);
  if (spec.type === "cut") {
    if (!existing) return copy;
    copy.transitions = events.filter((e) => e.id !== existing.id);
    return copy;
  }
  if (existing) {
    copy.transitions = events.map((e) => (e.id === existing.id ? { ...e, ...spec } : e));
    return copy;
  }
  const candidates = nodes
    .filter((n) => n !== self && (edge === "in" ? Math.abs(n.end - self.start) <= EPS : Math.abs(n.start - self.end) <= EPS))
    .sort((a, b) => Number(b.rowId === self.rowId) - Number(a.rowId === self.rowId) || Math.abs(a.layer - self.layer) - Math.abs(b.layer - self.layer));
  const neighbour = candidates[0]?.ref ?? null;
  const [from, to] = edge === "in" ? [neighbour, ref] : [ref, neighbour];
  const id = sanitizeId(`tr-${randomId(8)}-${refKey(from)}-${refKey(to)}`);
  copy.transitions = [...events, { id, ...spec, from, to }];
  return copy;
}

export function updateTransitionById(body: Body, id: string, patch: { type?: string; duration_sec?: number }): Body | null {
  const copy = deepClone(body);
  const events = storedEvents(copy);
  const event = events.find((e) => e.id === id);
  if (!event) return null;
  const spec = transitionSpec(patch.type ?? event.type, patch.duration_sec ?? event.duration_sec);
  copy.transitions = spec.type === "cut" ? events.filter((e) => e.id !== id) : events.map((e) => (e.id === id ? { ...e, ...spec } : e));
  return copy;
}

// After a split, transitions leaving a split item leave its right part instead.
export function remapTransitionSources(body: Body, splitMap: Record<string, string>): Body {
  const copy = deepClone(body);
  if (!Array.isArray(copy.transitions)) return copy;
  copy.transitions = copy.transitions.map((e) =>
    isRecord(e) && isRecord(e.from) && Object.prototype.hasOwnProperty.call(splitMap, String(e.from.id)) ? { ...e, from: { ...e.from, id: splitMap[String(e.from.id)] } } : e,
  );
  return copy;
}

export function normalizeTransitions(body: Body): Body {
  const copy = { ...body };
  const nodes = visualNodes(copy);
  const leaving = new Set<string>();
  const entering = new Set<string>();
  const kept: TransitionEvent[] = [];
  for (const event of storedEvents(copy)) {
    const r = resolveTransition(copy, event, nodes);
    if (!r) continue;
    const fromKey = refKey(event.from);
    const toKey = refKey(event.to);
    if ((fromKey && leaving.has(fromKey)) || (toKey && entering.has(toKey))) continue;
    if (fromKey) leaving.add(fromKey);
    if (toKey) entering.add(toKey);
    kept.push({ id: event.id, type: event.type, duration_sec: r.duration_sec, easing: "linear", from: event.from, to: event.to });
  }
  copy.transitions = kept;
  copy.transition_model_version = TRANSITION_MODEL.version;
  return copy;
}
