// OBS status as the backend reports it and the calibration rows built from it. The rows
// decide the issue count, whether the fix can run, and the guide page's OBS summary.
import { encoderDisplayName, isEncoderSet, isHardwareEncoder } from "./encoder-display";

import type { ObsStatus } from "../../../../lib/api/settings";

export type { ObsStatus } from "../../../../lib/api/settings";

export type RowState = "ok" | "issue" | "skip" | "info";

export interface CalibrationRow {
  id: "canvas" | "output" | "scene" | "capture" | "stretch" | "outputMode" | "encoder" | "format" | "quality" | "outputDir";
  labelKey: string;
  value: string;
  state: RowState;
  issue?: { key: string; params?: Record<string, unknown> };
  advisory?: boolean;
  // An advisory encoder row lets the fix run only when the streaming encoder is a hardware one.
  fixable: boolean;
  path?: string;
}

const size = (w: unknown, h: unknown) => `${typeof w === "number" ? w : "?"}×${typeof h === "number" ? h : "?"}`;

export function calibrationRows(status: ObsStatus, encoderFallback = "Unknown"): CalibrationRow[] {
  const monitor = status.monitor ?? {};
  const video = status.video ?? {};
  const scene = status.scene ?? {};
  const rec = status.recording ?? {};
  const mw = monitor.width;
  const mh = monitor.height;
  const resIssue = { key: "obscfg.resShouldBe", params: { w: mw ?? "?", h: mh ?? "?" } };
  const matchesMonitor = (w: unknown, h: unknown) => typeof mw === "number" && typeof mh === "number" && w === mw && h === mh;
  const row = (r: Omit<CalibrationRow, "fixable"> & { fixable?: boolean }): CalibrationRow => ({ fixable: r.state === "issue", ...r });

  const rows: CalibrationRow[] = [];
  const canvasOk = matchesMonitor(video.base_width, video.base_height);
  rows.push(row({ id: "canvas", labelKey: "obscfg.rowCanvas", value: size(video.base_width, video.base_height), state: canvasOk ? "ok" : "issue", issue: canvasOk ? undefined : resIssue }));
  const outputOk = matchesMonitor(video.output_width, video.output_height);
  rows.push(row({ id: "output", labelKey: "obscfg.rowOutput", value: size(video.output_width, video.output_height), state: outputOk ? "ok" : "issue", issue: outputOk ? undefined : resIssue }));

  const sceneOk = Boolean(scene.dedicated_scene_exists);
  rows.push(row({ id: "scene", labelKey: "obscfg.rowScene", value: "", state: sceneOk ? "ok" : "issue", issue: sceneOk ? undefined : { key: "obscfg.sceneIssue" } }));
  const captureOk = Boolean(scene.capture_source_exists);
  rows.push(
    row({ id: "capture", labelKey: "obscfg.rowCapture", value: "", state: !sceneOk ? "skip" : captureOk ? "ok" : "issue", issue: sceneOk && !captureOk ? { key: "obscfg.captureIssue" } : undefined }),
  );
  const stretchOk = Boolean(scene.source_fit_to_canvas);
  rows.push(
    row({
      id: "stretch",
      labelKey: "obscfg.rowStretch",
      value: "",
      state: !sceneOk || !captureOk ? "skip" : stretchOk ? "ok" : "issue",
      issue: sceneOk && captureOk && !stretchOk ? { key: "obscfg.stretchIssue" } : undefined,
    }),
  );

  const mode = rec.output_mode ?? "";
  const modeOk = mode === "Simple";
  rows.push(row({ id: "outputMode", labelKey: "obscfg.rowOutputMode", value: mode || "—", state: modeOk ? "ok" : "issue", issue: modeOk ? undefined : { key: "obscfg.outputModeIssue" } }));

  const encoderSet = isEncoderSet(rec.encoder);
  const recommendedLabel = rec.recommended_encoder?.label ?? "";
  const advisory = encoderSet && !isHardwareEncoder(rec.encoder) && Boolean(recommendedLabel);
  const encoderName = encoderDisplayName(rec.encoder, encoderFallback);
  rows.push({
    id: "encoder",
    labelKey: "obscfg.rowEncoder",
    value: encoderName,
    state: encoderSet && !advisory ? "ok" : "issue",
    advisory,
    issue: advisory
      ? { key: "obscfg.encoderRecommendationIssue", params: { current: encoderName, recommended: recommendedLabel } }
      : encoderSet
        ? undefined
        : { key: "obscfg.encoderIssue" },
    fixable: advisory ? isHardwareEncoder(rec.stream_encoder) : !encoderSet,
  });

  const format = rec.format ?? "";
  const formatOk = format === "hybrid_mp4";
  rows.push(row({ id: "format", labelKey: "obscfg.rowFormat", value: format || "—", state: formatOk ? "ok" : "issue", issue: formatOk ? undefined : { key: "obscfg.formatIssue", params: { val: format || "—" } } }));

  const quality = rec.rec_quality ?? "";
  const qualityOk = quality !== "" && quality !== "Stream";
  rows.push(
    row({
      id: "quality",
      labelKey: "obscfg.rowQuality",
      value: quality || "—",
      state: mode === "Advanced" ? "skip" : qualityOk ? "ok" : "issue",
      issue: mode !== "Advanced" && !qualityOk ? { key: "obscfg.qualityIssue" } : undefined,
    }),
  );
  rows.push({ id: "outputDir", labelKey: "obscfg.rowOutputDir", value: rec.output_path || "—", state: "info", fixable: false, path: rec.output_path || undefined });
  return rows;
}

export function issueCount(rows: CalibrationRow[]): number {
  return rows.filter((r) => r.state === "issue").length;
}

export function canFix(connected: boolean, rows: CalibrationRow[]): boolean {
  return connected && rows.some((r) => r.state === "issue" && r.fixable);
}

// The guide's summary: no issues only when every rule of a good recording setup holds.
export function obsStatusHasIssues(status: ObsStatus): boolean {
  const m = status.monitor ?? {};
  const v = status.video ?? {};
  const sc = status.scene ?? {};
  const rec = status.recording ?? {};
  const sameAsMonitor = (w: unknown, h: unknown) => typeof m.width === "number" && typeof m.height === "number" && w === m.width && h === m.height;
  const softwareWhileHardwareRecommended = !isHardwareEncoder(rec.encoder) && isHardwareEncoder(rec.recommended_encoder?.id);
  const good =
    sameAsMonitor(v.base_width, v.base_height) &&
    sameAsMonitor(v.output_width, v.output_height) &&
    Boolean(sc.dedicated_scene_exists) &&
    Boolean(sc.capture_source_exists) &&
    Boolean(sc.source_fit_to_canvas) &&
    rec.output_mode === "Simple" &&
    isEncoderSet(rec.encoder) &&
    !softwareWhileHardwareRecommended &&
    rec.format === "hybrid_mp4" &&
    rec.rec_quality !== "Stream";
  return !good;
}
