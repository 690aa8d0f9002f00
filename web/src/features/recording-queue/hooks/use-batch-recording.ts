// The batch recording controller: preflight, the session dialog hand-off, the batch request,
// abort, and what the results say about game exits and restored files. The player
// configuration backup status it reads comes from the frame.
import { useCallback, useRef, useState } from "react";
import { apiClient } from "../../../lib/api-client";
import { readAbortStatus, readObsConnected, readPovStatus, readRecordingResults } from "../../../lib/api/recording";
import type { ConfigBackupStatus } from "../../../lib/config-backup-status";
import { formatApiError, formatApiErrorWithCode, unavailableReason } from "../../../lib/api-error";
import { hasErrorCode } from "../../../lib/error-codes";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { aliasDemosFromJob, type AliasDemo } from "../../../lib/player-aliases";
import type { ProgressSetter } from "../../../lib/progress";
import { splitSessionOutput } from "../../../lib/recording-settings/session-output";
import { normalizeInputHudPosition, normalizeVoiceMode } from "../../../lib/recording-settings/warmup";
import {
  abortOutcome,
  isAbortedResult,
  isCs2ExitResult,
  summarizePovRecovery,
  unexpectedExitMessageKey,
  type RecordingResult,
} from "../lib/batch-outcome";
import { applySessionTransition, buildRecordingRequests, resolveMatchMeta } from "../lib/recording-requests";
import { useRecordingQueueStore, type QueueItem } from "../stores/use-recording-queue-store";
import type { JsonObject } from "../../../lib/api/narrow";


export interface RecoveryPrompt {
  configRecoveryNeeded: boolean | null;
  povRecoveryNeeded: boolean;
}
const NO_RECOVERY: RecoveryPrompt = { configRecoveryNeeded: null, povRecoveryNeeded: false };

export interface BatchRecordingDeps {
  t: TranslateFn;
  setProgressText: ProgressSetter;
  closeQueueDrawer?: () => void;
  queue: QueueItem[];
  clearQueue: () => void;
  obsConfig: unknown;
  uploadedDemos: unknown[];
  parsedMatches: unknown[];
  libraryItems: unknown[];
  // The player configuration backup status (its state lives with the player configuration).
  configBackup: {
    check: () => Promise<ConfigBackupStatus | null>;
    refresh: () => Promise<ConfigBackupStatus | null>;
  };
}

class KeyedError extends Error {
  constructor(readonly translationKey: string) {
    super(translationKey);
  }
}

// Errors of the round-window checks carry a dictionary key as their message.
function asKeyed(error: unknown): unknown {
  const msg = (error as Error)?.message;
  return typeof msg === "string" && /^(ftd|playerAliases)\.[A-Za-z]+$/.test(msg) ? new KeyedError(msg) : error;
}

