import { Download } from "lucide-react";
import { Button } from "../../../components/ui/button";
import { ModalDialog } from "../../../components/ui/modal-dialog";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { DEV_MODE_ERROR } from "../lib/update-flow";
import { isForcedLock, type UpdateInfo } from "../lib/update-types";

export interface UpdateDialogProps {
  open: boolean;
  info: UpdateInfo;
  title?: string;
  onClose: () => void;
  onCancel: () => void;
  onConfirm: () => void;
  t: TranslateFn;
  language: "zh" | "en";
}

export function UpdateDialog({ open, info, title, onClose, onCancel, onConfirm, t, language }: UpdateDialogProps) {
  const locked = isForcedLock(info);
  const forced = info.update_mode === "force";
  const versions = [
    info.latest_version ? `${t("dialog.updateLatestVersion")} ${info.latest_version}` : "",
    info.current_version ? `${t("dialog.updateCurrentVersion")} ${info.current_version}` : "",
  ]
    .filter(Boolean)
    .join(" · ");
  const errorText = info.error === DEV_MODE_ERROR ? t("settings.updateDevModeError") : info.error;
  const percent = info.progress?.percent;
  const percentKnown = typeof percent === "number" && Number.isFinite(percent);
  const barWidth = percentKnown ? Math.min(100, Math.max(0, percent!)) : 0;
  const notes =
    language === "en" && info.release_notes_en ? info.release_notes_en : info.release_notes || info.release_notes_en;
  const showNotes = !errorText && (info.status === "available" || info.status === "downloading" || info.status === "downloaded");

  let body: string;
  if (errorText) body = errorText;
  else if (info.status === "error") body = t("app.updateConnectFail");
  else if (info.status === "checking") body = t("settings.updateChecking");
  else if (info.status === "not-available") body = t("dialog.updateUpToDate");
  else if (info.status === "available") body = forced ? t("dialog.updateForceRequired") : t("dialog.updateAvailablePrompt");
  else if (info.status === "downloading") body = `${t("dialog.updateDownloading")}${percentKnown ? ` ${Math.round(percent!)}%` : ""}`;
  else if (info.status === "downloaded") body = t("dialog.updateDownloaded");
  else body = t("dialog.updateCancelled");

  const buttons = [];
  if (info.status === "available") {
    if (!forced)
      buttons.push(
        <Button key="later" variant="secondary" onClick={onClose}>
          {t("dialog.updateLater")}
        </Button>,
      );
    buttons.push(
      <Button key="now" onClick={onConfirm}>
        {t("dialog.updateNow")}
      </Button>,
    );
  } else if (info.status === "downloading" && !forced) {
    buttons.push(
      <Button key="stop" variant="danger" onClick={onCancel}>
        {t("dialog.updateStop")}
      </Button>,
    );
  }
  if (!locked && info.status !== "available" && !(info.status === "downloading" && !forced)) {
    buttons.push(
      <Button key="close" variant="secondary" onClick={onClose}>
        {t("dialog.updateClose")}
      </Button>,
    );
  }

  return (
    <ModalDialog
      open={open}
      onClose={onClose}
      closable={!locked}
      lockBackdrop={locked}
      zIndex={120}
      maxWidth="lg"
      fillHeight={false}
      icon={<Download size={18} />}
      title={title || t("dialog.updateTitle")}
      closeLabel={t("dialog.updateClose")}
      subtitle={versions || undefined}
      footer={<div className="update-footer">{buttons}</div>}
    >
      <div className="update-dialog" data-testid="update-dialog" data-status={info.status}>
        <div className="update-channel">{t("dialog.updateViaCloudflare")}</div>
        <p className={errorText || info.status === "error" ? "text-error" : ""}>{body}</p>
        {info.status === "downloading" && (
          <div className="progress-track" aria-hidden="true">
            <div className="progress-fill" style={{ width: `${barWidth}%` }} />
          </div>
        )}
        {info.status === "downloading" && !forced && <p className="hint">{t("dialog.updateStopHint")}</p>}
        {showNotes && (notes ? <pre className="release-notes">{notes}</pre> : info.status === "available" && <p className="hint">{t("dialog.updateNoNotes")}</p>)}
      </div>
    </ModalDialog>
  );
}
