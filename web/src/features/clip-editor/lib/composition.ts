// What the preview shows at a timeline time: the main layer, the layers under it, the visible
// overlays, the transition acting on them, the sounding audio and what to preload.
import { DUCKING_GAIN, VIDEO_EXTENSIONS } from "./project-contract";
import { type Body, clipsOf, metaOf, overlayRow, overlayRowId, overlaysOf, tracksOf } from "./body-utils";
import type { Overlay, TimelineClip, Track } from "./project-body";
import { clamp, numberOr } from "../../../lib/numbers";
import { clipDuration, clipEnd, clipStart, freezeSeconds, isVideoOverlay, overlayDuration, overlayStart, playedLength, sourceSpan, sourceTimeAt, speedAt } from "./clip-timing";
import { volumeAt } from "./audio-envelope";
import { activeTransitionsAt, type EndpointRef, type ResolvedTransition, visualNodes } from "./transitions";

export interface ClipFrame {
  clip: TimelineClip;
  trackId?: string;
  sourceTime: number;
  localTime: number;
  clipStart: number;
  clipEnd: number;
  frozen: boolean;
  freezePlayback?: boolean;
  atStart?: boolean;
  atEnd?: boolean;
  resumeTimelineSec?: number;
}

export function clipFrameAt(clip: TimelineClip, t: number): ClipFrame | null {
  const start = clipStart(clip);
  const end = clipEnd(clip);
  if (t < start || t >= end - 1e-4) return null;
  const local = t - start;
  const trimIn = numberOr(clip.trim_in, 0);
  const span = sourceSpan(clip);
  const frozen = freezeSeconds(clip) > 0 && local >= playedLength(clip) - 1e-4;
  const progress = frozen ? Math.max(0, span - 0.05) : clamp(sourceTimeAt(clip, local) - trimIn, 0, span);
  const sourceTime = clip.reverse === true ? trimIn + (span - progress) : trimIn + progress;
  return { clip, sourceTime, localTime: local, clipStart: start, clipEnd: end, frozen };
}

export function clipEndFrame(clip: TimelineClip): ClipFrame {
  const trimIn = numberOr(clip.trim_in, 0);
  const span = sourceSpan(clip);
  return {
    clip,
    sourceTime: clip.reverse === true ? trimIn + 0.05 : trimIn + span - 0.05,
    localTime: clipDuration(clip) - 0.05,
    clipStart: clipStart(clip),
    clipEnd: clipEnd(clip),
    frozen: freezeSeconds(clip) > 0,
    atEnd: true,
  };
}

const visibleVideoTracks = (body: Body) => tracksOf(body).filter((t) => t.type === "video" && !t.hidden);

function frameOnTrack(track: Track, t: number): ClipFrame | null {
  const clips = [...clipsOf(track)].sort((a, b) => clipStart(a) - clipStart(b));
  for (const clip of clips) {
    const frame = clipFrameAt(clip, t);
    if (frame) return { ...frame, trackId: track.id };
  }
  return null;
}

export function transitionEndpointFrame(body: Body, ref: EndpointRef, t: number): ClipFrame | null {
  if (ref.kind !== "clip") return null;
  const track = tracksOf(body).find((tr) => tr.id === ref.track_id);
  const clip = clipsOf(track).find((c) => String(c.id) === ref.id);
  if (!clip) return null;
  const start = clipStart(clip);
  if (t < start) return { clip, trackId: track!.id, sourceTime: numberOr(clip.trim_in, 0), localTime: 0, clipStart: start, clipEnd: clipEnd(clip), frozen: false, freezePlayback: true, atStart: true };
  if (t >= clipEnd(clip) - 1e-5) return { ...clipEndFrame(clip), trackId: track!.id, freezePlayback: true };
  const frame = clipFrameAt(clip, t);
  return frame ? { ...frame, trackId: track!.id } : { ...clipEndFrame(clip), trackId: track!.id, freezePlayback: true };
}

