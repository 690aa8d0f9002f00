// The editor's four docks under the toolbar: media bin, preview and inspector in the upper row,
// the timeline below, with splitters whose proportions persist.
import { type ReactNode, useRef } from "react";
import { dragMainSplit, dragPreviewSplit, dragToolsSplit, previewShare } from "../../lib/dock-layout";
import { useDockLayoutStore } from "../../stores/use-dock-layout-store";
import { PanelSplitter } from "./panel-splitter";

export interface DockLayoutProps {
  mediaBin: ReactNode;
  preview: ReactNode;
  properties: ReactNode;
  timeline: ReactNode;
}

const rectOf = (el: HTMLElement | null) => {
  const r = el?.getBoundingClientRect();
  return r ? { left: r.left, top: r.top, width: r.width, height: r.height } : null;
};

export function DockLayout({ mediaBin, preview, properties, timeline }: DockLayoutProps) {
  const layout = useDockLayoutStore();
  const editor = useRef<HTMLDivElement | null>(null);
  const row = useRef<HTMLDivElement | null>(null);
  const apply = (patch: Record<string, number> | null) => patch && useDockLayoutStore.getState().setPanels(patch);
  return (
    <div className="snipline-docks" ref={editor}>
      <div className="snipline-docks-row" ref={row} style={{ height: `${layout.mainContent}%` }}>
        <section className="snipline-dock snipline-dock--media" data-snipline-region="media-bin" style={{ width: `${layout.tools}%` }}>
          {mediaBin}
        </section>
        <PanelSplitter orientation="v" onPointerDrag={(x) => { const r = rectOf(row.current); if (r) apply(dragToolsSplit(x, r)); }} />
        <div className="snipline-docks-rest">
          <section className="snipline-dock snipline-dock--preview" data-snipline-region="preview" style={{ width: `${previewShare(layout)}%` }}>
            {preview}
          </section>
          <PanelSplitter
            orientation="v"
            onPointerDrag={(x) => {
              const r = rectOf(row.current);
              if (r) apply(dragPreviewSplit(x, r, useDockLayoutStore.getState().tools));
            }}
          />
          <section className="snipline-dock snipline-dock--properties" data-snipline-region="properties">
            {properties}
          </section>
        </div>
      </div>
      <PanelSplitter orientation="h" onPointerDrag={(_x, y) => { const r = rectOf(editor.current); if (r) apply(dragMainSplit(y, r)); }} />
      <section className="snipline-dock snipline-dock--timeline" data-snipline-region="timeline">
        {timeline}
      </section>
    </div>
  );
}
