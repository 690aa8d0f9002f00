// What the export panel derives from the project: the output values, the custom range edits,
// the frame-blending sources and why blending is blocked, whether export can start, and the
// texts of the encoder probe and the export history.
import { frameRateCompatibility } from "../../../lib/export";
import type { EncoderProbe } from "../../../lib/api/snipline";
import type { ExportJob } from "../../../lib/api/exports";
import { type Body, clipsOf, metaOf, overlaysOf, tracksOf } from "./body-utils";
import type { RecordingRecord } from "./media-records";
import type { OutputSettings, VisualItem } from "./project-body";
import { clamp, numberOr } from "../../../lib/numbers";
import { clipEnd, clipStart, overlayEnd, overlayStart } from "./clip-timing";

import { ENCODERS } from "./project-contract";

export function outputValues(output: Partial<OutputSettings> | null | undefined) {
  const o: Partial<OutputSettings> = output ?? {};
  const encoder = (ENCODERS as readonly string[]).includes(String(o.encoder)) ? String(o.encoder) : "auto";
  return {
    width: clamp(numberOr(o.width, 1920), 320, 7680),
    height: clamp(numberOr(o.height, 1080), 180, 4320),
    fps: clamp(numberOr(o.fps, 60), 1, 1000),
    encoder,
    tier: o.encoder_tier === "fast" ? "fast" : "quality",
    tweenforge: o.tweenforge_enabled === true,
    sharpen: o.sharpen_enabled === true,
    sharpenAmount: numberOr(o.sharpen_amount, 0.15),
  };
}

// A typed size: the number clamped to its limits, the default when it is not a number.
export const sizeFromInput = (text: string, lo: number, hi: number, fallback: number) => {
  const n = Number(text);
  return text.trim() !== "" && Number.isFinite(n) ? clamp(n, lo, hi) : fallback;
};
export const fpsFromInput = (text: string) => {
  const n = Number(text);
  return clamp(Math.round(text.trim() !== "" && Number.isFinite(n) ? n : 60), 1, 1000);
};

// Custom range edits with E = the timeline length within 0.1 .. 86400 seconds.
export function rangeEdits(length: number) {
  const E = clamp(length, 0.1, 86400);
  const start = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? clamp(v, 0, E - 0.1) : 0);
  const end = (v: unknown, s: unknown) => (typeof v === "number" && Number.isFinite(v) ? clamp(v, start(s) + 0.1, E) : E);
  return {
    E,
    setStart: (v: unknown, currentEnd: unknown) => {
      const s = start(v);
      return { range_mode: "custom", range_start_sec: s, range_end_sec: end(currentEnd, s) };
    },
    setEnd: (v: unknown, currentStart: unknown) => ({ range_mode: "custom", range_end_sec: end(v, currentStart) }),
    setBoth: (s: unknown, e: unknown) => {
      const st = start(s);
      return { range_mode: "custom", range_start_sec: st, range_end_sec: end(e, st) };
    },
  };
}

// The earliest start to the latest end of the selected clips and overlays.
export function selectionSpan(body: Body | null, ids: string[]): { start: number; end: number } | null {
  if (!body || !ids.length) return null;
  const set = new Set(ids);
  let start = Infinity;
  let end = -Infinity;
  for (const track of tracksOf(body))
    for (const c of clipsOf(track))
      if (set.has(String(c.id))) {
        start = Math.min(start, clipStart(c));
        end = Math.max(end, clipEnd(c));
      }
  for (const o of overlaysOf(body))
    if (set.has(String(o.id))) {
      start = Math.min(start, overlayStart(o));
      end = Math.max(end, overlayEnd(o));
    }
  return Number.isFinite(start) && end > start ? { start, end } : null;
}

const firstPositive = (...values: unknown[]) => {
  for (const v of values) {
    const n = Number(v);
    if (Number.isFinite(n) && n > 0) return n;
  }
  return null;
};

const isMovingPicture = (item: VisualItem) => {
  const kind = String(metaOf(item).kind || item.type || "");
  return kind === "video" || kind === "webm" || item.source_type === "recorded_clip";
};

// One frame-rate item per video-like clip of a video track and per video overlay.
export function frameBlendSources(body: Body | null, recordings: Record<string, Partial<Pick<RecordingRecord, "fps" | "_raw">>>, assetFps: (assetId: unknown) => unknown): { fps: number | null }[] {
  if (!body) return [];
  const items: VisualItem[] = [];
  for (const track of tracksOf(body)) if (track.type === "video") items.push(...clipsOf(track).filter(isMovingPicture));
  items.push(...overlaysOf(body).filter(isMovingPicture));
  return items.map((item) => {
    const meta = metaOf(item);
    const rec = item.source_type === "recorded_clip" ? recordings[String(item.source_id)] : undefined;
    return { fps: firstPositive(meta.fps, meta.source_fps, rec?.fps, rec?._raw?.fps, assetFps(meta.asset_id)) };
  });
}

export type BlendBlock = "unavailable" | "unknownFps" | "mixedFps" | null;
export function frameBlendBlock(available: boolean, sources: { fps: number | null }[]): BlendBlock {
  if (!available) return "unavailable";
  const c = frameRateCompatibility(sources);
  if (c.compatible) return null;
  return c.hasMixedFrameRates && !c.hasUnknownFps ? "mixedFps" : "unknownFps";
}

const evenPositive = (v: number) => Number.isInteger(v) && v > 0 && v % 2 === 0;
export function canExport(a: { clipCount: number; dir: string; hint: string; filename: string; rangeValid: boolean; width: unknown; height: unknown }): boolean {
  return a.clipCount > 0 && Boolean(a.dir.trim() || a.hint) && a.filename.trim() !== "" && a.rangeValid && evenPositive(Number(a.width)) && evenPositive(Number(a.height));
}

const ENCODER_NAMES: Record<string, string> = { h264_nvenc: "NVIDIA NVENC", h264_qsv: "Intel QSV", h264_amf: "AMD AMF", libx264: "x264 CPU", none: "无可用编码器" };
export function encoderProbeText(result: EncoderProbe): { selected: string; line: string } {
  const selected = String(result.selected ?? "none");
  const hw = (Array.isArray(result.hw) ? result.hw : []).map((h) => `${String(h.codec ?? "").replace(/^h264_/, "").toUpperCase()} ${h.probe_ok ? "✓" : "×"}`);
  return { selected: ENCODER_NAMES[selected] ?? selected, line: `${hw.join(" · ")} · x264 ${result.libx264_available ? "✓" : "×"}` };
}

const STATUS_WORDS: Record<string, string> = { queued: "排队", running: "导出中", cancelling: "取消中", cancelled: "已取消", interrupted: "已中断", done: "完成", error: "失败" };
export const historyStatusWord = (status: unknown) => {
  const s = String(status ?? "");
  return s ? (STATUS_WORDS[s] ?? s) : "-";
};
export const historyFileName = (entry: ExportJob) => {
  const path = String(entry.output_path ?? "");
  return path ? path.split(/[\\/]/).pop() || path : `export-${entry.export_id ?? ""}`;
};
export function historyTime(entry: ExportJob): string {
  const d = new Date(String(entry.updated_at || entry.created_at || ""));
  if (Number.isNaN(d.getTime())) return "";
  const p = (n: number) => String(n).padStart(2, "0");
  return `${p(d.getMonth() + 1)}-${p(d.getDate())} ${p(d.getHours())}:${p(d.getMinutes())}`;
}