export function topFrameAt(body: Body, t: number): ClipFrame | null {
  for (const track of visibleVideoTracks(body)) {
    const frame = frameOnTrack(track, t);
    if (frame) return frame;
  }
  return null;
}

export function underlayAt(body: Body, t: number, top: ClipFrame | null): ClipFrame | null {
  const tracks = visibleVideoTracks(body);
  const from = top ? tracks.findIndex((tr) => tr.id === top.trackId) + 1 : 0;
  for (const track of tracks.slice(from)) {
    const frame = frameOnTrack(track, t);
    if (frame) return frame;
  }
  return null;
}

// Bottom layer first.
export function underlaysAt(body: Body, t: number, top: ClipFrame | null): ClipFrame[] {
  const tracks = visibleVideoTracks(body);
  const from = top ? tracks.findIndex((tr) => tr.id === top.trackId) + 1 : 0;
  const out: ClipFrame[] = [];
  for (const track of tracks.slice(from).reverse()) {
    const frame = frameOnTrack(track, t);
    if (frame) out.push(frame);
  }
  return out;
}

const isPlayable = (clip: TimelineClip) =>
  (clip.source_type === "recorded_clip" && clip.source_id !== null && clip.source_id !== undefined && clip.source_id !== "") ||
  (clip.source_type === "file" && (VIDEO_EXTENSIONS as readonly string[]).includes(String(clip.file_path ?? "").toLowerCase().split(".").pop() ?? ""));

export function baseVideoTrackId(body: Body): string | null {
  const tracks = visibleVideoTracks(body).filter((t) => clipsOf(t).some(isPlayable));
  return tracks.length ? tracks[tracks.length - 1].id : null;
}

export function handoffCandidate(body: Body, frame: ClipFrame | null): ClipFrame | null {
  if (!frame) return null;
  const end = frame.clipEnd;
  const after = topFrameAt(body, end + 0.02);
  if (after && after.clip.id !== frame.clip.id) return { ...after, resumeTimelineSec: end };
  const starts = visibleVideoTracks(body)
    .flatMap(clipsOf)
    .map(clipStart)
    .filter((s) => s > frame.clipStart)
    .sort((a, b) => a - b);
  for (const s of starts) {
    const candidate = topFrameAt(body, s);
    if (candidate && candidate.clip.id !== frame.clip.id) return { ...candidate, resumeTimelineSec: end };
  }
  return null;
}

// Audio

export interface AudioItem {
  id: string;
  trackId: string;
  clip: TimelineClip;
  sourceTime: number;
  localTime: number;
  playbackRate: number;
  preservePitch: boolean;
  reversePlayback: boolean;
  muted: boolean;
  volume: number;
  preloadOnly?: boolean;
}

export function clipAudioGain({
  clip,
  masterVolume = 1,
  forceMuted = false,
  trackVolume = 1,
  localTime,
  visibleDuration,
}: {
  clip: TimelineClip;
  masterVolume?: number;
  forceMuted?: boolean;
  trackVolume?: number;
  localTime: number;
  visibleDuration: number;
}): { muted: boolean; volume: number } {
  if (clip.muted === true || forceMuted) return { muted: true, volume: 0 };
  const fadeIn = numberOr(clip.fade_in_sec, 0);
  const fadeOut = numberOr(clip.fade_out_sec, 0);
  const inFactor = fadeIn > 0 ? Math.min(1, localTime / fadeIn) : 1;
  const outFactor = fadeOut > 0 ? Math.min(1, Math.max(0, (visibleDuration - localTime) / fadeOut)) : 1;
  const volume = volumeAt(clip, localTime) * clamp(numberOr(trackVolume, 1), 0, 2) * clamp(numberOr(masterVolume, 1), 0, 2) * inFactor * outFactor;
  return volume > 0 ? { muted: false, volume } : { muted: true, volume: 0 };
}

