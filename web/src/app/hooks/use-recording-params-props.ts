// The recording settings page's values and handlers from the app shell context, for the
// "/params" route and for pages that embed the page (the settings page's recording tab).
import type { RecordingParamsPageProps } from "../../features/recording-settings/components/recording-params-page";
import { useRecordingQueueStore } from "../../features/recording-queue/stores/use-recording-queue-store";
import { useT } from "../../lib/i18n/use-t";
import { useAppShell } from "../app-shell-context";

export type RecordingParamsShellProps = Omit<RecordingParamsPageProps, "variant" | "open" | "onClose" | "onRegisterSave" | "onRegisterDiscard" | "onSaveUiChange">;

export function useRecordingParamsProps(): RecordingParamsShellProps {
  const shell = useAppShell();
  const t = useT();
  const presetPacing = useRecordingQueueStore((s) => s.presetPacing);
  const setPresetPacing = useRecordingQueueStore((s) => s.setPresetPacing);
  const hydratePresetPacing = useRecordingQueueStore((s) => s.hydratePresetPacing);
  return {
    batchRecording: shell.batchRecording,
    configReady: shell.savedRecordWarmupDefaults !== null,
    savedWarmupDefaults: shell.savedRecordWarmupDefaults,
    onSaveAllCommonParams: shell.saveAllCommonParams,
    experimentalPovEnabled: shell.experimentalPovEnabled,
    recordingSkybox: shell.recordingSkybox,
    recordingMapMaterial: shell.recordingMapMaterial,
    recordingWeatherEffect: shell.recordingWeatherEffect,
    cs2ExtraLaunchArgs: shell.cs2ExtraLaunchArgs,
    recordInjectConsoleLines: shell.recordInjectConsoleLines,
    obsTransitionEnabled: shell.obsTransitionEnabled,
    obsTransitionName: shell.obsTransitionName,
    obsTransitionDurationMs: shell.obsTransitionDurationMs,
    configRefreshKey: shell.commonParamsRefreshKey,
    presetPacing,
    setPresetPacing,
    hydratePresetPacing,
    t,
  };
}
