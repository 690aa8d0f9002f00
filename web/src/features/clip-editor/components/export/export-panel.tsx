// The export settings: size, frame rate, frame blending, sharpening, encoder, range, folder and
// file name, the start button and the recent exports. Its texts are shown in Chinese in both
// languages, like the inspector's.
import { Check, Copy, FolderOpen, Loader2, RefreshCw } from "lucide-react";
import { useState } from "react";
import { SharpenControl, TweenforgeEnableDialog } from "../../../../components/ui/export";
import { errorCodeText } from "../../../../lib/api-error";
import { desktopBridge } from "../../../../lib/desktop-bridge";
import { copyText, formatExportError } from "../../../../lib/export";
import { useT } from "../../../../lib/i18n/use-t";
import { sniplineApi } from "../../api/snipline-api";
import type { AssetController } from "../../hooks/use-asset-controller";
import type { FfmpegGate } from "../../hooks/use-ffmpeg-gate";
import type { useProjectExport } from "../../hooks/use-project-export";
import type { EncoderProbe } from "../../../../lib/api/snipline";
import type { OutputSettings } from "../../lib/project-body";
import { defaultExportDir, evenResolutionProblem, exportFilename, exportRange } from "../../lib/export-rules";
import {
  canExport,
  encoderProbeText,
  fpsFromInput,
  frameBlendBlock,
  frameBlendSources,
  historyFileName,
  historyStatusWord,
  historyTime,
  outputValues,
  rangeEdits,
  selectionSpan,
  sizeFromInput,
} from "../../lib/export-panel-rules";
import { ENCODERS, RESOLUTION_PRESETS } from "../../lib/project-contract";
import { timelineLength } from "../../lib/timeline-layout";
import { editorProjectStore, useEditorProjectStore } from "../../stores/use-editor-project-store";
import { useEditorStore } from "../../stores/use-editor-store";
import { CollapsibleSection } from "../inspector/controls";
import { exampleFolder } from "../../../../lib/platform";

const ENCODER_LABELS: Record<string, string> = {
  auto: "自动（主显卡硬编 → x264 保底）",
  h264_nvenc: "NVIDIA NVENC",
  h264_qsv: "Intel Quick Sync (QSV)",
  h264_amf: "AMD AMF",
  libx264: "x264 软件（CPU）",
};
const BLOCK_KEYS = { unavailable: "snipline.tweenforgeUnavailable", unknownFps: "snipline.tweenforgeBlockedUnknownFps", mixedFps: "snipline.tweenforgeBlockedMixedFps" } as const;
const DIR_PLACEHOLDER = exampleFolder("exports");

export interface ExportPanelProps {
  gate: FfmpegGate;
  exportFlow: ReturnType<typeof useProjectExport>;
  assets: AssetController;
  exportableClipCount: number;
  onStart(): void;
}

