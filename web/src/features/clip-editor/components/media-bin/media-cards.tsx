// Cards of the media bin: a recording (with its preview video) and a project asset.
import { Loader2, Plus, RefreshCw, Replace, Trash2, Type } from "lucide-react";
import { type DragEvent, useRef } from "react";
import { recordedClipStreamUrl, sniplineAssetStreamUrl } from "../../../../lib/api-urls";
import { useT } from "../../../../lib/i18n/use-t";
import { type AssetRecord, assetUsable, KNOWN_ASSET_KINDS, type RecordingRecord } from "../../lib/media-records";
import { MEDIA_DRAG_TYPE, mediaDrag } from "../../lib/media-drag";
import type { MediaItem } from "../../lib/media-clips";

const TRANSPARENT_GIF = "data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";
const CATEGORY_WORDS = ["highlight", "fail", "compilation", "timeline", "meme_death"];
const VIDEO_KINDS = new Set(["video", "webm"]);

let dragImage: HTMLImageElement | null = null;

// Starts a card drag: the in-page record, the JSON payload and a floating copy of the preview.
function beginCardDrag(e: DragEvent<HTMLElement>, item: MediaItem, preview: HTMLElement | null, offset: { x: number; y: number }) {
  mediaDrag.begin(item);
  e.dataTransfer.effectAllowed = "copy";
  e.dataTransfer.setData(MEDIA_DRAG_TYPE, JSON.stringify(item));
  if (!dragImage) {
    dragImage = new Image();
    dragImage.src = TRANSPARENT_GIF;
  }
  e.dataTransfer.setDragImage(dragImage, 0, 0);
  if (!preview) return;
  const ghost = preview.cloneNode(true) as HTMLElement;
  ghost.className = "snipline-media-drag-ghost";
  document.body.appendChild(ghost);
  const place = (x: number, y: number) => {
    ghost.style.left = `${x - offset.x}px`;
    ghost.style.top = `${y - offset.y}px`;
  };
  place(e.clientX, e.clientY);
  const onOver = (ev: globalThis.DragEvent) => place(ev.clientX, ev.clientY);
  const done = () => {
    ghost.remove();
    document.removeEventListener("dragover", onOver);
    document.removeEventListener("dragend", done);
    document.removeEventListener("drop", done);
    mediaDrag.end();
  };
  document.addEventListener("dragover", onOver);
  document.addEventListener("dragend", done);
  document.addEventListener("drop", done);
}

const durationText = (d: unknown) => (Number(d) > 0 ? `${Number(d).toFixed(1)}s` : "--");
const fpsText = (f: unknown) => (Number(f) > 0 ? `${Math.round(Number(f) * 100) / 100} FPS` : "FPS ?");

interface RecordingCardProps {
  record: RecordingRecord;
  selected: boolean;
  canReplace: boolean;
  previewVersion: string;
  onAdd(item: MediaItem): void;
  onReplace(item: MediaItem): void;
  onRelink(asset: AssetRecord): void;
  onDuration(record: RecordingRecord, seconds: number): void;
}

export function RecordingCard({ record, selected, canReplace, previewVersion, onAdd, onReplace, onRelink, onDuration }: RecordingCardProps) {
  const t = useT();
  const preview = useRef<HTMLDivElement | null>(null);
  const missing = record.asset ? !assetUsable(record.asset) : false;
  const url = record.mediaKind === "asset" ? sniplineAssetStreamUrl(record.id, previewVersion) : recordedClipStreamUrl(record.id);
  const category = CATEGORY_WORDS.includes(record.category) ? t(`snipline.media.category.${record.category}`) : record.category;
  const map = record.map.replace(/^de_/, "");
  const line = record.map === "—" && record.player === "—" ? "--" : `${map} · R${record.round ?? "—"} · ${record.player}`;
  return (
    <article
      className={`snipline-media-card${selected ? " is-selected" : ""}`}
      data-testid="snipline-recording-card"
      draggable={!missing}
      onDragStart={(e) => beginCardDrag(e, record, preview.current, { x: 48, y: 32 })}
    >
      <div className="snipline-media-preview" ref={preview}>
        {missing ? (
          <span className="snipline-media-missing">{t("snipline.media.sourceMissing")}</span>
        ) : (
          <video
            src={url}
            muted
            preload="metadata"
            onLoadedMetadata={(e) => {
              const d = e.currentTarget.duration;
              if (Number.isFinite(d)) onDuration(record, d);
            }}
          />
        )}
        <span className="snipline-media-badge">{category}</span>
        <span className="snipline-media-duration">{durationText(record.duration)}</span>
        <span className="snipline-media-fps">{fpsText(record.fps)}</span>
      </div>
      <div className="snipline-media-body">
        <strong className="snipline-media-title">{record.title}</strong>
        <span className="snipline-media-line">{line}</span>
        {record.tags.length > 0 && (
          <span className="snipline-media-tags">
            {record.tags.slice(0, 4).map((tag) => (
              <span key={tag}>{tag}</span>
            ))}
          </span>
        )}
        {record.ai ? <span className="snipline-media-ai">{String(record.ai)}</span> : null}
        <div className="snipline-media-actions">
          {missing ? (
            record.asset && (
              <button type="button" className="btn btn-ghost btn-sm" onClick={() => onRelink(record.asset!)}>
                <RefreshCw size={12} aria-hidden /> {t("snipline.media.relink")}
              </button>
            )
          ) : (
            <>
              <button type="button" className="btn btn-ghost btn-sm" onClick={() => onAdd(record)}>
                <Plus size={12} aria-hidden /> {t("snipline.media.addAtPlayhead")}
              </button>
              {canReplace && (
                <button type="button" className="btn btn-ghost btn-sm" onClick={() => onReplace(record)}>
                  <Replace size={12} aria-hidden /> {t("snipline.media.replaceSelected")}
                </button>
              )}
            </>
          )}
        </div>
      </div>
    </article>
  );
}

