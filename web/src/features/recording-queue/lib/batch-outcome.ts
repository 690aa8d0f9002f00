// Reading the results of a batch recording: game exits, aborts, why a clip failed and whether
// the game configuration and the point-of-view files were restored afterwards.
import type { JsonObject as Rec } from "../../../lib/api/narrow";
import type { RecordingResult } from "../../../lib/api/recording";
import { isRecord } from "../../../lib/api/narrow";

export type { RecordingResult } from "../../../lib/api/recording";

const low = (v: unknown) => (typeof v === "string" ? v.trim().toLowerCase() : "");
const segmentsOf = (r: RecordingResult) => (Array.isArray(r.segment_results) ? r.segment_results : Array.isArray(r.segments) ? r.segments : []);

export const isCs2ExitResult = (r: RecordingResult) => r?.error_code === "RECORDING_CS2_EXITED" || low(r?.error) === "cs2_exited_unexpectedly";

export const isAbortedResult = (r: RecordingResult) => low(r?.error) === "aborted" || segmentsOf(r).some((s) => low(s?.error) === "aborted");

export const isAbortedRow = (r: RecordingResult) => r?.success !== true && low(r?.error) === "aborted";

export function recordingFailureReasonKey(r: RecordingResult): string {
  const C = typeof r.error_code === "string" ? r.error_code.trim().toUpperCase() : "";
  const E = low(r.error);
  const seg = segmentsOf(r).find((s) => s?.status !== "ok");
  const G = low(seg?.status);
  const T = `${E} ${typeof seg?.error === "string" ? seg.error.toLowerCase() : ""}`;
  const has = (...words: string[]) => words.some((w) => T.includes(w));
  if (C === "RECORDING_CS2_EXITED" || E === "cs2_exited_unexpectedly") return "queue.errorCs2Exited";
  if (has("voice isolation", "voice mask injection") || G === "voice_filter_failed") return "queue.errorVoiceFilter";
  if (has("obs connection", "obs websocket")) return "queue.errorObsConnection";
  if (has("obs", "startrecord", "stoprecord")) return "queue.errorObsControl";
  if (has("spec verify", "wrong player spectated") || G === "spec_failed") return "queue.errorPerspective";
  if (has("gototick", "seek") || G === "seek_failed") return "queue.errorDemoSeek";
  if (has("demo_resume_silent", "kp_6") || G === "silent_resume_failed") return "queue.errorDemoControl";
  return "queue.errorUnknown";
}

export type RestoreState = "restored" | "failed" | "unverified" | "not_needed";

export interface PovRecoverySummary {
  enabled: boolean;
  state: RestoreState;
  detail: Rec | null;
}

const recoveries = (results: RecordingResult[]) => (results ?? []).map((r) => r?.recovery).filter(isRecord);

export function summarizePovRecovery(results: RecordingResult[]): PovRecoverySummary {
  const entries = recoveries(results)
    .filter((r) => r.recording_vpk_enabled === true || r.pov_enabled === true)
    .map((r): PovRecoverySummary => {
      const vpk = r.recording_vpk_enabled === true;
      const verified = (vpk ? r.recording_vpk_restore_verified : r.pov_restore_verified) === true;
      const restored = (vpk ? r.recording_vpk_restored : r.pov_restored) === true;
      const detail = isRecord(r.recording_vpk_restore) ? r.recording_vpk_restore : isRecord(r.pov_restore) ? r.pov_restore : null;
      return { enabled: true, state: verified ? (restored ? "restored" : "failed") : "unverified", detail };
    });
  if (!entries.length) return { enabled: false, state: "not_needed", detail: null };
  return entries.find((e) => e.state === "failed") ?? entries.find((e) => e.state === "unverified") ?? entries[0];
}

const count = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v >= 0 ? v : 0);

export function summarizeConfigRecovery(results: RecordingResult[]) {
  const r = recoveries(results)[0];
  if (!r) return { state: "unverified" as RestoreState, checkedFiles: 0, restoredFiles: 0, failureCount: 0 };
  const stated = low(r.player_config_restore_state);
  let state: RestoreState;
  if (stated === "restored" || stated === "failed" || stated === "unverified" || stated === "not_needed") state = stated;
  else if (r.player_config_restore_verified === true) state = r.player_config_restored === true ? "restored" : r.player_config_restored === false ? "failed" : "unverified";
  else state = "unverified";
  return {
    state,
    checkedFiles: count(r.player_config_checked_files),
    restoredFiles: count(r.player_config_restored_files),
    failureCount: Array.isArray(r.player_config_restore_failures) ? r.player_config_restore_failures.length : 0,
  };
}

export type AbortOutcome = "restore_pending" | "unverified" | "not_needed" | "completed";

export function abortOutcome(status: { restore_required?: unknown; fetch_failed?: unknown } | null | undefined, results: RecordingResult[]): AbortOutcome {
  const pov = summarizePovRecovery(results);
  if (pov.state === "failed") return "restore_pending";
  if (pov.state === "unverified") return "unverified";
  const first = recoveries(results)[0];
  const state = low(first?.player_config_restore_state);
  if (state === "restored") return "completed";
  if (state === "not_needed") return pov.enabled ? "completed" : "not_needed";
  if (state === "failed") return "restore_pending";
  if (state === "unverified") return "unverified";
  if (status?.restore_required === true) return "restore_pending";
  if (status?.fetch_failed === true) return "unverified";
  return "completed";
}

export function unexpectedExitMessageKey(p: { configRecoveryNeeded: boolean; povEnabled: boolean; povRecoveryNeeded: boolean; povRecoveryMode: unknown }): string {
  const mode = low(p.povRecoveryMode);
  if (p.configRecoveryNeeded && p.povEnabled && p.povRecoveryNeeded) return "app.unexpectedCs2ExitBothPending";
  if (p.configRecoveryNeeded) return "app.unexpectedCs2ExitConfigPending";
  if (p.povEnabled && p.povRecoveryNeeded) return "app.unexpectedCs2ExitPovPending";
  if (p.povEnabled && mode === "semantic") return "app.unexpectedCs2ExitRecoveredWithPovCleanup";
  if (p.povEnabled && mode === "strict") return "app.unexpectedCs2ExitRecoveredWithPovStrict";
  if (p.povEnabled && mode === "none") return "app.unexpectedCs2ExitRecoveredWithPovNoChange";
  if (p.povEnabled) return "app.unexpectedCs2ExitRecoveredWithPov";
  return "app.unexpectedCs2ExitRecovered";
}
