// The clip editor's page frame: the FFmpeg gate, the project start with recovery and autosave,
// and the editor's workspace (an empty workspace until the editor's panels are mounted here).
import { Scissors } from "lucide-react";
import { type ReactNode, useEffect, useRef } from "react";
import { useLocation, useNavigate } from "react-router";
import { FfmpegRequiredDialog } from "../../../components/ui/export";
import { PageContainer } from "../../../components/ui/page-container";
import { useT } from "../../../lib/i18n/use-t";
import { useFfmpegGate } from "../hooks/use-ffmpeg-gate";
import { useProjectAutosave } from "../hooks/use-project-autosave";
import { projectErrorText } from "../lib/project-errors";
import { editorStore } from "../stores/use-editor-store";
import { editorProjectStore, useEditorProjectStore } from "../stores/use-editor-project-store";
import { RecoveryDialog } from "./recovery-dialog";

export interface SniplineWorkspaceProps {
  ffmpegDownloadControl?: (onDownloaded: () => void) => ReactNode;
  children?: ReactNode;
}

export function SniplineWorkspace({ ffmpegDownloadControl, children }: SniplineWorkspaceProps) {
  const t = useT();
  const location = useLocation();
  const navigate = useNavigate();
  const body = useEditorProjectStore((s) => s.body);
  const projectName = useEditorProjectStore((s) => s.projectName);
  const projectId = useEditorProjectStore((s) => s.projectId);
  const loading = useEditorProjectStore((s) => s.loading);
  const saving = useEditorProjectStore((s) => s.saving);
  const dirty = useEditorProjectStore((s) => s.dirty);
  const error = useEditorProjectStore((s) => s.error);
  const patchOutput = useEditorProjectStore((s) => s.patchOutput);
  const { ffmpegGate, checkFfmpegGate } = useFfmpegGate({
    pathname: location.pathname,
    tweenforgeEnabled: body?.output?.tweenforge_enabled === true,
    sharpenEnabled: body?.output?.sharpen_enabled === true,
    patchOutput,
  });
  useProjectAutosave();
  const started = useRef(false);
  useEffect(() => {
    if (started.current || ffmpegGate.loading || ffmpegGate.blocked) return;
    started.current = true;
    void editorProjectStore
      .getState()
      .loadOrCreateProject()
      .then(() => {
        editorStore.getState().setPlayhead(0);
        editorStore.getState().clearSelection();
      });
  }, [ffmpegGate.loading, ffmpegGate.blocked]);

  const status = loading ? t("snipline.status.loading") : saving ? t("snipline.status.saving") : dirty ? t("snipline.status.dirty") : projectId ? t("snipline.status.saved") : "";
  return (
    <PageContainer>
      <div className="empty-workspace snipline-workspace" data-testid="snipline-workspace">
        <h1 className="page-title">
          <Scissors size={18} aria-hidden /> Snipline
        </h1>
        {projectId !== null && (
          <p className="snipline-project" data-testid="snipline-project">
            {projectName} <span className="snipline-status">{status}</span>
          </p>
        )}
        {error && (
          <p className="snipline-error" role="alert" data-testid="snipline-error">
            {projectErrorText(error, t)}
          </p>
        )}
        {children}
      </div>
      <FfmpegRequiredDialog
        open={ffmpegGate.blocked}
        subtitle={ffmpegGate.subtitle}
        message={ffmpegGate.message}
        onGoSettings={() => navigate("/settings?tab=video")}
        downloadControl={ffmpegDownloadControl?.(() => void checkFfmpegGate())}
      />
      <RecoveryDialog
        onRestored={() => {
          editorStore.getState().setPlayhead(0);
          editorStore.getState().clearSelection();
        }}
      />
    </PageContainer>
  );
}
