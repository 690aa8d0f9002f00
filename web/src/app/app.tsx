// The application root: start-up sequence, shared state and the frame every page sits in.
import { lazy, Suspense, useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { DemoLoadingMessage } from "../components/ui/demo-loading-message";
import { LoaderImage } from "../components/ui/loader-image";
import { RenderErrorBoundary } from "../components/ui/render-error-boundary";
import { StatusToast } from "../components/ui/status-toast";
import { useAnalysisQueueActions } from "../features/analysis/hooks/use-analysis-queue-actions";
import { useAnalysisWorkflow } from "../features/analysis/hooks/use-analysis-workflow";
import { useSharedConfig } from "../features/app-config/hooks/use-shared-config";
import { usePlayerConfigBackup } from "../features/player-config/hooks/use-player-config-backup";
import { useDemoLibrary } from "../features/demo-library/hooks/use-demo-library";
import { useDemoPlaybackDialog } from "../features/demo-playback/hooks/use-demo-playback-dialog";
import { RecordingResultsDialog } from "../features/recording-queue/components/recording-results-dialog";
import { RecordingBlockedDialog, RecordingProgressDialog } from "../features/recording-queue/components/recording-run-dialogs";
import { useBatchRecording } from "../features/recording-queue/hooks/use-batch-recording";
import { queueItemUid, useRecordingQueueStore } from "../features/recording-queue/stores/use-recording-queue-store";
import { UpdateDialog } from "../features/updates/components/update-dialog";
import { useUpdateFlow } from "../features/updates/hooks/use-update-flow";
import { isDesktop } from "../lib/boot-env";
import { desktopBridge } from "../lib/desktop-bridge";
import { useLocaleStore } from "../lib/i18n/locale-store";
import { useT } from "../lib/i18n/use-t";
import { isActivityText } from "../lib/progress";
import { readStored } from "../lib/storage";
import { StorageKeys } from "../lib/storage-keys";
import { AppShellProvider } from "./app-shell-context";
import type { AppShell } from "./app-shell-types";
import { AppRoutes } from "./app-routes";
import { BatchLoadErrorDialog, CLOSED_BATCH_ERROR, type BatchErrorState } from "./components/batch-load-error-dialog";
import { Sidebar } from "./components/sidebar";
import { StartupOverlay, startupPhase } from "./components/startup-overlay";
import { TitleBar } from "./components/title-bar";
import { useProgressText } from "./hooks/use-progress-text";
import { useStartup } from "./hooks/use-startup";
import "./app-frame.css";

const RecordingSessionDialog = lazy(() => import("./components/recording-session-dialog-host"));

export function App() {
  const t = useT();
  const language = useLocaleStore((s) => s.effectiveLocale);
  const hydrateLocale = useLocaleStore((s) => s.hydrate);
  const navigate = useNavigate();
  const location = useLocation();

  // Show-guide choice, once on the first render.
  const guideChecked = useRef(false);
  useLayoutEffect(() => {
    if (guideChecked.current) return;
    guideChecked.current = true;
    if (location.pathname === "/" && readStored(StorageKeys.showGuideOnStartup) === "false") navigate("/library", { replace: true });
  }, [location.pathname, navigate]);

  const { progressText, progressOptions, setProgressText } = useProgressText();
  const [batchError, setBatchError] = useState<BatchErrorState>(CLOSED_BATCH_ERROR);
  const openBatchError = useCallback((failed: BatchErrorState["failed"], mode: BatchErrorState["mode"]) => setBatchError({ open: true, failed, mode }), []);

  const queue = useRecordingQueueStore((s) => s.queue);
  const batchRecording = useRecordingQueueStore((s) => s.batchRecording);
  const applyPacing = useRecordingQueueStore((s) => s.applyConfigPacing);
  const presetPacing = useCallback(() => useRecordingQueueStore.getState().presetPacing, []);
  const { state: sharedConfig, hydrateSharedConfig } = useSharedConfig({ t, setProgressText, applyPacing, presetPacing });

  const { flow, dialog } = useUpdateFlow();
  const onConfig = useCallback(
    (config: Record<string, unknown>) => {
      void hydrateLocale(config.locale);
      hydrateSharedConfig(config);
    },
    [hydrateLocale, hydrateSharedConfig],
  );
  const { backendReady, startupInitDone, phase, initialQuickCheckStatus } = useStartup({ onConfig, fetchUpdateInfo: flow.fetchUpdateInfo });

  const localeSetting = useCallback(() => useLocaleStore.getState().locale, []);
  const navigateTo = useCallback((path: string) => navigate(path), [navigate]);
  const workflow = useAnalysisWorkflow({ t, localeSetting, aiMode: sharedConfig.aiMode, setProgressText, navigate: navigateTo, openBatchError });
  const workspaceLoader = useMemo(
    () => ({ loadLibraryRecords: workflow.loadLibraryRecords, runAutoAnalysis: workflow.runAutoAnalysis }),
    [workflow.loadLibraryRecords, workflow.runAutoAnalysis],
  );
  const addToQueue = useRecordingQueueStore((s) => s.addToQueue);
  const removeByClientClipUid = useRecordingQueueStore((s) => s.removeByClientClipUid);
  const removeFromQueue = useRecordingQueueStore((s) => s.removeFromQueue);
  const clearQueue = useRecordingQueueStore((s) => s.clearQueue);
  const mergeTimelineClipsEnabled = useRecordingQueueStore((s) => s.mergeTimelineClipsEnabled);
  const setMergeTimelineClips = useRecordingQueueStore((s) => s.setMergeTimelineClips);
  const queueActions = useAnalysisQueueActions({
    t,
    locale: language,
    queue,
    addToQueue,
    removeByClientClipUid,
    queueItemUid,
    uploadedDemos: workflow.uploadedDemos,
    parsedMatches: workflow.parsedMatches,
    currentMatchIndex: workflow.currentMatchIndex,
    currentFilename: workflow.currentFilename,
    currentActivePlayer: workflow.currentActivePlayer,
    activePlayerTabs: workflow.activePlayerTabs,
    selectedPlayersList: workflow.selectedPlayersList,
    clips: workflow.clips,
    freezeToDeathDraft: workflow.freezeToDeathDraft,
    selectedClientClipUids: workflow.selectedClientClipUids,
    setSelectedClientClipUids: workflow.setSelectedClientClipUids,
    setProgressText,
  });
  const library = useDemoLibrary({ startupDone: startupInitDone, t, setProgressText, openBatchError, workspace: workspaceLoader });
  // A restore refused because the game runs opens the batch run's blocked dialog; the batch
  // controller in turn reads the backup status, so the opener is looked up at call time.
  const blockedOpener = useRef<(message: string, code: string) => void>(() => {});
  const openRecordingBlocked = useCallback((message: string, code: string) => blockedOpener.current(message, code), []);
  const { checkBeforeRecording, ...playerConfig } = usePlayerConfigBackup({ t, setProgressText, openRecordingBlocked, enabled: backendReady });
  const batch = useBatchRecording({
    t,
    setProgressText,
    queue,
    clearQueue,
    obsConfig: sharedConfig.obsConfig,
    uploadedDemos: workflow.uploadedDemos ?? [],
    parsedMatches: workflow.parsedMatches ?? [],
    libraryItems: library.demoLibraryItems,
    configBackup: { check: checkBeforeRecording, refresh: playerConfig.refreshConfigBackupStatus },
  });
  blockedOpener.current = batch.openRecordingBlocked;
  const playback = useDemoPlaybackDialog(setProgressText);

  const shell: AppShell = {
    setProgressText,
    progressText,
    progressOptions,
    fetchUpdateInfo: flow.fetchUpdateInfo,
    initialQuickCheckStatus,
    backendReady,
    startupInitDone,
    ...sharedConfig,
    ...library,
    ...workflow,
    ...queueActions,
    queue,
    removeFromQueue,
    clearQueue,
    mergeTimelineClipsEnabled,
    setMergeTimelineClips,
    ...batch,
    batchRecording,
    requestPlayDemo: playback.requestPlayDemo,
    ...playerConfig,
  };

  // Status notification.
  const inline = workflow.analysisInlineProgress;
  const analysisShowsProgress = workflow.parsing || workflow.anyDemoParsing || Boolean(inline?.active);
  const hasText = progressText.trim() !== "";
  const toastVisible =
    !batchRecording && (hasText || workflow.anyDemoParsing) && !(location.pathname === "/analysis" && analysisShowsProgress);
  const toastText = hasText ? progressText : inline?.active ? inline.text : workflow.anyDemoParsing ? t("analysis.parsing") : "";
  const toastActive = isActivityText(toastText, hasText ? progressOptions : null, workflow.anyDemoParsing);
  const dismiss = useCallback(() => setProgressText(""), [setProgressText]);

  return (
    <AppShellProvider value={shell}>
      <div className="app-frame">
        <Sidebar t={t} queueLength={queue.length} batchRecording={batchRecording} />
        <div className="app-main">
          <TitleBar bridge={desktopBridge} t={t} />
          <main className="app-workspace" data-testid="app-workspace">
            <StartupOverlay phase={startupPhase(backendReady, startupInitDone, phase)} pathname={location.pathname} t={t} />
            <AppRoutes t={t} />
            {library.libraryLoadingOverlay && (
              <div className="library-loading-overlay" data-testid="library-loading-overlay">
                <LoaderImage />
                <DemoLoadingMessage t={t} desktop={isDesktop} aiMode={sharedConfig.aiMode} detail={library.libraryLoadingText} compact />
              </div>
            )}
          </main>
          {/* Beneath the pages, never over them: a notice cannot hide the control it reports on. */}
          {toastVisible && (
            <div className="status-strip">
              <StatusToast
                text={toastText}
                active={toastActive}
                dismissible={hasText}
                onDismiss={dismiss}
                autoDismissAfterMs={progressOptions?.autoDismissMs}
                isError={Boolean(progressOptions?.isError)}
                showQueueNavigate={Boolean(progressOptions?.queueLink)}
                onQueueNavigate={() => {
                  navigate("/queue");
                  setProgressText("");
                }}
                closeLabel={t("progressbar.closeAriaLabel")}
                queueLabel={t("progressbar.queueBtn")}
              />
            </div>
          )}
        </div>
      </div>
      <RenderErrorBoundary scope="dialog">
        <RecordingProgressDialog
          open={batchRecording}
          queueLength={queue.length}
          progressText={progressText}
          abortRequested={batch.recordingAbortRequested}
          onAbort={batch.handleAbortBatchRecording}
          t={t}
        />
        <RecordingResultsDialog
          open={batch.recordingResultModalOpen}
          results={batch.recordingResults}
          onClose={batch.closeRecordingResults}
          onClearAndClose={batch.clearRecordingResultsAndQueue}
          locale={language}
          t={t}
        />
        <RecordingBlockedDialog
          message={batch.recordingBlockedMessage}
          code={batch.recordingBlockedCode}
          recovery={batch.recordingRecoveryPrompt}
          onClose={batch.clearRecordingBlock}
          onNavigate={navigateTo}
          t={t}
        />
        {batch.recordWarmupOpen && (
          <Suspense fallback={null}>
            <RecordingSessionDialog
              open={batch.recordWarmupOpen}
              onClose={batch.dismissWarmup}
              onConfirm={batch.handleWarmupConfirm}
              onSaveSettings={sharedConfig.saveAllCommonParams}
              aliasDemos={batch.recordingAliasDemos}
              defaultOverrides={sharedConfig.savedRecordWarmupDefaults}
              experimentalPovEnabled={sharedConfig.experimentalPovEnabled}
              recordingSkybox={sharedConfig.recordingSkybox}
              recordingMapMaterial={sharedConfig.recordingMapMaterial}
              recordingWeatherEffect={sharedConfig.recordingWeatherEffect}
              cs2ExtraLaunchArgs={sharedConfig.cs2ExtraLaunchArgs}
              recordInjectConsoleLines={sharedConfig.recordInjectConsoleLines}
              initObsTransEnabled={sharedConfig.obsTransitionEnabled}
              initObsTransName={sharedConfig.obsTransitionName}
              initObsTransDurationMs={sharedConfig.obsTransitionDurationMs}
              batchRecording={batchRecording}
              t={t}
            />
          </Suspense>
        )}
        {playback.DemoPlaybackUi}
        <BatchLoadErrorDialog state={batchError} onClose={() => setBatchError(CLOSED_BATCH_ERROR)} t={t} />
        <UpdateDialog
          open={dialog.open}
          info={dialog.info}
          title={t(dialog.titleKey)}
          onClose={flow.close}
          onCancel={flow.stop}
          onConfirm={flow.confirm}
          t={t}
          language={language}
        />
      </RenderErrorBoundary>
    </AppShellProvider>
  );
}