export function projectMusicBed(body: Body): TimelineClip | null {
  const bgm = body?.audio?.bgm;
  if (!bgm || typeof bgm !== "object" || !bgm.path || bgm.asset_id === null || bgm.asset_id === undefined) return null;
  const duration = Number(bgm.duration_sec);
  const known = Number.isFinite(duration) && duration > 0;
  const clip: TimelineClip = {
    id: "project-bgm",
    source_type: "file",
    file_path: bgm.path,
    timeline_start: Math.max(0, numberOr(bgm.start_sec, 0)),
    trim_in: 0,
    volume: numberOr(bgm.volume, 1),
    muted: false,
    fade_in_sec: bgm.fade_in_sec,
    fade_out_sec: bgm.fade_out_sec,
    speed: 1,
    preserve_pitch: true,
    reverse: false,
    meta: {
      kind: "audio",
      asset_id: bgm.asset_id,
      name: bgm.name || "BGM",
      project_bgm: true,
      ducking_enabled: bgm.ducking_enabled === true,
      ducking_volume: clamp(numberOr(bgm.ducking_volume, DUCKING_GAIN.default), 0, 1),
      ...(known ? { duration_sec: duration } : {}),
    },
    ...(known ? { trim_out: duration } : {}),
  };
  return clip;
}

function soundingTracks(body: Body) {
  const audio = tracksOf(body).filter((t) => t.type === "audio");
  const solo = audio.some((t) => t.solo === true);
  return { tracks: audio.filter((t) => !t.hidden && !t.muted && (!solo || t.solo === true)), solo };
}

function audioItem(clip: TimelineClip, track: Track | null, t: number, master: number, trackVolume: number): AudioItem {
  const local = t - clipStart(clip);
  const gain = clipAudioGain({ clip, masterVolume: master, trackVolume, localTime: local, visibleDuration: clipDuration(clip) });
  return {
    id: String(clip.id),
    trackId: track ? String(track.id) : "bgm",
    clip,
    sourceTime: clipFrameAt(clip, t)?.sourceTime ?? numberOr(clip.trim_in, 0),
    localTime: local,
    playbackRate: speedAt(clip, local),
    preservePitch: clip.preserve_pitch !== false,
    reversePlayback: clip.reverse === true,
    ...gain,
  };
}

export function audioItemsAt(body: Body, t: number, masterVolume = 1): AudioItem[] {
  const { tracks, solo } = soundingTracks(body);
  const items: AudioItem[] = [];
  for (const track of tracks) {
    for (const clip of clipsOf(track)) {
      if (t >= clipStart(clip) && t < clipEnd(clip) - 1e-4) items.push(audioItem(clip, track, t, masterVolume, numberOr(track.volume, 1)));
    }
  }
  const bed = solo ? null : projectMusicBed(body);
  if (bed && t >= clipStart(bed) && t < clipEnd(bed) - 1e-4) {
    const ducked = metaOf(bed).ducking_enabled === true && items.some((i) => !i.muted && i.volume > 0);
    items.push(audioItem(bed, null, t, masterVolume, ducked ? numberOr(metaOf(bed).ducking_volume, DUCKING_GAIN.default) : 1));
  }
  return items;
}

export function audioPreloadAt(body: Body, t: number, masterVolume = 1, leadSec = 1.5): AudioItem[] {
  const { tracks, solo } = soundingTracks(body);
  const upcoming = (clip: TimelineClip) => clipStart(clip) > t && clipStart(clip) <= t + leadSec + 1e-4;
  const preload = (clip: TimelineClip, track: Track | null, trackVolume: number): AudioItem => ({
    ...audioItem(clip, track, clipStart(clip), masterVolume, trackVolume),
    localTime: 0,
    preloadOnly: true,
  });
  const out: AudioItem[] = [];
  for (const track of tracks) for (const clip of clipsOf(track)) if (upcoming(clip)) out.push(preload(clip, track, numberOr(track.volume, 1)));
  const bed = solo ? null : projectMusicBed(body);
  if (bed && upcoming(bed)) out.push(preload(bed, null, 1));
  return out;
}

// Transitions

