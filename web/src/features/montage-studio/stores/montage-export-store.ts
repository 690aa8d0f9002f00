// The montage export outlives the page: its job, dialog and last outcome stay while the user
// visits other pages, the polling goes on, and the outcome is announced once on return.
import { create } from "zustand";
import { formatApiError } from "../../../lib/api-error";
import { createExportPoller, type ExportJob, type ExportPhase, formatExportError } from "../../../lib/export";
import { tNow } from "../../../lib/i18n/use-t";
import { montageApi } from "../api/montage-api";

export type LastExport = ({ ok: true } & ExportJob) | { ok: false; err: string };

interface MontageExportState {
  exportJob: ExportJob | null;
  exporting: boolean;
  lastExport: (LastExport & { unread: boolean }) | null;
  dialog: { phase: ExportPhase; result: ExportJob | null; error: string };
  setExportJob(job: ExportJob | null): void;
  setExporting(value: boolean): void;
  setLastExport(value: LastExport | null, options?: { unread?: boolean }): void;
  markExportRead(): void;
  closeDialog(): void;
}

export const useMontageExportStore = create<MontageExportState>()((set) => ({
  exportJob: null,
  exporting: false,
  lastExport: null,
  dialog: { phase: "idle", result: null, error: "" },
  setExportJob: (exportJob) => set({ exportJob }),
  setExporting: (exporting) => set({ exporting }),
  setLastExport: (value, { unread = true } = {}) => set({ lastExport: value ? { ...value, unread } : null }),
  markExportRead: () => set((s) => (s.lastExport ? { lastExport: { ...s.lastExport, unread: false } } : s)),
  closeDialog: () => set({ dialog: { phase: "idle", result: null, error: "" } }),
}));

const store = () => useMontageExportStore.getState();
const jobId = (job: ExportJob | null | undefined) => job?.export_id ?? job?.id ?? null;

const poller = createExportPoller({
  fetchJob: (id) => montageApi.getExport(id),
  onJob: (job) => {
    store().setExportJob(job);
    useMontageExportStore.setState({ dialog: { phase: "running", result: job, error: "" } });
  },
  onFinal: (job) => {
    const s = store();
    s.setExportJob(job);
    s.setExporting(false);
    if (job.status === "done") {
      s.setLastExport({ ok: true, ...job });
      useMontageExportStore.setState({ dialog: { phase: "done", result: job, error: "" } });
    } else if (job.status === "cancelled") {
      s.setLastExport(null);
      useMontageExportStore.setState({ dialog: { phase: "cancelled", result: job, error: "" } });
    } else {
      const err = formatExportError(job.error, tNow);
      s.setLastExport({ ok: false, err });
      useMontageExportStore.setState({ dialog: { phase: "error", result: job, error: err } });
    }
  },
  onFetchError: (error) => fail(error),
});

function fail(error: unknown) {
  const err = formatApiError(error, tNow, tNow("montage.exportErrorGeneric")) || tNow("montage.exportErrorGeneric");
  const s = store();
  s.setExporting(false);
  s.setLastExport({ ok: false, err });
  useMontageExportStore.setState({ dialog: { phase: "error", result: null, error: err } });
}

export async function startMontageExport(request: Record<string, unknown>, outputPath: string) {
  const s = store();
  s.setExporting(true);
  s.setExportJob(null);
  s.setLastExport(null);
  useMontageExportStore.setState({ dialog: { phase: "running", result: { progress: 0, stage: "queued", output_path: outputPath }, error: "" } });
  try {
    const answer: ExportJob = await montageApi.startExport(request);
    const job = { ...answer, output_path: answer?.output_path || outputPath };
    s.setExportJob(job);
    useMontageExportStore.setState({ dialog: { phase: "running", result: job, error: "" } });
    const id = jobId(job);
    if (id !== null && id !== undefined) poller.start(id);
  } catch (error) {
    fail(error);
  }
}

export async function cancelMontageExport(): Promise<string | null> {
  const id = jobId(store().exportJob);
  if (id === null || id === undefined) return null;
  try {
    const job = await montageApi.cancelExport(id);
    store().setExportJob(job);
    useMontageExportStore.setState({ dialog: { phase: "running", result: job, error: "" } });
    return null;
  } catch (error) {
    return formatApiError(error, tNow, tNow("montage.exportErrorGeneric"));
  }
}
