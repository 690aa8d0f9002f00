// What the inspector edits: the selected clip or overlay, its track, the audio target and the
// descriptor of the selected media.
import { sniplineAssetStreamUrl } from "../../../lib/api-urls";
import { type Body, findClip, findOverlay, metaOf, tracksOf } from "../lib/body-utils";
import { topFrameAt } from "../lib/composition";
import { normalizeRecording, type RecordingRecord } from "../lib/media-records";
import type { Overlay, TimelineClip, Track } from "../lib/project-body";
import { useEditorProjectStore } from "../stores/use-editor-project-store";
import { useEditorStore } from "../stores/use-editor-store";

export interface MediaDescriptor {
  id: unknown;
  mediaKind: "asset" | "recorded" | "text";
  title: string;
  kind: string;
  duration: number;
  width?: unknown;
  height?: unknown;
  fps?: unknown;
  codec?: unknown;
  streamUrl?: string | null;
  path?: string;
  player?: string;
  round?: unknown;
  ai?: unknown;
  overlay?: boolean;
}

export interface InspectorSelection {
  body: Body | null;
  playhead: number;
  clip: TimelineClip | null;
  track: Track | null;
  overlay: Overlay | null;
  audioTarget: { clip: TimelineClip; track: Track } | null;
  media: MediaDescriptor | null;
}

export function mediaDescriptor(_body: Body, clip: TimelineClip | null, overlay: Overlay | null, mediaCache: Record<string, RecordingRecord>): MediaDescriptor | null {
  if (overlay) {
    const meta = metaOf(overlay);
    if (overlay.type === "text") return { id: overlay.id, mediaKind: "text", title: String(overlay.text?.content || "") || "文字", kind: "text", duration: Number(overlay.duration) || 3, overlay: true };
    return {
      id: meta.asset_id,
      mediaKind: "asset",
      title: String(meta.name || "叠加素材"),
      kind: String(meta.kind || "image"),
      streamUrl: meta.asset_id !== undefined && meta.asset_id !== null ? sniplineAssetStreamUrl(meta.asset_id, meta.preview_proxy_version ?? undefined) : null,
      duration: Number(meta.duration_sec) || Number(overlay.duration) || 3,
      width: meta.source_width,
      height: meta.source_height,
      fps: meta.source_fps,
      codec: meta.codec_name,
      overlay: true,
    };
  }
  if (!clip) return null;
  const meta = metaOf(clip);
  if (clip.source_type === "file") {
    return {
      id: meta.asset_id ?? clip.id,
      mediaKind: "asset",
      title: String(meta.name || "Uploaded video"),
      kind: String(meta.kind || "video"),
      path: String(clip.file_path ?? ""),
      duration: Number(meta.duration_sec) || 0,
      width: meta.source_width,
      height: meta.source_height,
      fps: meta.source_fps,
      codec: meta.codec_name,
    };
  }
  // A listed recording as the media bin read it, else the recording as the clip remembers it.
  const rec = mediaCache[String(clip.source_id)] ?? normalizeRecording({ ...meta, id: clip.source_id, duration_sec: Number(meta.duration_sec) > 0 ? meta.duration_sec : clip.trim_out });
  return {
    id: clip.source_id,
    mediaKind: "recorded",
    title: rec?.title ?? `#${clip.source_id}`,
    kind: "video",
    duration: rec?.duration ?? 0,
    fps: rec?.fps,
    player: rec?.player,
    round: rec?.round,
    ai: rec?.ai,
  };
}

export function audioTargetOf(body: Body, clip: TimelineClip | null, track: Track | null): { clip: TimelineClip; track: Track } | null {
  if (!clip || !track) return null;
  if (track.type === "video") {
    const linkedId = metaOf(clip).linked_audio_clip_id;
    const linked = linkedId ? findClip(body, linkedId) : null;
    if (linked && linked.track.type === "audio") return linked;
  }
  return { clip, track };
}

export function useInspectorSelection(): InspectorSelection {
  const body = useEditorProjectStore((s) => s.body);
  const mediaCache = useEditorProjectStore((s) => s.mediaCache);
  const playhead = useEditorStore((s) => s.playheadSec);
  const selectedId = useEditorStore((s) => s.selectedClipId);
  if (!body) return { body: null, playhead, clip: null, track: null, overlay: null, audioTarget: null, media: null };
  const overlay = selectedId ? findOverlay(body, selectedId) : null;
  let found = !overlay && selectedId ? findClip(body, selectedId) : null;
  const explicit = !!found;
  if (!overlay && !found) {
    const top = topFrameAt(body, playhead);
    if (top?.trackId) found = { clip: top.clip, track: tracksOf(body).find((t) => t.id === top.trackId)! };
  }
  const clip = found?.clip ?? null;
  const track = found?.track ?? null;
  return {
    body,
    playhead,
    clip: explicit ? clip : null,
    track: explicit ? track : null,
    overlay,
    audioTarget: explicit ? audioTargetOf(body, clip, track) : null,
    media: mediaDescriptor(body, clip, overlay, mediaCache),
  };
}