export function useBatchRecording(deps: BatchRecordingDeps) {
  const depsRef = useRef(deps);
  depsRef.current = deps;

  const batchRecording = useRecordingQueueStore((s) => s.batchRecording);
  const [recordingAbortRequested, setRecordingAbortRequested] = useState(false);
  const [recordingResults, setRecordingResults] = useState<RecordingResult[] | null>(null);
  const [recordingResultModalOpen, setRecordingResultModalOpen] = useState(false);
  const [recordingBlockedMessage, setRecordingBlockedMessage] = useState("");
  const [recordingBlockedCode, setRecordingBlockedCode] = useState<string | null>(null);
  const [recordingRecoveryPrompt, setRecordingRecoveryPrompt] = useState<RecoveryPrompt>(NO_RECOVERY);
  const [recordWarmupOpen, setRecordWarmupOpen] = useState(false);
  const [recordingAliasDemos, setRecordingAliasDemos] = useState<AliasDemo[]>([]);
  // The backend's words once it refused recording as not offered here: the start stays off.
  const [recordingUnavailable, setRecordingUnavailable] = useState<string | null>(null);
  const purposeRef = useRef<"batch" | null>(null);
  const abortRef = useRef(false);

  const setBatchRecording = (on: boolean) => useRecordingQueueStore.setState({ batchRecording: on });
  const openBlocked = useCallback((message: string, code: string | null) => {
    setRecordingBlockedMessage(message);
    setRecordingBlockedCode(code);
  }, []);

  const refreshConfigBackupStatus = useCallback(() => depsRef.current.configBackup.refresh(), []);

  const openBatchWarmup = useCallback(async () => {
    const d = depsRef.current;
    if (!d.queue.length) return;
    d.setProgressText(d.t("app.checkingPlayerConfig"), { loading: true });
    const status = await d.configBackup.check();
    if (status?.restore_required === true) {
      d.setProgressText("");
      openBlocked(d.t("app.recordBlockedConfigNotRestored"), "RECORDING_CONFIG_RESTORE_REQUIRED");
      return;
    }
    d.setProgressText(d.t("app.checkingObsConnection"), { loading: true });
    try {
      const { data } = await apiClient.post("obs/config-check", d.obsConfig);
      if (!readObsConnected(data)) {
        d.setProgressText(d.t("app.obsConnectFail"), { isError: true });
        return;
      }
    } catch (error) {
      // A refusal with its own code says everything in its dictionary text; anything else is
      // named inside the generic "check failed" text.
      const code = formatApiErrorWithCode(error, d.t).code;
      const text = formatApiError(error, d.t);
      d.setProgressText(hasErrorCode(code) ? text : d.t("app.obsCheckFail", { msg: text }), { isError: true });
      const reason = unavailableReason(error);
      if (reason !== null) setRecordingUnavailable(reason || text);
      return;
    }
    try {
      const requests = buildRecordingRequests(d.queue, useRecordingQueueStore.getState().globalPacing, {
        uploadedDemos: d.uploadedDemos,
        parsedMatches: d.parsedMatches,
        libraryItems: d.libraryItems,
      });
      const demos = requests.map((r) => ({ path: String(r.demo.demo_path || ""), filename: String(r.demo.demo_filename || ""), source_ref: r.source_ref }));
      const items = d.queue.map((q) => ({ id: q.id, matchMeta: resolveMatchMeta(q, d.uploadedDemos, d.parsedMatches, d.libraryItems) }));
      setRecordingAliasDemos(aliasDemosFromJob(demos, items));
    } catch (error) {
      d.setProgressText(formatApiError(asKeyed(error), d.t, d.t("app.recordStartFailed")), { isError: true });
      return;
    }
    d.closeQueueDrawer?.();
    purposeRef.current = "batch";
    setRecordWarmupOpen(true);
    d.setProgressText("");
  }, []);

  const dismissWarmup = useCallback(() => {
    setRecordWarmupOpen(false);
    purposeRef.current = null;
  }, []);

  const handleWarmupConfirm = useCallback(
    async (output: JsonObject) => {
      const d = depsRef.current;
      const { warmupForApi, session } = splitSessionOutput(output);
      setRecordWarmupOpen(false);
      const purpose = purposeRef.current;
      purposeRef.current = null;
      if (purpose !== "batch" || !d.queue.length) return;
      abortRef.current = false;
      setRecordingAbortRequested(false);
      setRecordingRecoveryPrompt(NO_RECOVERY);
      setRecordingResults(null);
      setRecordingResultModalOpen(false);
      setBatchRecording(true);
      d.setProgressText(d.t("common.preparingMapResources"), { loading: true });
      let answered = false;
      try {
        const store = useRecordingQueueStore.getState();
        let requests = buildRecordingRequests(d.queue, store.globalPacing, {
          uploadedDemos: d.uploadedDemos,
          parsedMatches: d.parsedMatches,
          libraryItems: d.libraryItems,
          mergeTimelineClips: store.mergeTimelineClipsEnabled,
        });
        if (!requests.length) {
          d.setProgressText(d.t("app.queueNoRecordableClips"));
          return;
        }
        requests = applySessionTransition(requests, session as unknown as JsonObject).map((r) => {
          const aliases = session.player_aliases_by_demo[String(r.demo.demo_path)] ?? session.player_aliases_by_demo[String(r.demo.demo_filename)];
          return aliases && Object.keys(aliases).length ? { ...r, player_aliases: aliases } : r;
        });
        const pov_hud = {
          enabled: session.experimental_pov_enabled,
          radar_mode: 0,
          teamcounter_numeric: Boolean(warmupForApi.pov_teamcounter_numeric),
          voice_mode: normalizeVoiceMode(warmupForApi.pov_voice_mode),
          input_hud_enabled: session.input_hud_enabled !== false,
          input_hud_position: normalizeInputHudPosition(session.input_hud_position),
          input_hud_display_mode: "hybrid",
          input_audio_enabled: session.input_audio_enabled === true,
          combat_stats_hud_enabled: session.combat_stats_hud_enabled !== false,
        };
        const body = {
          requests,
          warmup: warmupForApi,
          obs: d.obsConfig,
          cs2_extra_launch_args: session.cs2_extra_launch_args ?? "",
          record_inject_console_lines: session.record_inject_console_lines ?? "",
          skybox: { id: session.recording_skybox },
          map_material: { id: session.recording_map_material },
          weather: { id: session.recording_weather_effect },
          pov_hud,
        };
        const { data } = await apiClient.post("recording/queue", body);
        answered = true;
        if (!abortRef.current) d.setProgressText(d.t("common.preparingMapResources"), { loading: true });
        const queueNow = depsRef.current.queue;
        const results: RecordingResult[] = readRecordingResults(data).map((r, i) => {
          const req = requests.find((q) => q.request_id === r.request_id) ?? requests[i];
          const qid = req?.source_ref.queue_item_id;
          return { ...r, _queueItem: (queueNow.find((q) => q.id === qid) as JsonObject | undefined) ?? null, _index: i };
        });
        setRecordingResults(results);
        if (results.length && results.every((r) => r.success === true)) depsRef.current.clearQueue();

        const exit = results.find(isCs2ExitResult);
        if (exit) {
          const X = exit.recovery ?? {};
          const P = summarizePovRecovery(results);
          const F =
            P.enabled ||
            session.experimental_pov_enabled ||
            [session.recording_skybox, session.recording_map_material, session.recording_weather_effect].some((v) => v !== "default") ||
            pov_hud.voice_mode !== "mute" ||
            pov_hud.input_hud_enabled;
          const C = await refreshConfigBackupStatus();
          let Q: { needs_restore?: boolean; fetch_failed?: boolean } = {};
          if (F) {
            try {
              const { data: q } = await apiClient.get("experimental/pov/status");
              Q = readPovStatus(q) ?? { fetch_failed: true };
            } catch {
              Q = { fetch_failed: true };
            }
          }
          const configRecoveryNeeded =
            X.player_config_restore_verified === true ? X.player_config_restored !== true : Boolean(C?.restore_required || C?.fetch_failed);
          const povRecoveryNeeded = !F ? false : P.enabled && P.state !== "unverified" ? P.state !== "restored" : Boolean(Q.needs_restore || Q.fetch_failed);
          setRecordingRecoveryPrompt({ configRecoveryNeeded, povRecoveryNeeded });
          const key = unexpectedExitMessageKey({ configRecoveryNeeded, povEnabled: Boolean(F), povRecoveryNeeded, povRecoveryMode: P.detail?.verification_mode });
          openBlocked(d.t(key), "RECORDING_CS2_EXITED");
          d.setProgressText(d.t("app.unexpectedCs2ExitToast"), { isError: true });
        } else if (abortRef.current || results.some(isAbortedResult)) {
          const status = await refreshConfigBackupStatus();
          const outcome = abortOutcome(status, results);
          if (outcome === "restore_pending") d.setProgressText(d.t("app.abortRestorePending"), { isError: true });
          else if (outcome === "unverified") d.setProgressText(d.t("app.abortRestoreUnverified"), { isError: true });
          else d.setProgressText(d.t(outcome === "not_needed" ? "app.abortConfigNotModified" : "app.abortCompleted"), { autoDismissMs: 5000 });
        } else {
          d.setProgressText("", { autoDismissMs: 100 });
        }
      } catch (raw) {
        const error = asKeyed(raw);
        const { text, code } = formatApiErrorWithCode(error, d.t, d.t("common.requestFail"));
        const status = (error as { response?: { status?: number } })?.response?.status;
        if (status === 409 || status === 422) openBlocked(text || d.t("app.recordStartFailed"), code);
        const reason = unavailableReason(error);
        if (reason !== null) setRecordingUnavailable(reason || text);
        d.setProgressText(d.t(abortRef.current ? "app.abortFail" : "app.batchRecordFail", { msg: text }), { isError: true });
      } finally {
        abortRef.current = false;
        setRecordingAbortRequested(false);
        setBatchRecording(false);
        if (answered) setRecordingResultModalOpen(true);
        void refreshConfigBackupStatus();
      }
    },
    [refreshConfigBackupStatus],
  );

  const handleAbortBatchRecording = useCallback(async () => {
    const d = depsRef.current;
    if (abortRef.current) return;
    try {
      const { data } = await apiClient.post("recording/abort");
      if (readAbortStatus(data) === "idle") {
        d.setProgressText(d.t("app.abortNoActive"), { autoDismissMs: 3000 });
        return;
      }
      abortRef.current = true;
      setRecordingAbortRequested(true);
      d.setProgressText(d.t("app.abortingRecording"), { loading: true });
    } catch (error) {
      d.setProgressText(d.t("app.abortFail", { msg: formatApiError(error, d.t, d.t("common.requestFail")) }), { isError: true });
    }
  }, []);

  const closeRecordingResults = useCallback(() => setRecordingResultModalOpen(false), []);
  const clearRecordingResultsAndQueue = useCallback(() => {
    depsRef.current.clearQueue();
    setRecordingResultModalOpen(false);
  }, []);
  const clearRecordingBlock = useCallback(() => {
    setRecordingBlockedMessage("");
    setRecordingBlockedCode(null);
    setRecordingRecoveryPrompt(NO_RECOVERY);
  }, []);

  return {
    batchRecording,
    recordingAbortRequested,
    recordingResults,
    recordingResultModalOpen,
    recordingBlockedMessage,
    recordingBlockedCode,
    recordingRecoveryPrompt,
    recordWarmupOpen,
    recordingAliasDemos,
    recordingUnavailable,
    openBatchWarmup,
    handleWarmupConfirm,
    handleAbortBatchRecording,
    openRecordingBlocked: openBlocked,
    dismissWarmup,
    closeRecordingResults,
    clearRecordingResultsAndQueue,
    clearRecordingBlock,
  };
}

export type BatchRecordingController = ReturnType<typeof useBatchRecording>;
