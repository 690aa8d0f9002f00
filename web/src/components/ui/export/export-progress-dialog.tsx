// The export progress dialog shared by the montage studio and the clip editor.
import { CheckCircle2, Copy, FolderOpen, Loader2, XCircle } from "lucide-react";
import { apiClient } from "../../../lib/api-client";
import { desktopBridge } from "../../../lib/desktop-bridge";
import { copyText, exportPercent, exportStageLabel, type ExportJob, type ExportPhase, formatClock } from "../../../lib/export";
import { useT } from "../../../lib/i18n/use-t";
import { Button } from "../button";
import { ModalDialog } from "../modal-dialog";
import "./export-dialogs.css";

export interface ExportProgressDialogProps {
  phase?: ExportPhase;
  result?: ExportJob | null;
  error?: string;
  onClose?: () => void;
  onCancel?: (() => void) | null;
  variant?: "snipline" | "montage";
  // The job's state could not be read lately: said so, and the dialog may be closed meanwhile.
  statusUnknown?: boolean;
}

const TEXTS = {
  montage: { running: "正在导出合辑…", runningSub: "FFmpeg 真实合成 · 请保持程序运行", doneSub: "合辑已保存到指定目录", steps: "片段 · 转场 · 片头片尾 · 音频 · 成片校验", back: "返回合辑工作台" },
  snipline: { running: "正在导出成片…", runningSub: "FFmpeg 真实合成 · 预览不参与导出", doneSub: "FFmpeg 真实合成 · 预览不参与导出", steps: "视频 · 转场 · 叠加层 · 音频 · 调色", back: "返回 Snipline 首页" },
} as const;

const fileNameOf = (path: string) => path.split(/[\\/]/).pop() || "";

async function revealOutput(path: string) {
  const bridge = desktopBridge;
  let revealed = false;
  if (bridge) {
    try {
      revealed = await bridge.showItemInFolder(path);
    } catch {
      revealed = false;
    }
  }
  if (!revealed) await apiClient.post("/reveal-file-in-explorer", { path }).catch(() => undefined);
}

export function ExportProgressDialog({ phase = "idle", result = null, error = "", onClose, onCancel = null, variant = "snipline", statusUnknown = false }: ExportProgressDialogProps) {
  const t = useT();
  if (phase === "idle") return null;
  const text = TEXTS[variant];
  const interrupted = phase === "error" && result?.status === "interrupted";
  const title = phase === "running" ? text.running : phase === "done" ? "导出完成" : phase === "cancelled" ? "导出已取消" : interrupted ? t("montage.exportInterruptedTitle") : "导出失败";
  const subtitle = variant === "montage" && phase !== "running" ? text.doneSub : phase === "running" ? text.runningSub : text.doneSub;
  const percent = exportPercent(result?.progress);
  const remaining = Number(result?.estimated_remaining_seconds);
  // A job that waits in the queue (or has not begun to make progress) has no estimate yet, even
  // where the backend answers 0 for it.
  const remainingKnown = result?.status === "running" && Number.isFinite(remaining) && remaining >= 0 && (remaining > 0 || percent > 0);
  const processed = Number(result?.processed_frames);
  const total = Number(result?.total_frames);
  const warning = result?.encoder_warning;
  const outputPath = String(result?.output_path ?? "");
  return (
    <ModalDialog open onClose={onClose} title={title} subtitle={subtitle} maxWidth="lg" fillHeight={false} closable={phase !== "running" || statusUnknown} closeLabel="关闭导出窗口" zIndex={120}>
      <div className="export-progress" aria-label="导出进度" role="group">
        {phase === "running" && (
          <>
            <div className="export-progress-head">
              <Loader2 className="export-spin" size={18} aria-hidden />
              <span className="export-progress-steps">{text.steps}</span>
            </div>
            <div className="export-progress-stage" data-testid="export-stage">
              {exportStageLabel(result)} · 任务 #{String(result?.export_id ?? result?.id ?? "-")}
            </div>
            {statusUnknown && (
              <p className="export-progress-warning" role="status" data-testid="export-status-unknown">
                {t("montage.exportStatusUnknown")}
              </p>
            )}
            <div className="export-progress-bar" aria-hidden>
              <div style={{ width: `${Math.max(4, percent)}%` }} />
            </div>
            <div className="export-progress-numbers">
              <span data-testid="export-percent">{percent}%</span>
              <span>已用时间 {formatClock(result?.elapsed_seconds)}</span>
              <span>{remainingKnown ? `预计剩余 ${formatClock(remaining)}` : "正在计算剩余时间"}</span>
            </div>
            <div className="export-progress-frames">
              {Number.isFinite(processed) && Number.isFinite(total) && total > 0 ? `Blur 帧进度 ${processed} / ${total}` : "请稍候，导出正在后台执行…"}
            </div>
            {warning?.code === "NVIDIA_DRIVER_TOO_OLD" && (
              <div className="export-progress-warning" role="note">
                <p>检测到 NVIDIA 驱动版本过低，已自动切换至 CPU 编码。导出速度会明显变慢，建议更新驱动后重试。</p>
                {warning.found_nvenc_api && warning.required_nvenc_api && <p>{`当前 NVENC API ${warning.found_nvenc_api}，要求 ${warning.required_nvenc_api}。`}</p>}
                {warning.minimum_driver_version && <p>{`建议 NVIDIA 驱动升级至 ${warning.minimum_driver_version} 或更高版本。`}</p>}
              </div>
            )}
            {onCancel && (
              <div className="export-progress-actions">
                <Button variant="danger" onClick={onCancel}>
                  取消导出
                </Button>
              </div>
            )}
          </>
        )}
        {phase === "done" && (
          <>
            <div className="export-progress-done">
              <CheckCircle2 size={20} aria-hidden />
              <div>
                <div className="export-progress-file">{fileNameOf(outputPath) || "export.mp4"}</div>
                <div className="export-progress-path">{outputPath}</div>
              </div>
            </div>
            <div className="export-progress-actions">
              <Button variant="secondary" onClick={() => void revealOutput(outputPath)}>
                <FolderOpen size={14} aria-hidden /> 打开文件夹
              </Button>
              <Button variant="secondary" onClick={() => void copyText(outputPath, { bridge: desktopBridge, clipboard: globalThis.navigator?.clipboard })}>
                <Copy size={14} aria-hidden /> 复制路径
              </Button>
              <Button onClick={onClose}>{text.back}</Button>
            </div>
          </>
        )}
        {(phase === "cancelled" || phase === "error") && (
          <>
            <div className={`export-progress-stopped ${phase === "error" ? "is-error" : ""}`}>
              <XCircle size={20} aria-hidden />
              <p data-testid="export-error">{phase === "cancelled" ? "导出任务已停止，未生成新的成片。" : error || "导出失败"}</p>
            </div>
            <div className="export-progress-actions">
              <Button onClick={onClose}>关闭</Button>
            </div>
          </>
        )}
      </div>
    </ModalDialog>
  );
}
