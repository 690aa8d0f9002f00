// What the preview monitor is given: the main layer's stream and look, the underlays, the
// overlays, the audio items and the callbacks it reports through (use-preview-wiring fills it).
import type { ComposedOverlay } from "../../lib/composition";
import type { Crop } from "../../lib/project-body";
import type { Transform } from "../../lib/project-contract";
import type { MonitorAudio } from "../../lib/preview-wiring";

// A video clip shown below the main layer (or warmed up before it takes over).
export interface UnderlayLayer {
  id: string;
  streamUrl: string | null;
  sourceTime: number;
  mediaTimeOffset?: number;
  segmentedPreview?: boolean;
  playbackRate?: number;
  reversePlayback?: boolean;
  freezePlayback?: boolean;
  prewarm?: boolean;
  opacity?: number;
  transform?: Partial<Transform> | null;
  crop?: Crop | null;
  contentFit?: string;
  sourceWidth?: number | null;
  sourceHeight?: number | null;
  flipHorizontal?: boolean;
  flipVertical?: boolean;
  filter?: string;
  transitionLayer?: boolean;
}

export type MonitorAudioItem = MonitorAudio;

// An overlay at the playhead with its media address, media time and its transform there.
export interface PreviewOverlay extends ComposedOverlay {
  src?: string | null;
  sourceTime?: number;
  mediaTimeOffset?: number;
  segmented?: boolean;
  filter?: string;
  contentFit?: string;
  sourceWidth?: number | null;
  sourceHeight?: number | null;
}

export interface PreviewMonitorProps {
  playheadSec?: number;
  totalSec?: number;
  isPlaying: boolean;
  userSeekToken?: number;
  onTogglePlay: () => void;
  onPlayheadChange?: (timeSec: number, info: { clipId: string | null; timelineSec: number }) => void;
  onTimelineSeek?: (t: number) => void;
  // The length of the source a layer plays, reported only by an element that plays the whole
  // source: a preview segment's length says nothing about its source.
  onDurationChange?: (sec: number) => void;
  onUnderlayDurationChange?: (id: string, sec: number) => void;
  streamUrl?: string | null;
  mediaTimeOffset?: number;
  segmentedPreview?: boolean;
  previewPending?: boolean;
  previewProxyError?: string;
  onPreviewRetry?: () => void;
  preloadStreamUrl?: string | null;
  previewClipId?: string | null;
  previewLabel?: string;
  sequenceMode?: boolean;
  timelinePlayhead?: number;
  timelineTotal?: number;
  previewOverlays?: PreviewOverlay[];
  playbackRate?: number;
  reversePlayback?: boolean;
  freezePlayback?: boolean;
  transitionMainOpacity?: number;
  transitionMainTransform?: string;
  transitionMainTransformOrigin?: string;
  transitionMainClipPath?: string;
  transitionCompanionTransform?: string;
  transitionCompanionTransformOrigin?: string;
  transitionFlashOpacity?: number;
  transitionBlackOpacity?: number;
  clipLocalTime?: number;
  mainFlipHorizontal?: boolean;
  mainFlipVertical?: boolean;
  mainCrop?: Crop | null;
  mainSourceWidth?: number | null;
  mainSourceHeight?: number | null;
  mainFilter?: string;
  mainLayerTransform?: Partial<Transform> | null;
  mainLayerSelected?: boolean;
  onMainLayerTransform?: (patch: Partial<Transform>) => void;
  onMainLayerSelect?: () => void;
  mainIsVideoLayer?: boolean;
  mainMuted?: boolean;
  mainVolume?: number;
  audioPreviewItems?: MonitorAudioItem[];
  underlayLayers?: UnderlayLayer[];
  assetPreviewVersions?: Record<string, string>;
  fontAssetSources?: Record<string, { family: string; url: string }>;
  canvasFit?: string;
  canvasBackgroundColor?: string;
  canvasBlurAmount?: number;
  canvasWidth?: number;
  canvasHeight?: number;
  onDropMedia?: (media: unknown, at: { x: number; y: number }) => void;
  selectedOverlayId?: string | null;
  onOverlaySelect?: (id: string) => void;
  onOverlayDeselect?: () => void;
  onOverlayDragStart?: (id: string) => void;
  onOverlayTransform?: (id: string, patch: Partial<Transform>) => void;
}