export interface LayerTransition {
  type: string;
  role: "from" | "to";
  progress: number;
  eventId: string;
  mode: string;
  stack: "upper" | "lower" | null;
}

export type CompanionLayer = ClipFrame & {
  transitionEventId: string;
  transitionType: string;
  transitionDuration: number;
  transitionRole: "from" | "to";
  progress: number;
};

export interface TransitionLayers {
  top: ClipFrame | null;
  transitionEvent: (ResolvedTransition & { progress: number }) | null;
  transitionCompanion: CompanionLayer | null;
  nodeTransition: LayerTransition | null;
  transitionKernel: "canvas" | "stack" | "node";
}

export function transitionLayersAt(body: Body, t: number, top: ClipFrame | null): TransitionLayers {
  const active = activeTransitionsAt(body, t)[0] ?? null;
  if (!active) return { top, transitionEvent: null, transitionCompanion: null, nodeTransition: null, transitionKernel: "node" };
  const fromFrame = active.from?.kind === "clip" ? transitionEndpointFrame(body, active.from, t) : null;
  const toFrame = active.to?.kind === "clip" ? transitionEndpointFrame(body, active.to, t) : null;
  if (fromFrame && toFrame && active.fromNode && active.toNode) {
    const sameTrack = active.from!.track_id === active.to!.track_id;
    const fromOnTop = sameTrack || active.fromNode.layer > active.toNode.layer;
    const [mainFrame, otherFrame, mainRole, otherRole] = fromOnTop ? [fromFrame, toFrame, "from", "to"] as const : [toFrame, fromFrame, "to", "from"] as const;
    return {
      top: mainFrame,
      transitionEvent: active,
      transitionCompanion: {
        ...otherFrame,
        transitionEventId: active.id,
        transitionType: active.type,
        transitionDuration: active.duration_sec,
        transitionRole: otherRole,
        progress: active.progress,
        freezePlayback: otherFrame.freezePlayback,
      },
      nodeTransition: { type: active.type, role: mainRole, progress: active.progress, eventId: active.id, mode: active.mode, stack: "upper" },
      transitionKernel: sameTrack ? "canvas" : "stack",
    };
  }
  const frame = toFrame ?? fromFrame ?? top;
  let nodeTransition: LayerTransition | null = null;
  if (frame && (toFrame || fromFrame)) {
    const role: "from" | "to" = toFrame ? "to" : "from";
    let stack: "upper" | "lower" | null = null;
    if (active.mode === "boundary" && active.fromNode && active.toNode) {
      const mine = role === "to" ? active.toNode : active.fromNode;
      const other = role === "to" ? active.fromNode : active.toNode;
      stack = mine.layer > other.layer || (mine.layer === other.layer && role === "to") ? "upper" : "lower";
    }
    nodeTransition = { type: active.type, role, progress: active.progress, eventId: active.id, mode: active.mode, stack };
  }
  return { top: frame, transitionEvent: active, transitionCompanion: null, nodeTransition, transitionKernel: "node" };
}

// An overlay as the preview draws it: with the state of a transition acting on it.
export interface ComposedOverlay extends Overlay {
  _transition_state?: { type: string; role: "from" | "to"; progress: number; eventId: string; mode: string; stack: "upper" | "lower" | null };
}