interface AssetCardProps {
  asset: AssetRecord;
  selected: boolean;
  inUse: boolean;
  deleting: boolean;
  canReplace: boolean;
  previewVersion: string;
  onAdd(item: MediaItem): void;
  onUseFont(item: MediaItem): void;
  onReplace(item: MediaItem): void;
  onDelete(asset: AssetRecord): void;
  onRelink(asset: AssetRecord): void;
}

export function AssetCard({ asset, selected, inUse, deleting, canReplace, previewVersion, onAdd, onUseFont, onReplace, onDelete, onRelink }: AssetCardProps) {
  const t = useT();
  const preview = useRef<HTMLDivElement | null>(null);
  const usable = assetUsable(asset);
  const font = asset.kind === "font";
  const url = sniplineAssetStreamUrl(asset.id, previewVersion);
  const kindLabel = (KNOWN_ASSET_KINDS as readonly string[]).includes(asset.kind) ? t(`snipline.media.kind.${asset.kind}`) : t("snipline.media.kind.file");
  let content;
  if (!usable) content = <span className="snipline-media-missing">{t("snipline.media.sourceMissing")}</span>;
  else if (VIDEO_KINDS.has(asset.kind)) content = <video src={url} muted preload="metadata" />;
  else if (asset.kind === "audio")
    content = (
      <span className="snipline-media-bars" aria-hidden>
        {Array.from({ length: 28 }, (_, i) => (
          <span key={i} style={{ height: `${22 + Math.abs(Math.sin(0.7 * i)) * 66}%` }} />
        ))}
      </span>
    );
  else if (font)
    content = (
      <span className="snipline-media-font">
        <Type size={22} aria-hidden /> {t("snipline.media.kind.font")}
      </span>
    );
  else content = <img src={url} alt="" />;
  return (
    <article
      className={`snipline-media-card${selected ? " is-selected" : ""}`}
      data-testid="snipline-asset-card"
      draggable={usable && !font}
      onDragStart={(e) => beginCardDrag(e, asset, preview.current, { x: 36, y: 36 })}
    >
      <div className="snipline-media-preview" ref={preview}>
        {content}
        <span className="snipline-media-badge">{kindLabel}</span>
        {Number(asset.duration_sec) > 0 && <span className="snipline-media-duration">{durationText(asset.duration_sec)}</span>}
        {VIDEO_KINDS.has(asset.kind) && <span className="snipline-media-fps">{fpsText(asset.fps)}</span>}
      </div>
      <div className="snipline-media-body">
        <strong className="snipline-media-title" title={String(asset.file_path ?? "")}>
          {asset.name}
        </strong>
        <div className="snipline-media-actions">
          {usable ? (
            <button type="button" className="btn btn-ghost btn-sm" onClick={() => (font ? onUseFont(asset) : onAdd(asset))}>
              <Plus size={12} aria-hidden /> {t(font ? "snipline.media.useFont" : "snipline.media.addToTimeline")}
            </button>
          ) : (
            <button type="button" className="btn btn-ghost btn-sm" onClick={() => onRelink(asset)}>
              <RefreshCw size={12} aria-hidden /> {t("snipline.media.relink")}
            </button>
          )}
          {canReplace && (
            <button type="button" className="btn btn-ghost btn-sm" onClick={() => onReplace(asset)}>
              <Replace size={12} aria-hidden /> {t("snipline.media.replaceSelected")}
            </button>
          )}
          <button
            type="button"
            className="btn btn-ghost btn-sm snipline-media-delete"
            disabled={inUse || deleting}
            title={t(inUse ? "snipline.media.assetInUse" : "snipline.media.deleteAsset")}
            aria-label={t("snipline.media.deleteAsset")}
            onClick={() => onDelete(asset)}
          >
            {deleting ? <Loader2 size={12} className="spin" aria-hidden /> : <Trash2 size={12} aria-hidden />}
          </button>
        </div>
      </div>
    </article>
  );
}
