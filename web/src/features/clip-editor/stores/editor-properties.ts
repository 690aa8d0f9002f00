// Property edits of the editor store: clip and overlay fields, colour (also across a track or the
// project), transitions, transform and volume keyframes, and overlay transform and text.
import { type Body, clipsOf, findClip, findOverlay, metaOf, overlayRowId, overlaysOf, tracksOf } from "../lib/body-utils";
import { clamp, numberOr } from "../../../lib/numbers";
import { applyMotionPreset, moveKeyframe, removeKeyframe, updateTransformAtTime, upsertKeyframe } from "../lib/keyframes";
import { moveAudioKeyframe, removeAudioKeyframe, setVolumeAtTime, upsertAudioKeyframe } from "../lib/audio-envelope";
import type { ColorAdjust, Overlay, TextStyle, TimelineClip, Track, Transform } from "../lib/project-body";
import { COLOR_ADJUST_LIMITS, filterPatchByCapability, hasCapability, overlayMaterialKind, TRANSITION_MODEL } from "../lib/project-contract";
import { clipRef, type EndpointRef, overlayRef, setTransition, transitionAt, updateTransitionById } from "../lib/transitions";
import { commitEdit, type EditorContext, effectiveSelection, rowUsable, selectedItems, trackUsable } from "./editor-store-context";
import type { ScopeKind } from "./use-editor-store";
import { isRecord } from "../../../lib/api/narrow";


function normalizeColorValue(color: unknown): ColorAdjust | null {
  if (!isRecord(color)) return null;
  const adj = (v: unknown) => clamp(numberOr(v, 0), COLOR_ADJUST_LIMITS[0], COLOR_ADJUST_LIMITS[1]);
  const preset = typeof color.filter_preset === "string" && color.filter_preset !== "none" && color.filter_preset !== "" ? color.filter_preset : null;
  return { brightness: adj(color.brightness), contrast: adj(color.contrast), saturation: adj(color.saturation), filter_preset: preset };
}

// A patch of the fields clips and overlays share, applied to every selected item that may take it.
export type VisualPatch = Partial<TimelineClip> & Partial<Overlay>;

export interface PropertyActions {
  updateSelectedClip(patch: VisualPatch): boolean;
  updateClip(clipId: string, trackId: string, patch: Partial<TimelineClip>, options?: { recordHistory?: boolean }): boolean;
  updateSelectedColor(colorPatch: Partial<ColorAdjust>): boolean;
  canApplySelectedColorToScope(scope?: ScopeKind, color?: Partial<ColorAdjust>): boolean;
  applySelectedColorToScope(scope?: ScopeKind, color?: Partial<ColorAdjust>): boolean;
  updateSelectedTransition(type: string, duration?: number): boolean;
  updateSelectedTransitionType(type: string): boolean;
  updateSelectedTransitionDuration(edge: "in" | "out", seconds: number): boolean;
  canApplySelectedTransitionToScope(scope?: ScopeKind, type?: string, duration?: number): boolean;
  applySelectedTransitionToScope(scope?: ScopeKind, type?: string, duration?: number): boolean;
  upsertClipKeyframe(clipId: string, trackId: string, playheadSec: number): boolean;
  removeClipKeyframe(clipId: string, trackId: string, playheadSec: number): boolean;
  moveClipKeyframe(clipId: string, trackId: string, from: number, to: number, options?: { recordHistory?: boolean }): boolean;
  updateClipTransformAtTime(clipId: string, trackId: string, playheadSec: number, patch: Partial<Transform>): boolean;
  applyClipMotionPreset(clipId: string, trackId: string, preset: string): boolean;
  upsertOverlayKeyframe(id: string, playheadSec: number): boolean;
  removeOverlayKeyframe(id: string, playheadSec: number): boolean;
  moveOverlayKeyframe(id: string, from: number, to: number, options?: { recordHistory?: boolean }): boolean;
  updateOverlayTransformAtTime(id: string, playheadSec: number, patch: Partial<Transform>): boolean;
  applyOverlayMotionPreset(id: string, preset: string): boolean;
  upsertClipAudioKeyframe(clipId: string, trackId: string, playheadSec: number): boolean;
  removeClipAudioKeyframe(clipId: string, trackId: string, playheadSec: number): boolean;
  moveClipAudioKeyframe(clipId: string, trackId: string, from: number, to: number, options?: { recordHistory?: boolean }): boolean;
  updateClipVolumeAtTime(clipId: string, trackId: string, playheadSec: number, volume: number): boolean;
  updateOverlayTransform(id: string, patch: Partial<Transform>): boolean;
  updateOverlay(id: string, patch: Partial<Overlay>): boolean;
  updateOverlayText(id: string, patch: Partial<TextStyle>): boolean;
}

