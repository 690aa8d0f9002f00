// The montage studio: recorded clips in, one exported video out.
import { Film, FolderClock, Save } from "lucide-react";
import { type ReactNode, useEffect, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { Button } from "../../../components/ui/button";
import { ExportProgressDialog, FfmpegGate } from "../../../components/ui/export";
import { PageContainer } from "../../../components/ui/page-container";
import { StatusToast } from "../../../components/ui/status-toast";
import { ffmpegGateMessage, ffmpegGateText } from "../../../lib/export";
import type { ProgressSetter } from "../../../lib/progress";
import { useMontageStudio } from "../hooks/use-montage-studio";
import { useMontageExportStore } from "../stores/montage-export-store";
import { ConsolePanel } from "./console-panel";
import { DraftsDialog, HistoryDialog } from "./montage-dialogs";
import { PoolPanel } from "./pool-panel";
import { SequencePanel } from "./sequence-panel";
import "../montage-studio.css";

export interface MontageWorkbenchPageProps {
  // The FFmpeg download control of the settings tools, shown in the FFmpeg-required dialog.
  ffmpegDownloadControl?: (onDownloaded: () => void) => ReactNode;
  drawer?: boolean;
  // The frame's status notification; the studio's messages go there instead of a notice of
  // its own over the page.
  notify?: ProgressSetter;
}

export function MontageWorkbenchPage({ ffmpegDownloadControl, drawer = false, notify }: MontageWorkbenchPageProps) {
  const location = useLocation();
  const navigate = useNavigate();
  const studio = useMontageStudio({ pathname: location.pathname });
  const { t } = studio;
  const [draftsOpen, setDraftsOpen] = useState(false);
  const [historyOpen, setHistoryOpen] = useState(false);
  const [draftNameInput, setDraftNameInput] = useState("");
  const closeDialog = useMontageExportStore((s) => s.closeDialog);
  const statusLine = studio.dirty
    ? t("montage.autosaveDirty")
    : studio.savedAt
      ? t("montage.autosaveSavedAt", { time: new Date(studio.savedAt).toLocaleTimeString() })
      : t("montage.autosaveReady");
  const blocked = !studio.ffmpeg.loading && !studio.ffmpeg.ok;
  const { toast, dismissToast } = studio;
  useEffect(() => {
    if (!toast || !notify) return;
    notify(toast.text, { isError: toast.error, autoDismissMs: 3200 });
    dismissToast();
  }, [toast, notify, dismissToast]);
  const body = (
    <div className={`montage-studio ${drawer ? "is-drawer" : ""}`} data-testid="montage-studio">
      <header className="montage-header">
        <div className="montage-title">
          <Film size={18} aria-hidden />
          <h1 className="page-title">{t("montage.pageTitle")}</h1>
          <span className="montage-muted" data-testid="montage-status">
            {statusLine}
          </span>
        </div>
        <div className="montage-inline">
          <input className="montage-draft-name" value={draftNameInput} placeholder={studio.draftName || t("montage.draftNamePlaceholder")} onChange={(e) => setDraftNameInput(e.target.value)} aria-label={t("montage.draftName")} />
          <Button size="sm" onClick={() => void studio.saveDraft(draftNameInput)} data-testid="montage-save-draft">
            <Save size={14} aria-hidden /> {t("montage.saveDraft")}
          </Button>
          <Button size="sm" variant="secondary" onClick={() => setDraftsOpen(true)}>
            {t("montage.draftsTitle")}
          </Button>
          <Button size="sm" variant="secondary" onClick={() => setHistoryOpen(true)}>
            <FolderClock size={14} aria-hidden /> {t("montage.historyTitle")}
          </Button>
        </div>
      </header>
      {blocked && (
        <FfmpegGate
          subtitle={studio.ffmpeg.failed ? t("montage.ffmpegGateDetectFail") : ffmpegGateText(studio.ffmpeg.reason, t)}
          message={studio.ffmpeg.failed ? t("montage.ffmpegGateConnectFail") : ffmpegGateMessage(studio.ffmpeg.message, t)}
          onGoSettings={() => navigate("/settings?tab=video")}
          onRecheck={() => void studio.checkFfmpeg(true)}
          downloadControl={ffmpegDownloadControl?.(() => void studio.checkFfmpeg(true))}
        />
      )}
      <div className="montage-columns">
        <PoolPanel studio={studio} />
        <SequencePanel studio={studio} />
        <ConsolePanel studio={studio} />
      </div>
      <ExportProgressDialog
        variant="montage"
        phase={studio.dialog.phase}
        result={studio.dialog.result}
        error={studio.dialog.error}
        onClose={closeDialog}
        onCancel={studio.exporting ? () => void studio.cancelExport() : null}
      />
      <DraftsDialog studio={studio} open={draftsOpen} onClose={() => setDraftsOpen(false)} />
      <HistoryDialog t={t} open={historyOpen} onClose={() => setHistoryOpen(false)} />
      {studio.toast && !notify && (
        <div className="montage-toast">
          <StatusToast text={studio.toast.text} active={false} isError={studio.toast.error} dismissible onDismiss={studio.dismissToast} autoDismissAfterMs={3200} closeLabel={t("common.close")} queueLabel="" />
        </div>
      )}
    </div>
  );
  return drawer ? body : <PageContainer>{body}</PageContainer>;
}
