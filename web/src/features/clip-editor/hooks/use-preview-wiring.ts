// Feeds the preview monitor from the project and the playhead and keeps the playhead moving:
// the monitor's media time while a main stream plays, an animation-frame clock otherwise.
import { useCallback, useEffect, useMemo, useRef } from "react";
import { sniplineAssetStreamUrl } from "../../../lib/api-urls";
import type { PreviewMonitorProps, UnderlayLayer } from "../components/preview/preview-monitor";
import { metaOf, overlaysOf, tracksOf } from "../lib/body-utils";
import type { AssetRecord } from "../lib/media-records";
import type { OutputSettings, TimelineClip, VisualItem } from "../lib/project-body";
import { numberOr } from "../../../lib/numbers";
import { type ClipFrame, canvasFit, colorFilter, composeAt, handoffCandidate, overlaySourceTime, pairedTransitionEffect, resolvedFit, transitionEffect } from "../lib/composition";
import { OVERLAY_TRANSFORM_DEFAULTS } from "../lib/project-contract";
import { clipTransformAt, overlayTransformAt } from "../lib/keyframes";
import { clipSpeedAt, directStreamUrl, handBack, monitorAudioItems, needsFrameClock, shouldWarmUp, stepClock } from "../lib/preview-wiring";
import { timelineLength } from "../lib/timeline-layout";
import { editorProjectStore, useEditorProjectStore } from "../stores/use-editor-project-store";
import { editorStore, useEditorStore } from "../stores/use-editor-store";
import type { AssetController } from "./use-asset-controller";
import { usesSegmentedPreview, useSegmentedPreview } from "./use-segmented-preview";

const stepOf = (asset: AssetRecord | null, clip: TimelineClip | null) => numberOr(asset?.preview_segment_step_sec, 0) || numberOr(metaOf(clip).preview_segment_step_sec, 0) || 4;
const durationOf = (asset: AssetRecord | null, clip: TimelineClip | null) => numberOr(asset?.duration_sec, 0) || numberOr(metaOf(clip).duration_sec, 0) || 0;

function colorOf(item: VisualItem) {
  const c = item.color ?? {};
  return colorFilter({ brightness: numberOr(c.brightness, 0), contrast: numberOr(c.contrast, 0), saturation: numberOr(c.saturation, 0), preset: c.filter_preset ?? null });
}