export function overlaysAt(body: Body, t: number, activeTransitions = activeTransitionsAt(body, t)): ComposedOverlay[] {
  const endpoints = new Map<string, { r: ResolvedTransition & { progress: number }; role: "from" | "to" }>();
  for (const r of activeTransitions) {
    if (r.from?.kind === "overlay") endpoints.set(r.from.id, { r, role: "from" });
    if (r.to?.kind === "overlay") endpoints.set(r.to.id, { r, role: "to" });
  }
  const out: ComposedOverlay[] = [];
  for (const o of overlaysOf(body)) {
    const row = overlayRow(body, overlayRowId(o));
    const start = overlayStart(o);
    const duration = Number.isFinite(Number(o.duration)) && o.duration !== null ? overlayDuration(o) : 3;
    const visible = !row?.hidden && t >= start - 1e-4 && t <= start + duration + 1e-4;
    const ep = endpoints.get(String(o.id));
    if (!visible && !ep) continue;
    if (!ep) {
      out.push(o);
      continue;
    }
    let stack: "upper" | "lower" | null = null;
    if (ep.r.mode === "boundary" && ep.r.fromNode && ep.r.toNode) {
      const mine = ep.role === "to" ? ep.r.toNode : ep.r.fromNode;
      const other = ep.role === "to" ? ep.r.fromNode : ep.r.toNode;
      stack = mine.layer > other.layer || (mine.layer === other.layer && ep.role === "to") ? "upper" : "lower";
    }
    out.push({ ...o, _transition_state: { type: ep.r.type, role: ep.role, progress: ep.r.progress, eventId: ep.r.id, mode: ep.r.mode, stack } });
  }
  return out;
}

export interface Composition extends TransitionLayers {
  timelineSec: number;
  baseVideoTrackId: string | null;
  underlay: ClipFrame | null;
  underlays: ClipFrame[];
  overlays: ComposedOverlay[];
  audio: AudioItem[];
  audioPreload: AudioItem[];
}

export function composeAt(body: Body, t: number, { masterVolume = 1, audioPreloadLeadSec = 1.5 } = {}): Composition {
  const plain = topFrameAt(body, t);
  const layers = transitionLayersAt(body, t, plain);
  const active = activeTransitionsAt(body, t);
  const top = layers.top;
  return {
    timelineSec: t,
    ...layers,
    baseVideoTrackId: baseVideoTrackId(body),
    underlay: underlayAt(body, t, top),
    underlays: underlaysAt(body, t, top),
    overlays: overlaysAt(body, t, active),
    audio: audioItemsAt(body, t, masterVolume),
    audioPreload: audioPreloadAt(body, t, masterVolume, audioPreloadLeadSec),
  };
}

// Transition effects

export interface VisualEffect {
  mainOpacity: number;
  mainTransform: string;
  mainTransformOrigin: string;
  mainClipPath: string;
  materialFilter: string;
  flashOpacity: number;
  blackOpacity: number;
  companionTransform?: string;
  companionTransformOrigin?: string;
  companionOpacity?: number;
}

const css = (v: number) => String(Math.round(v * 1e6) / 1e6);

const NO_EFFECT: VisualEffect = { mainOpacity: 1, mainTransform: "", mainTransformOrigin: "", mainClipPath: "", materialFilter: "", flashOpacity: 0, blackOpacity: 0 };

export function transitionEffect(type: string, role: "from" | "to", progress: number, { mode = "node", stack = null }: { mode?: string; stack?: string | null } = {}): VisualEffect {
  if (mode === "boundary" && stack === "lower") return { ...NO_EFFECT };
  const p = clamp(numberOr(progress, 0), 0, 1);
  const c = 1 - p;
  const pulse = 1 - Math.abs(2 * p - 1);
  const e: VisualEffect = { ...NO_EFFECT };
  if (["fade", "flash", "dip", "zoom"].includes(type)) e.mainOpacity = role === "from" ? c : p;
  const pct = (v: number) => `${Math.round(v * 10000) / 100}%`;
  switch (type) {
    case "wipe_l":
      e.mainClipPath = `inset(0 0 0 ${pct(role === "from" ? p : c)})`;
      break;
    case "wipe_r":
      e.mainClipPath = `inset(0 ${pct(role === "from" ? p : c)} 0 0)`;
      break;
    case "slide_up":
      e.mainTransform = `translateY(${pct(role === "from" ? -p : c)})`;
      break;
    case "slide_down":
      e.mainTransform = `translateY(${pct(role === "from" ? p : -c)})`;
      break;
    case "zoom":
      e.mainTransform = `scale(${css(role === "from" ? 1 + 0.18 * p : 0.82 + 0.18 * p)})`;
      break;
    case "flash":
      e.materialFilter = `brightness(${css(1 + 0.85 * pulse)})`;
      break;
    case "dip":
      e.materialFilter = `brightness(${css(Math.max(0, 1 - 0.95 * pulse))})`;
      break;
    default:
      break;
  }
  return e;
}