export function createPropertyActions(ctx: EditorContext): PropertyActions {
  const { get } = ctx;
  const currentBody = ctx.body;
  const mutateProject = ctx.mutate;
  const selection = () => effectiveSelection(get());
  // The items an action on the selection may change: clips on usable tracks, overlays on usable rows.
  const usableSelection = (body: Body, { videoOnly = false } = {}) => {
    const { clips, overlays } = selectedItems(body, selection());
    return {
      clips: clips.filter(({ track }) => trackUsable(track) && (!videoOnly || track.type === "video")),
      overlays: overlays.filter((o) => rowUsable(body, o)),
    };
  };

  const scopeTargets = (body: Body, scope: ScopeKind, capability: "color" | "transition") => {
    const primary = get().selectedClipId;
    if (!primary) return null;
    const asClip = findClip(body, primary);
    const asOverlay = findOverlay(body, primary);
    let refTrack: string | null = null;
    let refRow: string | null = null;
    if (asClip && asClip.track.type === "video" && trackUsable(asClip.track)) refTrack = asClip.track.id;
    else if (asOverlay && rowUsable(body, asOverlay)) refRow = overlayRowId(asOverlay);
    else return null;
    const clips: { clip: TimelineClip; track: Track }[] = [];
    for (const track of tracksOf(body)) {
      if (track.type !== "video" || !trackUsable(track)) continue;
      if (scope === "track" && track.id !== refTrack) continue;
      for (const clip of clipsOf(track)) clips.push({ clip, track });
    }
    const overlays = overlaysOf(body).filter(
      (o) => rowUsable(body, o) && hasCapability(overlayMaterialKind(o), capability) && (scope === "all" || (refRow !== null && overlayRowId(o) === refRow)),
    );
    return { clips, overlays };
  };

  const primaryEndpoint = (body: Body): EndpointRef | null => {
    const primary = get().selectedClipId;
    if (!primary) return null;
    const asOverlay = findOverlay(body, primary);
    if (asOverlay) return overlayRef(asOverlay);
    const found = findClip(body, primary);
    return found && found.track.type === "video" ? clipRef(found.clip, found.track.id) : null;
  };

  const selectedNodeRefs = (body: Body): EndpointRef[] => {
    const { clips, overlays } = usableSelection(body, { videoOnly: true });
    const refs = [...clips.map(({ clip, track }) => clipRef(clip, track.id)), ...overlays.map(overlayRef)];
    if (refs.length) return refs;
    const p = primaryEndpoint(body);
    return p ? [p] : [];
  };

  const transitionTargets = (body: Body, scope: ScopeKind) => {
    const targets = scopeTargets(body, scope, "transition");
    if (!targets) return [];
    return [...targets.clips.map(({ clip, track }) => clipRef(clip, track.id)), ...targets.overlays.map(overlayRef)];
  };

  const differsFromWanted = (body: Body, ref: EndpointRef, type: string, duration: number) => {
    const current = transitionAt(body, ref, "out");
    const curType = current?.type ?? "cut";
    const curDuration = current?.duration_sec ?? 0;
    const wantedDuration = type === "cut" ? 0 : duration;
    return curType !== type || Math.abs(curDuration - wantedDuration) > 1e-6;
  };

  // One undo step that gives each node the same outgoing transition.
  const setOutgoingTransitions = (refs: EndpointRef[], type: string, duration: number) =>
    mutateProject((draft) => refs.reduce<Body>((next, ref) => setTransition(next, ref, "out", type, duration) ?? next, draft)) !== null;


  return {
    updateSelectedClip(patch) {
      const body = currentBody();
      if (!body) return false;
      const { clips, overlays } = usableSelection(body);
      if (!clips.length && !overlays.length) return false;
      return (
        mutateProject(
          (draft) => {
            for (const { clip, track } of clips) {
              const target = findClip(draft, clip.id, track.id)!.clip;
              let p = { ...patch };
              if (track.type === "video") p = filterPatchByCapability("video_clip", p);
              else {
                delete p.content_fit;
                delete p.crop;
              }
              Object.assign(target, p);
            }
            for (const o of overlays) Object.assign(findOverlay(draft, o.id)!, filterPatchByCapability(overlayMaterialKind(o), patch));
            return draft;
          },
          { recordHistory: false },
        ) !== null
      );
    },
    updateClip(clipId, trackId, patch, { recordHistory = false } = {}) {
      const body = currentBody();
      const found = body ? findClip(body, clipId, trackId) : null;
      if (!found || found.track.locked) return false;
      const p = { ...patch };
      if (found.track.type !== "video") {
        delete p.content_fit;
        delete p.crop;
      }
      return mutateProject((draft) => void Object.assign(findClip(draft, clipId, trackId)!.clip, p), { recordHistory }) !== null;
    },
    updateSelectedColor(colorPatch) {
      const body = currentBody();
      if (!body) return false;
      const { clips, overlays } = usableSelection(body, { videoOnly: true });
      const colorOverlays = overlays.filter((o) => hasCapability(overlayMaterialKind(o), "color"));
      if (!clips.length && !colorOverlays.length) return false;
      return (
        mutateProject(
          (draft) => {
            for (const { clip, track } of clips) {
              const c = findClip(draft, clip.id, track.id)!.clip;
              c.color = { ...(isRecord(c.color) ? c.color : {}), ...colorPatch };
            }
            for (const o of colorOverlays) {
              const d = findOverlay(draft, o.id)!;
              d.color = { ...(isRecord(d.color) ? d.color : {}), ...colorPatch };
            }
            return draft;
          },
          { recordHistory: false },
        ) !== null
      );
    },
    canApplySelectedColorToScope: (scope = "track", color = {}) => colorScopeChanges(scope, color).length > 0,
    applySelectedColorToScope(scope = "track", color = {}) {
      const changes = colorScopeChanges(scope, color);
      if (!changes.length) return false;
      const wanted = normalizeColorValue(color);
      return (
        mutateProject((draft) => {
          for (const c of changes) {
            const item = c.kind === "clip" ? findClip(draft, c.id, c.trackId)!.clip : findOverlay(draft, c.id)!;
            item.color = wanted ? { ...wanted } : null;
          }
          return draft;
        }) !== null
      );
    },
    updateSelectedTransition(type, duration = TRANSITION_MODEL.duration_default) {
      const body = currentBody();
      if (!body) return false;
      const selected = get().selectedTransitionId;
      if (selected) return mutateProject((draft) => updateTransitionById(draft, selected, { type, duration_sec: duration })) !== null;
      const refs = selectedNodeRefs(body);
      if (!refs.length) return false;
      return setOutgoingTransitions(refs, type, duration);
    },
    updateSelectedTransitionType(type) {
      const body = currentBody();
      if (!body) return false;
      const selected = get().selectedTransitionId;
      if (selected) return mutateProject((draft) => updateTransitionById(draft, selected, { type })) !== null;
      const refs = selectedNodeRefs(body);
      if (!refs.length) return false;
      return (
        mutateProject((draft) => {
          let next: Body = draft;
          for (const ref of refs) {
            for (const edge of ["in", "out"] as const) {
              const current = transitionAt(next, ref, edge);
              next = setTransition(next, ref, edge, type, current?.duration_sec ?? TRANSITION_MODEL.duration_default) ?? next;
            }
          }
          return next;
        }) !== null
      );
    },
    updateSelectedTransitionDuration(edge, seconds) {
      const body = currentBody();
      if (!body) return false;
      const selected = get().selectedTransitionId;
      if (selected) return mutateProject((draft) => updateTransitionById(draft, selected, { duration_sec: seconds }), { recordHistory: false }) !== null;
      const ref = primaryEndpoint(body);
      if (!ref) return false;
      const own = transitionAt(body, ref, edge);
      const other = transitionAt(body, ref, edge === "in" ? "out" : "in");
      const type = own?.type ?? other?.type ?? "fade";
      return mutateProject((draft) => setTransition(draft, ref, edge, type, seconds), { recordHistory: false }) !== null;
    },
    canApplySelectedTransitionToScope(scope = "track", type = "fade", duration = TRANSITION_MODEL.duration_default) {
      const body = currentBody();
      return !!body && transitionTargets(body, scope).some((ref) => differsFromWanted(body, ref, type, duration));
    },
    applySelectedTransitionToScope(scope = "track", type = "fade", duration = TRANSITION_MODEL.duration_default) {
      const body = currentBody();
      if (!body) return false;
      const refs = transitionTargets(body, scope).filter((ref) => differsFromWanted(body, ref, type, duration));
      if (!refs.length) return false;
      return setOutgoingTransitions(refs, type, duration);
    },

    upsertClipKeyframe: (clipId, trackId, playheadSec) => commitEdit(ctx, (b) => upsertKeyframe(b, { kind: "clip", itemId: clipId, trackId, playheadSec })),
    removeClipKeyframe: (clipId, trackId, playheadSec) => commitEdit(ctx, (b) => removeKeyframe(b, { kind: "clip", itemId: clipId, trackId, playheadSec })),
    moveClipKeyframe: (clipId, trackId, from, to, { recordHistory = true } = {}) =>
      commitEdit(ctx, (b) => moveKeyframe(b, { kind: "clip", itemId: clipId, trackId, fromPlayheadSec: from, toPlayheadSec: to }), recordHistory),
    updateClipTransformAtTime: (clipId, trackId, playheadSec, patch) =>
      commitEdit(ctx, (b) => updateTransformAtTime(b, { kind: "clip", itemId: clipId, trackId, playheadSec, patch }), false),
    applyClipMotionPreset: (clipId, trackId, preset) => commitEdit(ctx, (b) => applyMotionPreset(b, { kind: "clip", itemId: clipId, trackId, preset })),
    upsertOverlayKeyframe: (id, playheadSec) => commitEdit(ctx, (b) => upsertKeyframe(b, { kind: "overlay", itemId: id, playheadSec })),
    removeOverlayKeyframe: (id, playheadSec) => commitEdit(ctx, (b) => removeKeyframe(b, { kind: "overlay", itemId: id, playheadSec })),
    moveOverlayKeyframe: (id, from, to, { recordHistory = true } = {}) =>
      commitEdit(ctx, (b) => moveKeyframe(b, { kind: "overlay", itemId: id, fromPlayheadSec: from, toPlayheadSec: to }), recordHistory),
    updateOverlayTransformAtTime: (id, playheadSec, patch) => commitEdit(ctx, (b) => updateTransformAtTime(b, { kind: "overlay", itemId: id, playheadSec, patch }), false),
    applyOverlayMotionPreset: (id, preset) => commitEdit(ctx, (b) => applyMotionPreset(b, { kind: "overlay", itemId: id, preset })),
    upsertClipAudioKeyframe: (clipId, trackId, playheadSec) => commitEdit(ctx, (b) => upsertAudioKeyframe(b, { clipId, trackId, playheadSec })),
    removeClipAudioKeyframe: (clipId, trackId, playheadSec) => commitEdit(ctx, (b) => removeAudioKeyframe(b, { clipId, trackId, playheadSec })),
    moveClipAudioKeyframe: (clipId, trackId, from, to, { recordHistory = true } = {}) =>
      commitEdit(ctx, (b) => moveAudioKeyframe(b, { clipId, trackId, fromPlayheadSec: from, toPlayheadSec: to }), recordHistory),
    updateClipVolumeAtTime: (clipId, trackId, playheadSec, volume) => commitEdit(ctx, (b) => setVolumeAtTime(b, { clipId, trackId, playheadSec, volume }), false),
    updateOverlayTransform(id, patch) {
      const body = currentBody();
      if (!body || !findOverlay(body, id)) return false;
      return (
        mutateProject(
          (draft) => {
            const o = findOverlay(draft, id)!;
            const base = isRecord(o.transform) ? o.transform : { x: 0.5, y: 0.5, scale: 1, rotation: 0 };
            o.transform = { ...base, ...patch };
            return draft;
          },
          { recordHistory: false },
        ) !== null
      );
    },
    updateOverlay(id, patch) {
      const body = currentBody();
      if (!body || !findOverlay(body, id)) return false;
      return mutateProject((draft) => void Object.assign(findOverlay(draft, id)!, patch), { recordHistory: false }) !== null;
    },
    updateOverlayText(id, patch) {
      const body = currentBody();
      const o = body ? findOverlay(body, id) : null;
      if (!o || o.type !== "text") return false;
      return (
        mutateProject(
          (draft) => {
            const d = findOverlay(draft, id)!;
            d.text = { ...(isRecord(d.text) ? d.text : {}), ...patch };
            const meta = { ...metaOf(d) };
            if (patch.content !== undefined) {
              meta.name = String(patch.content ?? "");
              meta.kind = "text";
            }
            if (patch.preset_id !== undefined) meta.textStyleId = patch.preset_id;
            d.meta = meta;
            return draft;
          },
          { recordHistory: false },
        ) !== null
      );
    },
  };
  function colorScopeChanges(scope: ScopeKind, color: Partial<ColorAdjust>) {
    const body = currentBody();
    if (!body) return [];
    const targets = scopeTargets(body, scope, "color");
    if (!targets) return [];
    const wanted = JSON.stringify(normalizeColorValue(color));
    const out: { kind: "clip" | "overlay"; id: string; trackId?: string }[] = [];
    for (const { clip, track } of targets.clips) if (JSON.stringify(normalizeColorValue(clip.color)) !== wanted) out.push({ kind: "clip", id: clip.id, trackId: track.id });
    for (const o of targets.overlays) if (JSON.stringify(normalizeColorValue(o.color)) !== wanted) out.push({ kind: "overlay", id: o.id });
    return out;
  }
}
