// Recording queue state shared by the frame and the queue pages: the queue list, whether a
// batch recording runs, and the pacing values carried from the configuration.
import { create } from "zustand";

export interface RecordingQueueState {
  queue: unknown[];
  batchRecording: boolean;
  presetPacing: Record<string, unknown>;
  globalPacing: Record<string, unknown>;
  globalPacingLoaded: boolean;
  applyConfigPacing: (pacing: Record<string, unknown>) => void;
}

export const useRecordingQueueStore = create<RecordingQueueState>((set, get) => ({
  queue: [],
  batchRecording: false,
  presetPacing: {},
  globalPacing: {},
  globalPacingLoaded: false,
  // The preset pacing follows every configuration load; the run's global pacing is taken
  // only from the first one, later changes belong to the queue page.
  applyConfigPacing: (pacing) => {
    if (get().globalPacingLoaded) {
      set({ presetPacing: { ...pacing } });
    } else {
      set({ presetPacing: { ...pacing }, globalPacing: { ...pacing }, globalPacingLoaded: true });
    }
  },
}));
