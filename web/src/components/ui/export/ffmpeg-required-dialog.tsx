// Shown while the FFmpeg check fails: explains why and leads to the video settings. The caller
// passes the FFmpeg download control (from the settings tools) as `downloadControl`. It covers
// the page it gates, never the navigation, and closes like any dialog; the page then keeps a
// short note with the way forward.
import { useState, type ReactNode } from "react";
import { AlertTriangle, RefreshCw } from "lucide-react";
import { useT } from "../../../lib/i18n/use-t";
import { Button } from "../button";
import "./export-dialogs.css";
import { ModalDialog } from "../modal-dialog";

export interface FfmpegRequiredDialogProps {
  open?: boolean;
  title?: string;
  subtitle?: string;
  message?: string;
  onGoSettings: () => void;
  // Runs the FFmpeg check again.
  onRecheck?: () => void;
  onClose?: () => void;
  downloadControl?: ReactNode;
}

export function FfmpegRequiredDialog({ open = true, title, subtitle, message, onGoSettings, onRecheck, onClose, downloadControl }: FfmpegRequiredDialogProps) {
  const t = useT();
  return (
    <ModalDialog
      open={open}
      onClose={onClose}
      closable={Boolean(onClose)}
      closeLabel={t("common.close")}
      scope="workspace"
      testId="ffmpeg-required"
      icon={<AlertTriangle size={18} />}
      title={title ?? t("dialog.ffmpegRequiredTitle")}
      subtitle={subtitle ?? t("dialog.ffmpegRequiredSubtitleDefault")}
      maxWidth="lg"
      fillHeight={false}
      footer={
        <>
          {onRecheck && (
            <Button variant="secondary" onClick={onRecheck}>
              <RefreshCw size={14} /> {t("dialog.ffmpegRecheck")}
            </Button>
          )}
          <Button onClick={onGoSettings} data-autofocus>
            {t("dialog.ffmpegRequiredGoSettings")}
          </Button>
        </>
      }
    >
      {message && <p className="ffmpeg-required-message">{message}</p>}
      {downloadControl}
    </ModalDialog>
  );
}

// A page that cannot work without FFmpeg: the dialog first; once the user closes it, a note in
// the page says the same in short, with the check, the settings and the dialog again.
export function FfmpegGate(props: Omit<FfmpegRequiredDialogProps, "open" | "onClose">) {
  const t = useT();
  const [dismissed, setDismissed] = useState(false);
  if (!dismissed) return <FfmpegRequiredDialog {...props} onClose={() => setDismissed(true)} />;
  return (
    <div className="ffmpeg-gate-note" role="status" data-testid="ffmpeg-gate-note">
      <AlertTriangle size={16} aria-hidden />
      <span>
        <strong>{props.title ?? t("dialog.ffmpegRequiredTitle")}</strong> {props.subtitle ?? t("dialog.ffmpegRequiredSubtitleDefault")}
      </span>
      {props.onRecheck && (
        <Button size="sm" variant="secondary" onClick={props.onRecheck}>
          <RefreshCw size={14} /> {t("dialog.ffmpegRecheck")}
        </Button>
      )}
      <Button size="sm" variant="secondary" onClick={props.onGoSettings}>
        {t("dialog.ffmpegRequiredGoSettings")}
      </Button>
      <Button size="sm" variant="ghost" onClick={() => setDismissed(false)}>
        {t("dialog.ffmpegShowDetails")}
      </Button>
    </div>
  );
}
