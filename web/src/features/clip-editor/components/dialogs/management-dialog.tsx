// Project management: the preview proxy cache, the project's snapshots and lightweight project files.
// Its texts are shown in Chinese in both languages.
import { FolderOpen, Loader2, RefreshCw, X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";
import { desktopBridge } from "../../../../lib/desktop-bridge";
import { sniplineApi } from "../../api/snipline-api";
import type { ProjectFileExport, ProjectFileImport, ProxyCacheState, Snapshot } from "../../../../lib/api/snipline";
import { isRecord } from "../../../../lib/api/narrow";
import { actionFailureText, formatBytes, SNAPSHOT_REASONS } from "../../lib/dialog-formats";
import type { ProjectActions } from "../../lib/project-actions";
import { projectDate } from "../../lib/project-actions";
import { useEditorProjectStore } from "../../stores/use-editor-project-store";
import { PROJECT_FILE_ACCEPT } from "../project/project-manager";
import { useDialogFocus } from "../../../../components/ui/use-dialog-focus";

const RESOLUTIONS = [540, 720, 1080, 1440];

type FileResult = { kind: "export"; data: ProjectFileExport } | { kind: "import"; data: ProjectFileImport } | null;

export function ManagementDialog({ open, onClose, actions }: { open: boolean; onClose: () => void; actions: ProjectActions }) {
  const projectId = useEditorProjectStore((s) => s.projectId);
  const panel = useRef<HTMLDivElement>(null);
  useDialogFocus(panel, open, { onEscape: onClose });
  const [cache, setCache] = useState<ProxyCacheState | null>(null);
  const [snapshots, setSnapshots] = useState<Snapshot[]>([]);
  const [resolution, setResolution] = useState(720);
  const [error, setError] = useState("");
  const [running, setRunning] = useState<string | null>(null);
  const [fileResult, setFileResult] = useState<FileResult>(null);
  const importInput = useRef<HTMLInputElement | null>(null);

  const load = useCallback(async () => {
    setError("");
    try {
      const [c, s] = await Promise.all([sniplineApi.getProxyCache(), projectId !== null ? sniplineApi.listSnapshots(projectId) : Promise.resolve([])]);
      setCache(c);
      setSnapshots(s);
      setResolution(c.resolution || 720);
    } catch {
      setError("读取管理信息失败，请稍后重试。");
    }
  }, [projectId]);
  useEffect(() => {
    if (open) void load();
  }, [open, load]);
  if (!open) return null;

  // Runs one action at a time; an answer `ok: false` counts as a failure.
  const run = async <T,>(name: string, fn: () => Promise<T>, fallback = "操作失败，请稍后重试。"): Promise<T | null> => {
    if (running) return null;
    setRunning(name);
    setError("");
    try {
      const answer = await fn();
      if (isRecord(answer) && answer.ok === false) throw answer;
      await load();
      return answer;
    } catch (e) {
      setError(actionFailureText(e, fallback));
      return null;
    } finally {
      setRunning(null);
    }
  };
  const exportFile = async () => {
    setFileResult(null);
    // A cancelled choice of folder is no failure.
    const answer = await run(
      "export",
      async () => {
        const result = await actions.exportFile();
        return result.cancelled ? { cancelled: true as const } : result;
      },
      "轻量工程文件导出失败，请稍后重试。",
    );
    if (answer && !("cancelled" in answer && answer.cancelled)) setFileResult({ kind: "export", data: answer.data ?? {} });
  };
  const importFile = async (file: File | undefined) => {
    if (importInput.current) importInput.current.value = "";
    if (!file) return;
    setFileResult(null);
    const answer = await run("import", () => actions.importFile(file), "轻量工程文件导入失败，请检查文件是否有效。");
    if (answer) setFileResult({ kind: "import", data: answer.data ?? { id: null, body: undefined } });
  };
  const orphanFiles = Number(cache?.orphan_files);
  return (
    <div className="modal-backdrop snipline-modal-backdrop" style={{ zIndex: 100 }}>
      <div className="modal-panel snipline-management" role="dialog" aria-modal="true" aria-label="Snipline 工程管理" ref={panel}>
        <div className="modal-header">
          <h2 className="modal-title">Snipline 工程管理</h2>
          <button type="button" className="snipline-tool-button" disabled={running !== null} onClick={() => void load()}>
            <RefreshCw size={14} className={running ? "spin" : ""} aria-hidden /> 刷新
          </button>
          <button type="button" className="modal-close" aria-label="关闭" title="关闭" onClick={onClose}>
            <X size={16} aria-hidden />
          </button>
        </div>
        <div className="modal-body snipline-manager-body">
          {error && (
            <p className="snipline-alert" role="alert">
              {error}
            </p>
          )}
          <section className="snipline-card">
            <h3>代理与缓存</h3>
            <dl className="snipline-figures">
              <div><dt>当前代理空间</dt><dd>{formatBytes(cache?.proxy_bytes)}</dd></div>
              <div><dt>当前分段</dt><dd>{cache?.proxy_files ?? "—"}</dd></div>
              <div><dt>可清理</dt><dd>{formatBytes(cache?.orphan_bytes)}</dd></div>
              <div><dt>需代理素材</dt><dd>{cache?.proxy_required_assets ?? "—"}</dd></div>
            </dl>
            <div className="snipline-inline">
              <label className="snipline-inline">
                预览最长边
                <select value={resolution} onChange={(e) => setResolution(Number(e.target.value))}>
                  {RESOLUTIONS.map((r) => (
                    <option key={r} value={r}>{`${r}p`}</option>
                  ))}
                </select>
              </label>
              <button type="button" className="btn btn-secondary btn-sm" disabled={running !== null} onClick={() => void run("settings", () => sniplineApi.updateProxySettings(resolution))}>
                保存设置
              </button>
              <button type="button" className="btn btn-secondary btn-sm" disabled={running !== null} onClick={() => void run("regenerate", () => sniplineApi.regenerateProxyCache())}>
                {running === "regenerate" ? "正在清空缓存…" : "清空并按需重建"}
              </button>
              <button type="button" className="btn btn-secondary btn-sm" disabled={running !== null || !(orphanFiles > 0)} onClick={() => void run("cleanup", () => sniplineApi.cleanupProxyCache())}>
                清理无用代理
              </button>
            </div>
            <p className="snipline-note">代理会在播放头到达对应位置时按需生成；切换分辨率会清空旧分段。</p>
          </section>
          <section className="snipline-card">
            <h3>工程历史版本</h3>
            <p className="snipline-muted">保留最近 50 个快照；导出前版本会单独标记</p>
            {snapshots.length === 0 ? (
              <p className="snipline-empty">保存工程或开始导出后，这里会出现可恢复的版本。</p>
            ) : (
              <ul className="snipline-snapshot-list">
                {snapshots.map((s) => (
                  <li key={String(s.id)} className="snipline-snapshot-row">
                    <span className={`snipline-badge${s.reason === "before_export" ? " is-highlight" : ""}`}>{SNAPSHOT_REASONS[String(s.reason)] ?? "快照"}</span>
                    <span>{projectDate(s.created_at, "zh", true)}</span>
                    <button type="button" className="btn btn-secondary btn-sm" disabled={running !== null} onClick={() => void run("restore", () => actions.restoreSnapshot(s.id))}>
                      恢复
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </section>
          <section className="snipline-card">
            <h3>
              轻量工程文件 <span className="snipline-badge">.snipline</span>
            </h3>
            <p className="snipline-muted">只保存剪辑结构、素材链接、来源语义和内容校验信息，不复制视频、音频或图片。换电脑后即使素材缺失，工程也能打开；通过“重新定位”指定同一素材并校验通过后即可恢复。</p>
            <div className="snipline-inline">
              <button type="button" className="btn btn-secondary btn-sm" disabled={running !== null || projectId === null} onClick={() => void exportFile()}>
                {running === "export" ? (
                  <>
                    <Loader2 size={12} className="spin" aria-hidden /> 正在写入…
                  </>
                ) : (
                  "选择位置并导出"
                )}
              </button>
              <button type="button" className="btn btn-secondary btn-sm" disabled={running !== null} onClick={() => importInput.current?.click()}>
                导入工程文件
              </button>
              <input ref={importInput} type="file" hidden accept={PROJECT_FILE_ACCEPT} data-testid="snipline-management-import" onChange={(e) => void importFile(e.target.files?.[0])} />
            </div>
            {fileResult?.kind === "export" && (
              <div className="snipline-file-result" data-testid="snipline-file-result">
                <p>{fileResult.data.saved_path ? `已保存：${fileResult.data.saved_path}` : `工程文件已生成（${formatBytes(fileResult.data.file_size)}）`}</p>
                <p className="snipline-muted">{`${Number(fileResult.data.asset_count) || 0} 个素材引用`}</p>
                {desktopBridge && fileResult.data.saved_path ? (
                  <button type="button" className="btn btn-ghost btn-sm" onClick={() => void desktopBridge!.showItemInFolder(fileResult.data.saved_path!)}>
                    <FolderOpen size={12} aria-hidden /> 打开所在文件夹
                  </button>
                ) : null}
                {!fileResult.data.saved_path && fileResult.data.download_url ? (
                  <a href={String(fileResult.data.download_url)} download>
                    下载工程文件
                  </a>
                ) : null}
              </div>
            )}
            {fileResult?.kind === "import" && (
              <p className="snipline-file-result" data-testid="snipline-file-result">{`工程已导入：${Number(fileResult.data.asset_count) || 0} 个素材引用，${Number(fileResult.data.offline_asset_count) || 0} 个素材等待重新定位。`}</p>
            )}
          </section>
        </div>
      </div>
    </div>
  );
}
