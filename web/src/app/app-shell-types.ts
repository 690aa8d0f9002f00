// Members of the app shell context, by provider. Later pages add their members here.
import type { QuickCheck } from "../lib/api/settings";
import type { SharedConfigState } from "../features/app-config/hooks/use-shared-config";
import type { AnalysisQueueActions } from "../features/analysis/hooks/use-analysis-queue-actions";
import type { AnalysisWorkflowState } from "../features/analysis/hooks/use-analysis-workflow";
import type { QueueItem } from "../features/recording-queue/stores/use-recording-queue-store";
import type { DemoLibraryState } from "../features/demo-library/hooks/use-demo-library";
import type { PlayerConfigBackupState } from "../features/player-config/hooks/use-player-config-backup";
import type { BatchRecordingController } from "../features/recording-queue/hooks/use-batch-recording";
import type { ProgressOptions, ProgressSetter } from "../lib/progress";

export interface FrameMembers {
  setProgressText: ProgressSetter;
  progressText: string;
  progressOptions: ProgressOptions | null;
  fetchUpdateInfo: (options?: { manual?: boolean; awaitDismiss?: boolean }) => Promise<void>;
  initialQuickCheckStatus: QuickCheck | null;
  backendReady: boolean;
  startupInitDone: boolean;
}

export interface QueueMembers {
  queue: QueueItem[];
  removeFromQueue: (id: string) => void;
  clearQueue: () => void;
  mergeTimelineClipsEnabled: boolean;
  setMergeTimelineClips: (on: boolean) => void;
  batchRecording: boolean;
}

export type BatchMembers = Omit<BatchRecordingController, "batchRecording">;

export interface PlaybackMembers {
  requestPlayDemo: (demo: { id?: unknown; path?: string | null; label?: string }) => void;
}

export type AppShell = FrameMembers &
  SharedConfigState &
  DemoLibraryState &
  AnalysisWorkflowState &
  AnalysisQueueActions &
  QueueMembers &
  BatchMembers &
  PlaybackMembers &
  PlayerConfigBackupState;
