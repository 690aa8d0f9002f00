// Shown while the FFmpeg check fails: explains why and leads to the video settings. The caller
// passes the FFmpeg download control (from the settings tools) as `downloadControl`.
import type { ReactNode } from "react";
import { AlertTriangle } from "lucide-react";
import { useT } from "../../../lib/i18n/use-t";
import { Button } from "../button";
import { ModalDialog } from "../modal-dialog";

export interface FfmpegRequiredDialogProps {
  open?: boolean;
  title?: string;
  subtitle?: string;
  message?: string;
  onGoSettings: () => void;
  downloadControl?: ReactNode;
}

export function FfmpegRequiredDialog({ open = true, title, subtitle, message, onGoSettings, downloadControl }: FfmpegRequiredDialogProps) {
  const t = useT();
  return (
    <ModalDialog
      open={open}
      closable={false}
      icon={<AlertTriangle size={18} />}
      title={title ?? t("dialog.ffmpegRequiredTitle")}
      subtitle={subtitle ?? t("dialog.ffmpegRequiredSubtitleDefault")}
      maxWidth="lg"
      fillHeight={false}
      footer={<Button onClick={onGoSettings}>{t("dialog.ffmpegRequiredGoSettings")}</Button>}
    >
      {message && <p className="ffmpeg-required-message">{message}</p>}
      {downloadControl}
    </ModalDialog>
  );
}