const smoothstep = (a: number, b: number, x: number) => {
  const s = clamp((x - a) / (b - a), 0, 1);
  return s * s * (3 - 2 * s);
};

export function pairedTransitionEffect(type: string, progress: number, { mainRole = "to" }: { mainRole?: "from" | "to" } = {}): VisualEffect {
  const p = clamp(numberOr(progress, 0), 0, 1);
  const otherRole = mainRole === "to" ? "from" : "to";
  const main = transitionEffect(type, mainRole, p, { mode: "boundary", stack: "upper" });
  const other = transitionEffect(type, otherRole, p, { mode: "boundary", stack: "upper" });
  const out: VisualEffect = { ...main, companionTransform: other.mainTransform, companionTransformOrigin: "", companionOpacity: 1 };
  if ((type === "wipe_l" || type === "wipe_r") && mainRole === "from") {
    const pct = `${Math.round(p * 10000) / 100}%`;
    out.mainClipPath = type === "wipe_l" ? `inset(0 ${pct} 0 0)` : `inset(0 0 0 ${pct})`;
    out.companionTransform = "";
  }
  if (type === "flash" || type === "dip") {
    const pulse = 1 - Math.abs(2 * p - 1);
    const fromShows = p < 0.5;
    out.mainOpacity = (mainRole === "from") === fromShows ? 1 : 0;
    out.companionOpacity = 1 - out.mainOpacity;
    out.materialFilter = "";
    out.flashOpacity = type === "flash" ? pulse : 0;
    out.blackOpacity = type === "dip" ? pulse : 0;
  }
  if (type === "zoom") {
    const l = 1 - p;
    const u = smoothstep(0.5, 1, l);
    const f = smoothstep(0, 0.5, l);
    const fromStyle = { opacity: f, transform: `scale(${1 / Math.max(u, 1e-4)})`, origin: "calc(50% + 0.5px) calc(50% + 0.5px)" };
    const toStyle = { opacity: 1 - f, transform: "", origin: "" };
    const [m, o] = mainRole === "from" ? [fromStyle, toStyle] : [toStyle, fromStyle];
    out.mainOpacity = m.opacity;
    out.mainTransform = m.transform;
    out.mainTransformOrigin = m.origin;
    out.companionOpacity = o.opacity;
    out.companionTransform = o.transform;
    out.companionTransformOrigin = o.origin;
  }
  return out;
}

// The source time a video overlay shows at timeline time t: its trim-in plus the time since its
// start; a looping animation wraps around its length.
export function overlaySourceTime(overlay: Overlay, t: number): number {
  const local = Math.max(0, t - overlayStart(overlay));
  if (!isVideoOverlay(overlay)) return local;
  const time = Math.max(0, numberOr(overlay.trim_in, 0)) + local;
  const length = numberOr(metaOf(overlay).duration_sec, 0) - 0.05;
  return metaOf(overlay).is_looping_animation === true && length > 0 ? time % length : time;
}

// An overlay's look during a transition acting on it: the effect of its side.
export interface OverlayTransitionLook {
  opacity: number;
  prefixTransform: string;
  clipPath: string;
  filter: string;
}

export function overlayTransitionLook(state: ComposedOverlay["_transition_state"]): OverlayTransitionLook {
  if (!state) return { opacity: 1, prefixTransform: "", clipPath: "", filter: "" };
  const e = transitionEffect(state.type, state.role, state.progress, { mode: state.mode, stack: state.stack });
  return { opacity: e.mainOpacity, prefixTransform: e.mainTransform, clipPath: e.mainClipPath, filter: e.materialFilter };
}

export { builtinFontFamilyName, canvasFit, colorFilter, contentLayout, effectiveFit, layerBoxStyle, resolvedFit, textStyle } from "./layer-layout";
export { visualNodes, metaOf };
