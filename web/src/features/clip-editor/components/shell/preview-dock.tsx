// The preview dock: the monitor fed by the preview wiring.
import { PreviewMonitor, type PreviewMonitorProps } from "../preview/preview-monitor";

export function PreviewDock({ monitor, onDropMedia }: { monitor: PreviewMonitorProps; onDropMedia: (item: unknown, at: { x: number; y: number }) => void }) {
  return (
    <div className="snipline-preview-dock">
      <PreviewMonitor {...monitor} onDropMedia={onDropMedia} />
    </div>
  );
}
