// One segmented preview source for a media element (see SegmentedPreviewController).
import { useEffect, useRef, useState } from "react";
import { sniplineApi } from "../api/snipline-api";
import { type PreviewInputs, type PreviewState, SegmentedPreviewController } from "../lib/segmented-preview";
import { metaOf } from "../lib/body-utils";
import type { AssetRecord } from "../lib/media-records";
import type { TimelineClip } from "../lib/project-body";

// A file clip with an asset id whose asset (else the clip's own meta) asks for segmented previews.
export function usesSegmentedPreview(asset: AssetRecord | null | undefined, clip: TimelineClip | null | undefined): boolean {
  if (!clip || clip.source_type !== "file") return false;
  const assetId = metaOf(clip).asset_id;
  if (assetId === null || assetId === undefined || assetId === "") return false;
  const source = asset ?? metaOf(clip);
  return source.preview_proxy_required === true && source.preview_proxy_mode === "segmented";
}

export type SegmentedPreviewArgs = PreviewInputs;

export function useSegmentedPreview(args: SegmentedPreviewArgs): PreviewState & { retry(): void } {
  const [state, setState] = useState<PreviewState>(() => ({
    streamUrl: args.enabled ? null : args.directStreamUrl,
    mediaTimeOffset: 0,
    segmented: args.enabled,
    pending: args.enabled,
    status: args.enabled ? "idle" : "direct",
    error: "",
    preloadStreamUrl: null,
  }));
  const controller = useRef<SegmentedPreviewController | null>(null);
  if (!controller.current) controller.current = new SegmentedPreviewController((a) => sniplineApi.requestAssetPreview(a), setState);
  useEffect(() => () => controller.current?.dispose(), []);
  const { assetId, directStreamUrl, enabled, isPlaying, segmentStepSec, sourceDurationSec, sourceTime } = args;
  useEffect(() => {
    controller.current!.update({ assetId, directStreamUrl, enabled, isPlaying, segmentStepSec, sourceDurationSec, sourceTime });
  }, [assetId, directStreamUrl, enabled, isPlaying, segmentStepSec, sourceDurationSec, sourceTime]);
  return { ...state, retry: () => controller.current?.retry() };
}
