// The monitor's controls: the handles around a selected layer and the transport row below the
// canvas (start, play, end, the time field, the seek bar, zoom and full screen).
import { Maximize2, Pause, Play, RotateCw, SkipBack, SkipForward, ZoomIn, ZoomOut } from "lucide-react";
import { type CSSProperties, type PointerEvent as ReactPointerEvent, useState } from "react";
import { useT } from "../../../../lib/i18n/use-t";
import { formatMonitorTime, parseMonitorTime } from "../../lib/playback-sync";
import type { Handle } from "./use-layer-drag";

// The handles keep their screen size whatever the layer's scale.
export function LayerHandles({ scale, onHandleDown }: { scale: number; onHandleDown: (e: ReactPointerEvent, handle: Handle) => void }) {
  return (
    <div className="pm-handles" style={{ "--pm-handle-scale": String(1 / Math.max(0.01, Math.abs(scale))) } as CSSProperties}>
      {(["left", "right", "top", "bottom"] as const).map((h) => (
        <span key={h} className={`pm-handle pm-edge pm-${h}`} onPointerDown={(e) => onHandleDown(e, h)} />
      ))}
      {["tl", "tr", "bl", "br"].map((c) => (
        <span key={c} className={`pm-handle pm-corner pm-${c}`} onPointerDown={(e) => onHandleDown(e, "scale")} />
      ))}
      <span className="pm-handle pm-rotate" onPointerDown={(e) => onHandleDown(e, "rotate")}>
        <RotateCw size={10} />
      </span>
    </div>
  );
}

export interface TransportProps {
  isPlaying: boolean;
  canPlay: boolean;
  shown: number;
  total: number;
  zoom: number;
  onSeek: (t: number) => void;
  onTogglePlay: () => void;
  onZoom: (direction: 1 | -1) => void;
  onFullscreen: () => void;
}

// The time field takes typed text until Enter or leaving it applies it (Escape drops it).
export function MonitorTransport({ isPlaying, canPlay, shown, total, zoom, onSeek, onTogglePlay, onZoom, onFullscreen }: TransportProps) {
  const t = useT();
  const [timeText, setTimeText] = useState<string | null>(null);
  const applyTime = () => {
    if (timeText === null) return;
    const v = parseMonitorTime(timeText, total);
    if (v !== null) onSeek(v);
    setTimeText(null);
  };
  return (
    <div className="pm-transport">
      <button type="button" aria-label={t("snipline.preview.toStart")} onClick={() => onSeek(0)}>
        <SkipBack size={14} />
      </button>
      <button type="button" aria-label={isPlaying ? t("snipline.preview.pause") : t("snipline.preview.play")} disabled={!canPlay} onClick={onTogglePlay}>
        {isPlaying ? <Pause size={14} /> : <Play size={14} />}
      </button>
      <button type="button" aria-label={t("snipline.preview.toEnd")} onClick={() => onSeek(total)}>
        <SkipForward size={14} />
      </button>
      <input
        className="pm-time"
        aria-label={t("snipline.preview.time")}
        value={timeText ?? formatMonitorTime(shown)}
        onChange={(e) => setTimeText(e.target.value)}
        onBlur={applyTime}
        onKeyDown={(e) => {
          if (e.key === "Enter") applyTime();
          if (e.key === "Escape") setTimeText(null);
        }}
      />
      <span className="pm-total">/ {formatMonitorTime(total)}</span>
      <input className="pm-seek" type="range" min={0} max={Math.max(0.01, total)} step={0.01} value={Math.min(shown, total)} aria-label={t("snipline.preview.seek")} onChange={(e) => onSeek(Number(e.target.value))} />
      <button type="button" aria-label={t("snipline.preview.zoomOut")} onClick={() => onZoom(-1)}>
        <ZoomOut size={14} />
      </button>
      <span className="pm-zoom">{zoom}%</span>
      <button type="button" aria-label={t("snipline.preview.zoomIn")} onClick={() => onZoom(1)}>
        <ZoomIn size={14} />
      </button>
      <button type="button" aria-label={t("snipline.preview.fullscreen")} onClick={onFullscreen}>
        <Maximize2 size={14} />
      </button>
    </div>
  );
}
