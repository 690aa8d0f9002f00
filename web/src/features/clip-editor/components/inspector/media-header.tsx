// The selected media's information: a preview, a duration badge and two lines of details.
import { useEffect, useRef, useState } from "react";
import { sniplineApi } from "../../api/snipline-api";
import type { MediaDescriptor } from "../../hooks/use-inspector-selection";
import type { AssetMetadata } from "../../../../lib/api/snipline";
import { codecName, durationBadge, mediaInfoLine } from "../../lib/inspector-math";

// Metadata answers of the backend, kept for the page's lifetime.
const mediaInfoCache = new Map<string, AssetMetadata>();
const pending = new Set<string>();

export function MediaHeader({ media, streamUrl, sourceTime, isPlaying }: { media: MediaDescriptor; streamUrl: string | null; sourceTime: number; isPlaying: boolean }) {
  const key = `${media.mediaKind}:${media.id}`;
  const [info, setInfo] = useState<AssetMetadata | null>(() => mediaInfoCache.get(key) ?? null);
  useEffect(() => {
    setInfo(mediaInfoCache.get(key) ?? null);
    const id = Number(media.id);
    if (media.mediaKind !== "asset" || !(id > 0) || mediaInfoCache.has(key) || pending.has(key)) return;
    pending.add(key);
    sniplineApi
      .getAssetMetadata(id)
      .then((answer) => {
        mediaInfoCache.set(key, answer);
        setInfo(answer);
      })
      .catch(() => undefined)
      .finally(() => pending.delete(key));
  }, [key, media.mediaKind, media.id]);
  const merged = { duration: media.duration, width: media.width, height: media.height, fps: media.fps, codec: media.codec, ...(info ?? {}) };
  const duration = Number(info?.duration_sec ?? merged.duration) || 0;
  const width = info?.width ?? merged.width;
  const height = info?.height ?? merged.height;
  const fps = info?.fps ?? merged.fps;
  const codec = info?.codec_name ?? merged.codec;
  const ext = (String(media.title).includes(".") ? String(media.title).split(".").pop() : "")!.toUpperCase();
  const video = useRef<HTMLVideoElement | null>(null);
  useEffect(() => {
    const el = video.current;
    if (!el || isPlaying) return;
    const sync = () => {
      el.pause();
      if (Math.abs(el.currentTime - sourceTime) > 0.025) el.currentTime = Math.max(0, sourceTime);
    };
    if (el.readyState >= 1) sync();
    else el.addEventListener("loadedmetadata", sync, { once: true });
  }, [streamUrl, sourceTime, isPlaying]);
  const badge = durationBadge(duration);
  const line1 = media.mediaKind === "recorded" ? (media.overlay ? "叠加层 · 文字/图片轨" : `${media.player || "—"} · 回合 ${media.round ?? "—"}`) : mediaInfoLine({ width, height, fps, kind: media.kind });
  const line2 = media.mediaKind === "recorded" ? badge : [badge, codecName(codec), ext].filter(Boolean).join(" · ") || "—";
  return (
    <div className="snipline-media-header">
      <div className="snipline-media-thumb">
        {media.kind === "image" && streamUrl ? <img src={streamUrl} alt="" /> : streamUrl ? <video ref={video} src={streamUrl} muted preload="metadata" /> : null}
        {badge && <span className="snipline-duration-badge">{badge}</span>}
      </div>
      <div className="snipline-media-lines">
        <strong className="snipline-media-title">{media.title}</strong>
        <span>{line1}</span>
        <span className="snipline-muted">{line2}</span>
      </div>
    </div>
  );
}
