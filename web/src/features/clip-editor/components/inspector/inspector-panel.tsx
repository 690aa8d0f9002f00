// The inspector: a row of tabs and one panel at a time.
import { useEffect } from "react";
import { useT } from "../../../../lib/i18n/use-t";
import type { AssetController } from "../../hooks/use-asset-controller";
import { useInspectorSelection } from "../../hooks/use-inspector-selection";
import { itemCapabilities } from "../../lib/clip-capabilities";
import type { PendingTextSettings } from "../../lib/text-settings";
import { AudioPanel } from "./audio-panel";
import { CanvasPanel } from "./canvas-panel";
import { ClipPanel } from "./clip-panel";
import { ColorPanel } from "./color-panel";
import { SpeedPanel } from "./speed-panel";
import { TextPanel } from "./text-panel";
import { onTabListKeyDown, tabStop } from "../../../../components/ui/tab-list-keys";

export const INSPECTOR_TABS = ["canvas", "clip", "text", "color", "audio", "speed"] as const;
export type InspectorTab = (typeof INSPECTOR_TABS)[number];

export interface InspectorPanelProps {
  tab: InspectorTab;
  onTabChange: (tab: InspectorTab) => void;
  assets: AssetController;
  pendingText: PendingTextSettings;
  onPendingTextChange: (next: PendingTextSettings) => void;
}

export function InspectorPanel({ tab, onTabChange, assets, pendingText, onPendingTextChange }: InspectorPanelProps) {
  const t = useT();
  const sel = useInspectorSelection();
  const speedItem = sel.audioTarget && sel.track?.type === "audio" ? sel.clip : sel.clip;
  const speedSupported = !!speedItem && itemCapabilities(speedItem, sel.track).has("speed");
  useEffect(() => {
    if (tab === "speed" && !speedSupported) onTabChange("clip");
  }, [tab, speedSupported, onTabChange]);
  return (
    <div className="snipline-inspector" data-snipline-property-panel>
      <div className="snipline-tabs" role="tablist" data-snipline-inspector-tabs onKeyDown={onTabListKeyDown}>
        {INSPECTOR_TABS.map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            tabIndex={tabStop(tab === id)}
            className={`snipline-tab${tab === id ? " is-active" : ""}`}
            disabled={id === "speed" && !speedSupported}
            onClick={() => onTabChange(id)}
          >
            {t(`snipline.inspector.${id}`)}
          </button>
        ))}
      </div>
      <p className="snipline-tab-description">{t(`snipline.inspector.${tab}Description`)}</p>
      <div className="snipline-inspector-body">
        {tab === "clip" && <ClipPanel sel={sel} />}
        {tab === "text" && <TextPanel sel={sel} assets={assets} pending={pendingText} onPendingChange={onPendingTextChange} onShowText={() => onTabChange("text")} />}
        {tab === "color" && <ColorPanel sel={sel} />}
        {tab === "audio" && <AudioPanel sel={sel} assets={assets} />}
        {tab === "speed" && <SpeedPanel sel={sel} />}
        {tab === "canvas" && <CanvasPanel />}
      </div>
    </div>
  );
}
