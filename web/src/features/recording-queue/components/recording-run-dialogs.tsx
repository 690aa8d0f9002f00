// The dialogs of a batch recording: progress while it runs, and the blocked dialog when it
// could not start or the game exited.
import { AlertTriangle, Clapperboard, OctagonX } from "lucide-react";
import { Button } from "../../../components/ui/button";
import { ModalDialog } from "../../../components/ui/modal-dialog";
import "../../../components/recording/recording-controls.css";
import { needsConfigRestore, recordingBlockedSubtitleKey } from "../../../lib/api-error";
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { RecoveryPrompt } from "../hooks/use-batch-recording";

export function RecordingProgressDialog({
  open,
  queueLength,
  progressText,
  abortRequested,
  onAbort,
  t,
}: {
  open: boolean;
  queueLength: number;
  progressText: string;
  abortRequested: boolean;
  onAbort: () => void;
  t: TranslateFn;
}) {
  return (
    <ModalDialog
      open={open}
      closable={false}
      lockBackdrop
      zIndex={165}
      maxWidth="lg"
      fillHeight={false}
      icon={<Clapperboard size={18} />}
      title={t("queue.recordingProgressTitle")}
      subtitle={t("queue.recordingProgressSubtitle", { n: queueLength })}
    >
      <div className="rec-progress" data-testid="recording-progress">
        <span className="spinner rec-progress-spinner" aria-hidden="true" />
        <h3>{t(abortRequested ? "queue.recordingProgressAborting" : "queue.recordingProgressRunning")}</h3>
        <p className="rec-progress-text" data-testid="recording-progress-text">
          {progressText.trim() || t("common.preparingMapResources")}
        </p>
        <div className="rec-indeterminate" aria-hidden="true">
          <span />
        </div>
        <p className="hint">{t(abortRequested ? "queue.recordingProgressAbortHint" : "queue.recordingProgressHint")}</p>
        <Button variant="danger" onClick={onAbort} disabled={abortRequested} data-testid="recording-abort">
          {abortRequested && <span className="spinner" aria-hidden="true" />}
          <OctagonX size={14} /> {t(abortRequested ? "queue.recordingProgressAbortingButton" : "queue.recordingProgressAbortButton")}
        </Button>
      </div>
    </ModalDialog>
  );
}

export function RecordingBlockedDialog({
  message,
  code,
  recovery,
  onClose,
  onNavigate,
  t,
}: {
  message: string;
  code: string | null;
  recovery: RecoveryPrompt;
  onClose: () => void;
  onNavigate: (path: string) => void;
  t: TranslateFn;
}) {
  const exited = code === "RECORDING_CS2_EXITED";
  const offerConfig = recovery.configRecoveryNeeded === true || (recovery.configRecoveryNeeded === null && needsConfigRestore(message, code));
  const offerPov = exited && recovery.povRecoveryNeeded;
  const go = (path: string) => {
    onClose();
    onNavigate(path);
  };
  return (
    <ModalDialog
      open={message !== ""}
      onClose={onClose}
      zIndex={120}
      maxWidth="lg"
      fillHeight={false}
      icon={<AlertTriangle size={18} />}
      title={t(exited ? "dialog.recordingInterruptedTitle" : "dialog.recordBlockedTitle")}
      subtitle={t(recordingBlockedSubtitleKey(message, code))}
      closeLabel={t("common.close")}
      footer={
        <>
          {offerConfig && (
            <Button variant="secondary" onClick={() => go("/player-game-config")}>
              {t("dialog.recordBlockedGoConfig")}
            </Button>
          )}
          {offerPov && (
            <Button variant="secondary" onClick={() => go("/params")}>
              {t("dialog.recordBlockedGoPov")}
            </Button>
          )}
          <Button onClick={onClose}>{t("dialog.recordBlockedOk")}</Button>
        </>
      }
    >
      <p className="rec-blocked-message" data-testid="recording-blocked-message">
        {message}
      </p>
    </ModalDialog>
  );
}
