// The editor's dock proportions, kept in local storage (a failing write is ignored).
import { create } from "zustand";
import { readStored, writeStored } from "../../../lib/storage";
import { StorageKeys } from "../../../lib/storage-keys";
import { type DockLayout, parseDockLayout } from "../lib/dock-layout";

interface DockLayoutState extends DockLayout {
  setPanel(field: keyof DockLayout, value: number): void;
  setPanels(patch: Partial<DockLayout>): void;
}

const pick = (s: DockLayout): DockLayout => ({ mainContent: s.mainContent, timeline: s.timeline, tools: s.tools, preview: s.preview, properties: s.properties });

export const useDockLayoutStore = create<DockLayoutState>()((set, get) => ({
  ...parseDockLayout(readStored(StorageKeys.sniplinePanelLayout)),
  setPanel(field, value) {
    get().setPanels({ [field]: value });
  },
  setPanels(patch) {
    set(patch);
    writeStored(StorageKeys.sniplinePanelLayout, JSON.stringify(pick(get())));
  },
}));