export function ExportPanel({ gate, exportFlow, assets, exportableClipCount, onStart }: ExportPanelProps) {
  const t = useT();
  const body = useEditorProjectStore((s) => s.body);
  const projectName = useEditorProjectStore((s) => s.projectName);
  const mediaCache = useEditorProjectStore((s) => s.mediaCache);
  const patchOutput = useEditorProjectStore((s) => s.patchOutput);
  const playhead = useEditorStore((s) => s.playheadSec);
  const selectedClipId = useEditorStore((s) => s.selectedClipId);
  const selectedClipIds = useEditorStore((s) => s.selectedClipIds);
  const [blendConfirm, setBlendConfirm] = useState(false);
  const [probing, setProbing] = useState(false);
  const [probe, setProbe] = useState<EncoderProbe | null>(null);
  const [probeError, setProbeError] = useState("");
  const [sizeText, setSizeText] = useState<{ width: string; height: string } | null>(null);
  const output: Partial<OutputSettings> = body?.output ?? {};
  const values = outputValues(output);
  const length = timelineLength(body);
  const range = exportRange(output, length);
  const edits = rangeEdits(length);
  const span = selectionSpan(body, selectedClipIds.length ? selectedClipIds : selectedClipId ? [selectedClipId] : []);
  const dir = String(output.dir ?? "");
  const hint = defaultExportDir(body, mediaCache);
  const filename = exportFilename(body?.output, projectName).replace(/\.mp4$/i, "");
  const shownWidth = sizeText?.width ?? String(values.width);
  const shownHeight = sizeText?.height ?? String(values.height);
  const sizeProblem = evenResolutionProblem({ width: Number(shownWidth), height: Number(shownHeight) });
  const block = frameBlendBlock(gate.tweenforgeAvailable, frameBlendSources(body, mediaCache, (id) => assets.assetById(id)?.fps));
  const exportPossible = canExport({ clipCount: exportableClipCount, dir, hint, filename, rangeValid: range.rangeValid, width: shownWidth, height: shownHeight });
  const setOutput = (patch: Partial<OutputSettings>) => editorProjectStore.getState().patchOutput(patch);

  const commitSize = (key: "width" | "height", text: string) => {
    setSizeText({ width: shownWidth, height: shownHeight, [key]: text });
    patchOutput({ [key]: key === "width" ? sizeFromInput(text, 320, 7680, 1920) : sizeFromInput(text, 180, 4320, 1080) });
  };
  const runProbe = async () => {
    setProbing(true);
    setProbeError("");
    try {
      setProbe(await sniplineApi.detectEncoder());
    } catch (error) {
      const detail = (error as { response?: { data?: { detail?: unknown } } })?.response?.data?.detail;
      setProbe(null);
      setProbeError(typeof detail === "string" && detail ? detail : (error as Error)?.message || "编码器检测失败");
    } finally {
      setProbing(false);
    }
  };
  const chooseFolder = async () => {
    if (!desktopBridge) return;
    const chosen = await desktopBridge.chooseDirectory(dir || hint, "选择导出文件夹").catch(() => "");
    if (chosen) setOutput({ dir: chosen });
  };
  const reveal = async (path: string) => {
    const shown = desktopBridge ? await desktopBridge.showItemInFolder(path).catch(() => false) : false;
    if (!shown) await copyText(path, { bridge: desktopBridge, clipboard: navigator.clipboard ?? null });
  };
  const probeSummary = probe ? encoderProbeText(probe) : null;
  const history = exportFlow.exportHistory.slice(0, 6);

  return (
    <div className="snipline-panel snipline-export-panel" data-testid="snipline-export-panel">
      <CollapsibleSection title="导出规格">
        <div className="snipline-chip-row">
          {RESOLUTION_PRESETS.map((p) => {
            const on = values.width === p.width && values.height === p.height;
            return (
              <button
                key={p.id}
                type="button"
                className={`snipline-chip${on ? " is-active" : ""}`}
                aria-pressed={on}
                onClick={() => {
                  setSizeText(null);
                  patchOutput({ width: p.width, height: p.height });
                }}
              >
                {p.id}
              </button>
            );
          })}
        </div>
        <div className="snipline-size-row">
          <label className="snipline-field">
            <span>宽</span>
            <input type="number" min={320} max={7680} step={2} value={shownWidth} aria-invalid={sizeProblem !== null} className={sizeProblem ? "is-invalid" : ""} onChange={(e) => commitSize("width", e.target.value)} />
          </label>
          <label className="snipline-field">
            <span>高</span>
            <input type="number" min={180} max={4320} step={2} value={shownHeight} aria-invalid={sizeProblem !== null} className={sizeProblem ? "is-invalid" : ""} onChange={(e) => commitSize("height", e.target.value)} />
          </label>
          <label className="snipline-field">
            <span>工程帧率 (FPS)</span>
            <input type="number" min={1} max={1000} step={1} aria-label="工程帧率" value={values.fps} onChange={(e) => patchOutput({ fps: fpsFromInput(e.target.value) })} />
          </label>
        </div>
        {sizeProblem && (
          <p className="snipline-error-text" role="alert">
            {errorCodeText(sizeProblem.code, t, sizeProblem.params)}
          </p>
        )}
        <div className="snipline-blend">
          <div>
            <strong>{t("snipline.tweenforgeTitle")}</strong>
            <p className="snipline-note">{t("snipline.tweenforgeHint")}</p>
            {block && <p className="snipline-note">{t(BLOCK_KEYS[block])}</p>}
            {values.tweenforge && <p className="snipline-note">{t("snipline.tweenforgeLockedPlan")}</p>}
          </div>
          <button
            type="button"
            className={`snipline-check${values.tweenforge ? " is-active" : ""}`}
            aria-pressed={values.tweenforge}
            aria-label={t("snipline.tweenforgeTitle")}
            disabled={block !== null}
            onClick={() => (values.tweenforge ? patchOutput({ tweenforge_enabled: false }) : setBlendConfirm(true))}
          >
            {values.tweenforge && <Check size={12} aria-hidden />}
          </button>
        </div>
        <SharpenControl t={t} available={gate.sharpenAvailable} legacy={gate.legacySharpen} enabled={values.sharpen} amount={values.sharpenAmount} onChange={(patch) => patchOutput(patch)} />
        <div className="snipline-chip-row">
          {(
            [
              ["quality", "高质量"],
              ["fast", "快速导出"],
            ] as const
          ).map(([id, label]) => (
            <button key={id} type="button" className={`snipline-chip${values.tier === id ? " is-active" : ""}`} aria-pressed={values.tier === id} onClick={() => patchOutput({ encoder_tier: id })}>
              {label}
            </button>
          ))}
        </div>
      </CollapsibleSection>
      <CollapsibleSection title="视频编码" defaultOpen={false}>
        <div className="snipline-size-row">
          <select aria-label="视频编码" value={values.encoder} onChange={(e) => patchOutput({ encoder: e.target.value })}>
            {ENCODERS.map((id) => (
              <option key={id} value={id}>
                {ENCODER_LABELS[id]}
              </option>
            ))}
          </select>
          <button type="button" className="btn btn-secondary btn-sm" disabled={probing} onClick={() => void runProbe()}>
            {probing ? (
              <>
                <Loader2 size={12} className="spin" aria-hidden /> 检测中
              </>
            ) : (
              "检测"
            )}
          </button>
        </div>
        {probeSummary ? (
          <p className="snipline-note" data-testid="snipline-encoder-probe">
            自动选择：{probeSummary.selected}
            <br />
            {probeSummary.line}
          </p>
        ) : probeError ? (
          <p className="snipline-error-text">{probeError}</p>
        ) : (
          <p className="snipline-note">硬件编码能显著降低导出时的 CPU 占用；点击检测确认本机可用项。</p>
        )}
      </CollapsibleSection>
      <CollapsibleSection title="导出范围" defaultOpen={false}>
        <div className="snipline-chip-row">
          <button type="button" className={`snipline-chip${range.rangeMode === "full" ? " is-active" : ""}`} aria-pressed={range.rangeMode === "full"} onClick={() => patchOutput({ range_mode: "full" })}>
            完整时间轴
          </button>
          <button type="button" className={`snipline-chip${range.rangeMode === "custom" ? " is-active" : ""}`} aria-pressed={range.rangeMode === "custom"} onClick={() => patchOutput({ range_mode: "custom" })}>
            自定义范围
          </button>
        </div>
        {range.rangeMode === "custom" && (
          <>
            <div className="snipline-size-row">
              <label className="snipline-field">
                <span>开始时间</span>
                <input type="number" min={0} max={edits.E} step={0.1} value={range.rangeStartSec.toFixed(1)} onChange={(e) => patchOutput(edits.setStart(e.target.value === "" ? NaN : Number(e.target.value), range.rangeEndSec))} />
              </label>
              <label className="snipline-field">
                <span>结束时间</span>
                <input type="number" min={0.1} max={edits.E} step={0.1} value={range.rangeEndSec.toFixed(1)} onChange={(e) => patchOutput(edits.setEnd(e.target.value === "" ? NaN : Number(e.target.value), range.rangeStartSec))} />
              </label>
            </div>
            <div className="snipline-chip-row">
              <button type="button" className="btn btn-secondary btn-sm" onClick={() => patchOutput(edits.setStart(playhead, range.rangeEndSec))}>
                开始点设为播放头
              </button>
              <button type="button" className="btn btn-secondary btn-sm" onClick={() => patchOutput(edits.setEnd(playhead, range.rangeStartSec))}>
                结束点设为播放头
              </button>
              <button type="button" className="btn btn-secondary btn-sm" disabled={!span} onClick={() => span && patchOutput(edits.setBoth(span.start, span.end))}>
                使用时间轴选区
              </button>
            </div>
          </>
        )}
      </CollapsibleSection>
      <CollapsibleSection title="输出路径">
        <label className="snipline-field">
          <span>文件夹（绝对路径）</span>
          <span className="snipline-size-row">
            <input value={dir} placeholder={hint || DIR_PLACEHOLDER} onChange={(e) => setOutput({ dir: e.target.value })} />
            {desktopBridge && (
              <button type="button" className="btn btn-secondary btn-sm" title="选择导出文件夹" aria-label="选择导出文件夹" onClick={() => void chooseFolder()}>
                <FolderOpen size={13} aria-hidden />
              </button>
            )}
          </span>
        </label>
        {!dir && hint && <p className="snipline-note">留空将使用：{hint}</p>}
        <label className="snipline-field">
          <span>文件名</span>
          <input value={filename} onChange={(e) => setOutput({ filename: e.target.value })} />
        </label>
      </CollapsibleSection>
      <p className="snipline-note">视频主轨、裁切、转场、叠加层、音频与调色将统一导出为 MP4。</p>
      {exportFlow.exportError && (
        <p className="snipline-error-text" role="alert">
          {exportFlow.exportError}
        </p>
      )}
      <button type="button" className="btn btn-primary btn-md snipline-export-start" disabled={!exportPossible || exportFlow.exporting} onClick={onStart}>
        {exportFlow.exporting ? "导出中…" : "使用 FFmpeg 导出"}
      </button>
      {exportableClipCount === 0 && <p className="snipline-note">请先在视频轨添加片段</p>}
      <CollapsibleSection title="最近导出" defaultOpen={false}>
        <div className="snipline-size-row">
          <span className="snipline-note">当前工程最近的导出任务</span>
          <button type="button" className="btn btn-ghost btn-sm" title="刷新导出历史" aria-label="刷新导出历史" onClick={() => void exportFlow.loadExportHistory()}>
            <RefreshCw size={12} aria-hidden />
          </button>
        </div>
        {history.length === 0 ? (
          <p className="snipline-note">还没有导出记录</p>
        ) : (
          <ul className="snipline-history" data-testid="snipline-export-history">
            {history.map((entry) => {
              const status = String(entry.status ?? "");
              const path = String(entry.output_path ?? "");
              const second = status === "error" || status === "interrupted" ? formatExportError(entry.error, t) || "-" : path || "-";
              return (
                <li key={String(entry.export_id ?? entry.id)} className={`snipline-history-row is-${["done", "error", "cancelled"].includes(status) ? status : "other"}`}>
                  <span className="snipline-history-dot" aria-hidden />
                  <span className="snipline-history-name">{historyFileName(entry)}</span>
                  <span className="snipline-history-status">{historyStatusWord(status)}</span>
                  <span className="snipline-history-line">{second}</span>
                  <span className="snipline-history-time">{historyTime(entry)}</span>
                  {status === "done" && path && (
                    <span className="snipline-history-actions">
                      <button type="button" className="btn btn-ghost btn-sm" onClick={() => void reveal(path)}>
                        在文件夹中显示
                      </button>
                      <button type="button" className="btn btn-ghost btn-sm" onClick={() => void copyText(path, { bridge: desktopBridge, clipboard: navigator.clipboard ?? null })}>
                        <Copy size={11} aria-hidden /> 复制
                      </button>
                    </span>
                  )}
                </li>
              );
            })}
          </ul>
        )}
      </CollapsibleSection>
      <TweenforgeEnableDialog
        open={blendConfirm}
        onConfirm={() => {
          setBlendConfirm(false);
          patchOutput({ tweenforge_enabled: true });
        }}
        onCancel={() => setBlendConfirm(false)}
      />
    </div>
  );
}
