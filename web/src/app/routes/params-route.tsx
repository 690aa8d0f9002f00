import { RecordingParamsPage } from "../../features/recording-settings/components/recording-params-page";
import { useRecordingQueueStore } from "../../features/recording-queue/stores/use-recording-queue-store";
import { useT } from "../../lib/i18n/use-t";
import { useAppShell } from "../app-shell-context";
import "../../features/recording-settings/recording-settings.css";

export default function ParamsRoute() {
  const shell = useAppShell();
  const t = useT();
  const presetPacing = useRecordingQueueStore((s) => s.presetPacing);
  const setPresetPacing = useRecordingQueueStore((s) => s.setPresetPacing);
  const hydratePresetPacing = useRecordingQueueStore((s) => s.hydratePresetPacing);
  return (
    <RecordingParamsPage
      variant="page"
      batchRecording={shell.batchRecording}
      configReady={shell.savedRecordWarmupDefaults !== null}
      savedWarmupDefaults={shell.savedRecordWarmupDefaults}
      onSaveAllCommonParams={shell.saveAllCommonParams}
      experimentalPovEnabled={shell.experimentalPovEnabled}
      recordingSkybox={shell.recordingSkybox}
      recordingMapMaterial={shell.recordingMapMaterial}
      recordingWeatherEffect={shell.recordingWeatherEffect}
      cs2ExtraLaunchArgs={shell.cs2ExtraLaunchArgs}
      recordInjectConsoleLines={shell.recordInjectConsoleLines}
      obsTransitionEnabled={shell.obsTransitionEnabled}
      obsTransitionName={shell.obsTransitionName}
      obsTransitionDurationMs={shell.obsTransitionDurationMs}
      configRefreshKey={shell.commonParamsRefreshKey}
      presetPacing={presetPacing}
      setPresetPacing={setPresetPacing}
      hydratePresetPacing={hydratePresetPacing}
      t={t}
    />
  );
}
