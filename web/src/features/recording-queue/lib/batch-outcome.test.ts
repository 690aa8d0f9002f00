import { describe, expect, it } from "vitest";
import {
  abortOutcome,
  isAbortedResult,
  isCs2ExitResult,
  recordingFailureReasonKey,
  summarizeConfigRecovery,
  summarizePovRecovery,
  unexpectedExitMessageKey,
} from "./batch-outcome";

describe("failure reasons", () => {
  it.each([
    [{ error_code: " recording_cs2_exited " }, "queue.errorCs2Exited"],
    [{ error: "Voice isolation failed" }, "queue.errorVoiceFilter"],
    [{ segment_results: [{ status: "ok" }, { status: "VOICE_FILTER_FAILED" }] }, "queue.errorVoiceFilter"],
    [{ segment_results: [{ status: "failed", error: "OBS WebSocket closed" }] }, "queue.errorObsConnection"],
    [{ segments: [{ status: "failed", error: "StopRecord request timed out" }] }, "queue.errorObsControl"],
    [{ error: "wrong player spectated" }, "queue.errorPerspective"],
    [{ segment_results: [{ status: "seek_failed" }] }, "queue.errorDemoSeek"],
    [{ error: "kp_6 not acknowledged" }, "queue.errorDemoControl"],
    [{ error: "something else" }, "queue.errorUnknown"],
  ])("%j gives %s", (result, key) => {
    expect(recordingFailureReasonKey(result)).toBe(key);
  });

  it("recognises game exits and aborts by code, text or segment", () => {
    expect([isCs2ExitResult({ error: " CS2_exited_unexpectedly " }), isCs2ExitResult({ error: "other" })]).toEqual([true, false]);
    expect([isAbortedResult({ error: "Aborted" }), isAbortedResult({ segment_results: [{ error: "aborted" }] }), isAbortedResult({})]).toEqual([true, true, false]);
  });
});

const pov = (fields: Record<string, unknown>) => ({ recovery: fields });

describe("restore summaries", () => {
  it("reports the first failed, else unverified point-of-view restore", () => {
    expect(summarizePovRecovery([{}, pov({ player_config_restored: true })])).toEqual({ enabled: false, state: "not_needed", detail: null });
    const results = [
      pov({ pov_enabled: true, pov_restore_verified: true, pov_restored: true }),
      pov({ recording_vpk_enabled: true, recording_vpk_restore_verified: false, recording_vpk_restore: { verification_mode: "semantic" } }),
      pov({ pov_enabled: true, pov_restore_verified: true, pov_restored: false, pov_restore: { verification_mode: "strict" } }),
    ];
    expect(summarizePovRecovery(results)).toEqual({ enabled: true, state: "failed", detail: { verification_mode: "strict" } });
    expect(summarizePovRecovery(results.slice(0, 2)).state).toBe("unverified");
    expect(summarizePovRecovery(results.slice(0, 1)).state).toBe("restored");
  });

  it.each([
    [[], { state: "unverified", checkedFiles: 0, restoredFiles: 0, failureCount: 0 }],
    [[pov({ player_config_restore_state: " Restored ", player_config_checked_files: 4, player_config_restored_files: -1 })], { state: "restored", checkedFiles: 4, restoredFiles: 0, failureCount: 0 }],
    [[pov({ player_config_restore_verified: true, player_config_restored: false, player_config_restore_failures: ["a", "b"] })], { state: "failed", checkedFiles: 0, restoredFiles: 0, failureCount: 2 }],
    [[pov({ player_config_restore_verified: true, player_config_restored: true })], { state: "restored", checkedFiles: 0, restoredFiles: 0, failureCount: 0 }],
  ])("config recovery of %j", (results, expected) => {
    expect(summarizeConfigRecovery(results)).toEqual(expected);
  });

  it.each([
    [null, [pov({ pov_enabled: true, pov_restore_verified: true })], "restore_pending"],
    [null, [pov({ pov_enabled: true })], "unverified"],
    [null, [pov({ player_config_restore_state: "restored" })], "completed"],
    [null, [pov({ player_config_restore_state: "not_needed" })], "not_needed"],
    [null, [pov({ player_config_restore_state: "not_needed", pov_enabled: true, pov_restore_verified: true, pov_restored: true })], "completed"],
    [null, [pov({ player_config_restore_state: "FAILED" })], "restore_pending"],
    [{ restore_required: true }, [], "restore_pending"],
    [{ fetch_failed: true }, [], "unverified"],
    [{}, [], "completed"],
  ])("abort outcome with status %j", (status, results, expected) => {
    expect(abortOutcome(status, results)).toBe(expected);
  });

  it.each([
    [true, true, true, "", "app.unexpectedCs2ExitBothPending"],
    [true, false, false, "", "app.unexpectedCs2ExitConfigPending"],
    [false, true, true, "", "app.unexpectedCs2ExitPovPending"],
    [false, true, false, "SEMANTIC", "app.unexpectedCs2ExitRecoveredWithPovCleanup"],
    [false, true, false, "strict", "app.unexpectedCs2ExitRecoveredWithPovStrict"],
    [false, true, false, "none", "app.unexpectedCs2ExitRecoveredWithPovNoChange"],
    [false, true, false, undefined, "app.unexpectedCs2ExitRecoveredWithPov"],
    [false, false, true, "strict", "app.unexpectedCs2ExitRecovered"],
  ])("game exit message: config %s, pov %s, pov pending %s, mode %s", (configRecoveryNeeded, povEnabled, povRecoveryNeeded, povRecoveryMode, key) => {
    expect(unexpectedExitMessageKey({ configRecoveryNeeded, povEnabled, povRecoveryNeeded, povRecoveryMode })).toBe(key);
  });
});