export function usePreviewWiring({ assets }: { assets: AssetController }) {
  const body = useEditorProjectStore((s) => s.body);
  const playhead = useEditorStore((s) => s.playheadSec);
  const isPlaying = useEditorStore((s) => s.isPlaying);
  const lastUserSeekAt = useEditorStore((s) => s.lastUserSeekAt);
  const selectedClipId = useEditorStore((s) => s.selectedClipId);
  const selectedTrackId = useEditorStore((s) => s.selectedTrackId);
  const masterVolume = numberOr(body?.audio?.master_volume, 1);
  const length = timelineLength(body);
  const comp = useMemo(() => (body ? composeAt(body, playhead, { masterVolume }) : null), [body, playhead, masterVolume]);
  const assetById = assets.assetById;

  const main = comp?.top ?? null;
  const mainTrack = main && body ? tracksOf(body).find((t) => t.id === main.trackId) : null;
  const mainAsset = main ? assetById(metaOf(main.clip).asset_id) : null;
  const next = useMemo(() => (body && main ? handoffCandidate(body, main) : null), [body, main?.clip.id, main?.clipEnd]);
  const companion = comp?.transitionCompanion ?? null;
  const warm = shouldWarmUp({ isPlaying, main, next, playhead }) || (!!companion && !!next && String(companion.clip.id) === String(next.clip.id));
  const nextAsset = next ? assetById(metaOf(next.clip).asset_id) : null;
  const underlay = comp?.underlay ?? null;
  const underlayAsset = underlay ? assetById(metaOf(underlay.clip).asset_id) : null;

  const mainDirect = directStreamUrl(main?.clip, assetById);
  const mainSource = useSegmentedPreview({
    assetId: metaOf(main?.clip).asset_id ?? null,
    directStreamUrl: mainDirect,
    enabled: usesSegmentedPreview(mainAsset, main?.clip),
    isPlaying,
    segmentStepSec: stepOf(mainAsset, main?.clip ?? null),
    sourceDurationSec: durationOf(mainAsset, main?.clip ?? null),
    sourceTime: main ? main.sourceTime : playhead,
  });
  const nextDirect = directStreamUrl(next?.clip, assetById);
  const nextProxied = warm && usesSegmentedPreview(nextAsset, next?.clip);
  const nextSource = useSegmentedPreview({
    assetId: metaOf(next?.clip).asset_id ?? null,
    directStreamUrl: nextDirect,
    enabled: nextProxied,
    isPlaying,
    segmentStepSec: stepOf(nextAsset, next?.clip ?? null),
    sourceDurationSec: durationOf(nextAsset, next?.clip ?? null),
    sourceTime: next ? next.sourceTime : 0,
  });
  const underlayDirect = directStreamUrl(underlay?.clip, assetById);
  const underlayProxied = usesSegmentedPreview(underlayAsset, underlay?.clip);
  const underlaySource = useSegmentedPreview({
    assetId: metaOf(underlay?.clip).asset_id ?? null,
    directStreamUrl: underlayDirect,
    enabled: underlayProxied,
    isPlaying,
    segmentStepSec: stepOf(underlayAsset, underlay?.clip ?? null),
    sourceDurationSec: durationOf(underlayAsset, underlay?.clip ?? null),
    sourceTime: underlay ? underlay.sourceTime : 0,
  });
  const mainStream = usesSegmentedPreview(mainAsset, main?.clip) ? mainSource.streamUrl : mainDirect;
  const nextStream = warm ? (nextProxied ? nextSource.streamUrl : nextDirect) : null;

  // The furthest point the playhead reached; reset by user seeks and play-state changes.
  const furthest = useRef(0);
  useEffect(() => {
    furthest.current = editorStore.getState().playheadSec;
  }, [lastUserSeekAt, isPlaying]);

  const togglePlay = useCallback((explicit?: boolean) => {
    const s = editorStore.getState();
    if (typeof explicit === "boolean") return s.setPlaying(explicit);
    const len = timelineLength(editorProjectStore.getState().body);
    if (!s.isPlaying && s.playheadSec >= len - 0.015) {
      furthest.current = 0;
      s.seekPlayhead(0);
      s.setPlaying(true);
      return;
    }
    s.togglePlay();
  }, []);

  // The animation-frame clock where no media clock exists.
  const clockNeeded = isPlaying && !!body && needsFrameClock(main, mainStream ?? null);
  useEffect(() => {
    if (!clockNeeded) return;
    let raf = 0;
    let last = performance.now();
    const tick = (now: number) => {
      const s = editorStore.getState();
      const len = timelineLength(editorProjectStore.getState().body);
      const step = stepClock(s.playheadSec, (now - last) / 1000, len);
      last = now;
      s.setPlayhead(step.playhead);
      if (step.stop) s.setPlaying(false);
      else raf = requestAnimationFrame(tick);
    };
    raf = requestAnimationFrame(tick);
    return () => cancelAnimationFrame(raf);
  }, [clockNeeded]);

  const latest = useRef({ main, next, length });
  latest.current = { main, next, length };
  const onPlayheadChange = useCallback((sourceTime: number, info: { clipId: string | null; timelineSec: number }) => {
    const s = editorStore.getState();
    const b = editorProjectStore.getState().body;
    if (!b) return;
    const r = handBack({
      body: b,
      playhead: s.playheadSec,
      furthest: furthest.current,
      isPlaying: s.isPlaying,
      length: latest.current.length,
      msSinceUserSeek: Date.now() - s.lastUserSeekAt,
      main: latest.current.main,
      next: latest.current.next,
      sourceTime,
      clipId: info?.clipId ?? null,
      timelineSec: info?.timelineSec ?? NaN,
    });
    if (r.action === "ignore") return;
    furthest.current = r.furthest;
    s.setPlayhead(r.playhead);
    if (r.stop) s.setPlaying(false);
  }, []);

  const seekWithoutMark = useCallback((time: number) => {
    const s = editorStore.getState();
    s.setPlaying(false);
    s.setPlayhead(Math.max(0, time));
  }, []);

  const output: Partial<OutputSettings> = body?.output ?? {};
  const canvasW = numberOr(output.width, 1920);
  const canvasH = numberOr(output.height, 1080);
  const projectFit = canvasFit(output.canvas_fit);

  // Transition visuals.
  let visuals = pairedTransitionEffect("none", 1);
  if (companion && comp?.transitionKernel === "canvas") visuals = pairedTransitionEffect(companion.transitionType, companion.progress, { mainRole: comp.nodeTransition?.role ?? "to" });
  else if (comp?.nodeTransition) visuals = transitionEffect(comp.nodeTransition.type, comp.nodeTransition.role, comp.nodeTransition.progress, { mode: comp.nodeTransition.mode, stack: comp.nodeTransition.stack });

  const layerOf = (frame: ClipFrame, stream: string | null, extra: Partial<UnderlayLayer> = {}): UnderlayLayer => {
    const meta = metaOf(frame.clip);
    return {
      id: String(frame.clip.id),
      streamUrl: stream,
      sourceTime: frame.sourceTime,
      mediaTimeOffset: 0,
      segmentedPreview: false,
      playbackRate: clipSpeedAt(frame),
      reversePlayback: frame.clip.reverse === true,
      opacity: 1,
      contentFit: resolvedFit(frame.clip, projectFit),
      crop: frame.clip.crop ?? null,
      sourceWidth: numberOr(meta.source_width ?? meta.width, 0) || canvasW,
      sourceHeight: numberOr(meta.source_height ?? meta.height, 0) || canvasH,
      flipHorizontal: frame.clip.flip_horizontal === true,
      flipVertical: frame.clip.flip_vertical === true,
      filter: colorOf(frame.clip),
      transform: clipTransformAt(frame.clip, frame.clipStart + frame.localTime),
      ...extra,
    };
  };

  const layers: UnderlayLayer[] = [];
  (comp?.underlays ?? []).forEach((u, i) => {
    const first = underlay && String(u.clip.id) === String(underlay.clip.id) && i === (comp?.underlays.length ?? 0) - 1;
    if (first && underlayProxied) layers.push(layerOf(u, underlaySource.streamUrl, { mediaTimeOffset: underlaySource.mediaTimeOffset, segmentedPreview: underlaySource.segmented }));
    else layers.push(layerOf(u, directStreamUrl(u.clip, assetById)));
  });
  if (companion) {
    const isNext = warm && next && String(next.clip.id) === String(companion.clip.id);
    const stream = isNext ? nextStream : directStreamUrl(companion.clip, assetById);
    const extra: Partial<UnderlayLayer> = {
      freezePlayback: companion.freezePlayback === true,
      transitionLayer: true,
      opacity: visuals.companionOpacity ?? 1,
      ...(isNext && nextProxied ? { mediaTimeOffset: nextSource.mediaTimeOffset, segmentedPreview: nextSource.segmented } : {}),
    };
    const existing = layers.findIndex((l) => l.id === String(companion.clip.id));
    if (existing >= 0) layers[existing] = { ...layers[existing], ...layerOf(companion, stream, extra) };
    else layers.push(layerOf(companion, stream, extra));
  }
  if (warm && next && !companion && nextStream && next.clip.reverse !== true && !layers.some((l) => l.id === String(next.clip.id))) {
    layers.push(layerOf({ ...next, localTime: 0 }, nextStream, { prewarm: true, opacity: 0, playbackRate: clipSpeedAt({ ...next, localTime: 0 }) }));
  }
  const underlayLayers = layers.filter((l) => !!l.streamUrl);

  let preloadStreamUrl: string | null = null;
  if (mainSource.preloadStreamUrl) preloadStreamUrl = mainSource.preloadStreamUrl;
  else if (warm && nextStream) preloadStreamUrl = nextStream;
  if (preloadStreamUrl === mainStream) preloadStreamUrl = null;

  const selectedOverlayId = selectedClipId && body && overlaysOf(body).some((o) => String(o.id) === selectedClipId) ? selectedClipId : null;
  const previewOverlays = (comp?.overlays ?? []).map((o) => {
    const meta = metaOf(o);
    const asset = meta.asset_id !== undefined && meta.asset_id !== null ? assetById(meta.asset_id) : null;
    const src = o.type !== "text" && meta.asset_id !== undefined && meta.asset_id !== null ? sniplineAssetStreamUrl(meta.asset_id, (asset?.preview_proxy_version as string | undefined) ?? meta.preview_proxy_version ?? undefined) : null;
    return {
      ...o,
      src,
      sourceTime: overlaySourceTime(o, playhead),
      transform: overlayTransformAt(o, playhead),
      filter: colorOf(o),
      contentFit: o.type === "text" ? "fill" : resolvedFit(o, projectFit, OVERLAY_TRANSFORM_DEFAULTS),
      sourceWidth: numberOr(meta.source_width ?? meta.width ?? asset?.width, 0) || null,
      sourceHeight: numberOr(meta.source_height ?? meta.height ?? asset?.height, 0) || null,
    };
  });

  const monitorProps: PreviewMonitorProps = {
    playheadSec: main ? main.sourceTime : playhead,
    totalSec: main ? main.clipEnd - main.clipStart : length,
    timelinePlayhead: playhead,
    timelineTotal: length,
    isPlaying,
    userSeekToken: lastUserSeekAt,
    onTogglePlay: () => togglePlay(),
    onPlayheadChange,
    onTimelineSeek: (t) => editorStore.getState().seekPlayhead(t),
    onDurationChange: (sec) => main && editorStore.getState().backfillClipSourceDuration(String(main.clip.id), sec),
    onUnderlayDurationChange: (id, sec) => editorStore.getState().backfillClipSourceDuration(id, sec),
    playbackRate: main ? clipSpeedAt(main) : 1,
    reversePlayback: main?.clip.reverse === true,
    freezePlayback: !!main && (main.frozen || main.freezePlayback === true),
    clipLocalTime: main?.localTime ?? 0,
    transitionMainOpacity: visuals.mainOpacity,
    transitionMainTransform: visuals.mainTransform,
    transitionMainTransformOrigin: visuals.mainTransformOrigin,
    transitionMainClipPath: visuals.mainClipPath,
    transitionCompanionTransform: visuals.companionTransform,
    transitionCompanionTransformOrigin: visuals.companionTransformOrigin,
    transitionFlashOpacity: visuals.flashOpacity,
    transitionBlackOpacity: visuals.blackOpacity,
    mainFlipHorizontal: main?.clip.flip_horizontal === true,
    mainFlipVertical: main?.clip.flip_vertical === true,
    mainCrop: main?.clip.crop ?? null,
    mainSourceWidth: numberOr(metaOf(main?.clip).source_width ?? metaOf(main?.clip).width, 0),
    mainSourceHeight: numberOr(metaOf(main?.clip).source_height ?? metaOf(main?.clip).height, 0),
    // A flash or dip acting on the main layer alone pulses its brightness after its colour.
    mainFilter: main ? [colorOf(main.clip), visuals.materialFilter].filter(Boolean).join(" ") : "",
    mainLayerTransform: main && mainTrack?.type === "video" ? clipTransformAt(main.clip, main.clipStart + main.localTime) : null,
    mainIsVideoLayer: mainTrack?.type === "video",
    mainLayerSelected: !!main && !!body && tracksOf(body).find((t) => t.id === selectedTrackId)?.type === "video" && String(main.clip.id) === selectedClipId,
    onMainLayerTransform: (patch) => {
      const m = latest.current.main;
      if (m?.trackId) editorStore.getState().updateClipTransformAtTime(String(m.clip.id), m.trackId, editorStore.getState().playheadSec, patch);
    },
    onMainLayerSelect: () => {
      const m = latest.current.main;
      if (m?.trackId) editorStore.getState().selectClip(String(m.clip.id), m.trackId);
    },
    mainMuted: true,
    mainVolume: 0,
    audioPreviewItems: body && comp ? monitorAudioItems(body, comp.audio, comp.audioPreload, assetById) : [],
    underlayLayers,
    assetPreviewVersions: assets.previewVersions,
    fontAssetSources: assets.fontSources,
    canvasFit: main ? resolvedFit(main.clip, projectFit) : projectFit,
    canvasBackgroundColor: String(output.background_color ?? "#000000"),
    canvasBlurAmount: numberOr(output.blur_amount, 24),
    canvasWidth: canvasW,
    canvasHeight: canvasH,
    streamUrl: mainStream ?? null,
    mediaTimeOffset: mainSource.mediaTimeOffset,
    segmentedPreview: mainSource.segmented,
    previewPending: mainSource.pending,
    previewProxyError: mainSource.error,
    onPreviewRetry: mainSource.retry,
    preloadStreamUrl,
    previewClipId: main ? String(main.clip.id) : null,
    previewLabel: main ? String(metaOf(main.clip).name ?? "") : "",
    previewOverlays,
    selectedOverlayId,
    onOverlaySelect: (id) => editorStore.getState().selectOverlay(id),
    onOverlayDeselect: () => editorStore.getState().clearSelection(),
    onOverlayDragStart: () => editorStore.getState().beginOverlayDrag(),
    onOverlayTransform: (id, patch) => editorStore.getState().updateOverlayTransformAtTime(id, editorStore.getState().playheadSec, patch),
    sequenceMode: true,
  };

  return { monitorProps, togglePlay, seekWithoutMark };
}
