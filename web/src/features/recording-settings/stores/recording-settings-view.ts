// Whether the recording settings show as a list of sections or as the visual preview.
import { create } from "zustand";
import { readStored, writeStored } from "../../../lib/storage";
import { StorageKeys } from "../../../lib/storage-keys";

export type RecordingSettingsViewMode = "list" | "visual";

interface ViewState {
  view: RecordingSettingsViewMode;
  setView: (view: unknown) => void;
}

export const useRecordingSettingsView = create<ViewState>((set) => ({
  view: readStored(StorageKeys.recordingSettingsView) === "visual" ? "visual" : "list",
  setView: (view) => {
    if (view !== "list" && view !== "visual") return;
    writeStored(StorageKeys.recordingSettingsView, view);
    set({ view });
  },
}));
