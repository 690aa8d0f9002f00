// The clip editor's export: checks, save-before-export, start, progress polling, cancel and history.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { errorCodeText, formatApiError, isTransientFailure } from "../../../lib/api-error";
import { createExportPoller, type ExportJob, type ExportPhase } from "../../../lib/export";
import { useT } from "../../../lib/i18n/use-t";
import { type SniplineApi, sniplineApi } from "../api/snipline-api";
import type { Body } from "../lib/body-utils";
import type { RecordingRecord } from "../lib/media-records";
import type { OutputSettings } from "../lib/project-body";
import { defaultExportDir, evenResolutionProblem, exportFilename } from "../lib/export-rules";
import { exportFailureText, jobErrorText, startProjectExport } from "../lib/export-start";

export const EXPORT_HISTORY_LIMIT = 8;

export interface ExportDialogState {
  phase: ExportPhase;
  result: ExportJob | null;
  error: string;
  // The last reads of a running job got no answer: its state is unknown until one comes.
  statusUnknown?: boolean;
}

// Reads of a job's state that got no answer (the backend restarting, or busy) are tried again,
// less often the longer it lasts; the job is not failed by them.
const unknownStatusRetryMs = (failures: number) => Math.min(5000, 1000 * failures);

export interface ProjectExportArgs {
  body: Body | null;
  dirty: boolean;
  exportableClipCount: number;
  onExportPhaseChange?: (phase: ExportPhase) => void;
  outputDir: string;
  outputDirHint?: string;
  outputFilename: string;
  patchOutput: (patch: Partial<OutputSettings>) => void;
  projectId: number | null;
  projectName: string;
  saveProject: () => Promise<{ ok: boolean }>;
  // The store's body at the moment of the start (after a save).
  currentBody?: () => Body | null;
  recordingsById?: Record<string, RecordingRecord>;
  api?: SniplineApi;
}

const jobId = (job: ExportJob | null) => job?.export_id ?? job?.id ?? null;

export function useProjectExport(args: ProjectExportArgs) {
  const t = useT();
  const api = args.api ?? sniplineApi;
  const [exporting, setExporting] = useState(false);
  const [exportError, setExportError] = useState("");
  const [exportJob, setExportJob] = useState<ExportJob | null>(null);
  const [exportDialog, setExportDialog] = useState<ExportDialogState>({ phase: "idle", result: null, error: "" });
  const [exportHistory, setExportHistory] = useState<ExportJob[]>([]);
  const latest = useRef(args);
  latest.current = args;
  const lastJob = useRef<ExportJob | null>(null);

  // Closed by the user while the job's state was unknown: the dialog stays closed while the job
  // runs and opens again for its final state.
  const closedWhileRunning = useRef(false);
  const shownPhase = useRef<ExportPhase>("idle");
  const setPhase = useCallback((dialog: ExportDialogState) => {
    latest.current.onExportPhaseChange?.(dialog.phase);
    if (dialog.phase === "running" && closedWhileRunning.current) return;
    closedWhileRunning.current = false;
    shownPhase.current = dialog.phase;
    setExportDialog(dialog);
  }, []);

  const loadExportHistory = useCallback(async () => {
    try {
      const jobs = await api.listExports({ projectId: latest.current.projectId, limit: EXPORT_HISTORY_LIMIT });
      setExportHistory(jobs.slice(0, EXPORT_HISTORY_LIMIT));
    } catch {
      setExportHistory([]);
    }
  }, [api]);

  useEffect(() => {
    void loadExportHistory();
  }, [loadExportHistory, args.projectId]);

  const poller = useMemo(
    () =>
      createExportPoller({
        fetchJob: (id) => api.getExport(id),
        onJob: (job) => {
          lastJob.current = job;
          setExportJob(job);
          setPhase({ phase: "running", result: job, error: "" });
        },
        onReadFailed: (error, failures) => {
          if (!isTransientFailure(error)) return null;
          setPhase({ phase: "running", result: lastJob.current, error: "", statusUnknown: true });
          return unknownStatusRetryMs(failures);
        },
        onFinal: (job) => {
          lastJob.current = job;
          setExportJob(job);
          setExporting(false);
          if (job.status === "done") setPhase({ phase: "done", result: job, error: "" });
          else if (job.status === "cancelled") setPhase({ phase: "cancelled", result: job, error: "" });
          else {
            const text = jobErrorText(job, t);
            setExportError(text);
            setPhase({ phase: "error", result: job, error: text });
          }
          void loadExportHistory();
        },
        onFetchError: (error) => {
          const text = formatApiError(error, t, "导出状态读取失败") || "导出状态读取失败";
          setExporting(false);
          setExportError(text);
          setPhase({ phase: "error", result: null, error: text });
        },
      }),
    [api, loadExportHistory, setPhase, t],
  );
  useEffect(() => () => poller.stop(), [poller]);

  const handleExport = useCallback(async () => {
    const a = latest.current;
    if (!a.body || a.exportableClipCount <= 0) return;
    const problem = evenResolutionProblem(a.body.output);
    if (problem) {
      setExportError(errorCodeText(problem.code, t, problem.params) ?? problem.code);
      return;
    }
    const dir = a.outputDir.trim() || defaultExportDir(a.body, a.recordingsById ?? {});
    const filename = exportFilename({ filename: a.outputFilename }, a.projectName);
    if (!dir) {
      setExportError("请填写导出目录（绝对路径）");
      return;
    }
    setExportError("");
    setExporting(true);
    closedWhileRunning.current = false;
    setPhase({ phase: "running", result: { progress: 0, stage: "queued" }, error: "" });
    try {
      if (a.dirty) {
        const saved = await a.saveProject();
        if (!saved.ok) throw new Error("项目保存失败，请重试后导出");
      }
      const body = a.currentBody?.() ?? a.body;
      const job = await startProjectExport(api, { projectId: a.projectId, body: body!, outputDir: dir, filename });
      lastJob.current = job;
      setExportJob(job);
      setExportHistory((h) => [job, ...h.filter((j) => jobId(j) !== jobId(job))].slice(0, EXPORT_HISTORY_LIMIT));
      a.patchOutput({ dir, filename });
      setPhase({ phase: "running", result: job, error: "" });
      const id = jobId(job);
      if (id !== null && id !== undefined) poller.start(id);
    } catch (error) {
      const text = exportFailureText(error, t);
      setExportError(text);
      setExporting(false);
      setPhase({ phase: "error", result: null, error: text });
    }
  }, [api, poller, setPhase, t]);

  const handleCancelExport = useCallback(async () => {
    const id = jobId(exportJob);
    if (id === null || id === undefined) return;
    try {
      const job = await api.cancelExport(id);
      lastJob.current = job;
      setExportJob(job);
      setPhase({ phase: "running", result: job, error: "" });
    } catch (error) {
      setExportError(formatApiError(error, t, "取消导出失败") || "取消导出失败");
    }
  }, [api, exportJob, setPhase, t]);

  const dismissExportDialog = useCallback(() => {
    const running = shownPhase.current === "running";
    setPhase({ phase: "idle", result: null, error: "" });
    closedWhileRunning.current = running;
  }, [setPhase]);

  return { exporting, exportError, exportJob, exportDialog, exportHistory, handleExport, handleCancelExport, dismissExportDialog, loadExportHistory };
}
