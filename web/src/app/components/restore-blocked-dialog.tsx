// The blocked notice of a player configuration restore while the game runs. The batch
// recording's blocked dialog shows the same message; this one stands until it is wired in.
import { ModalDialog } from "../../components/ui/modal-dialog";
import { Button } from "../../components/ui/button";
import { needsConfigRestore, recordingBlockedSubtitleKey } from "../../lib/api-error";
import type { TranslateFn } from "../../lib/i18n/translate";

export interface RestoreBlockedState {
  message: string;
  code: string;
}

export function RestoreBlockedDialog({ state, t, onClose, onGoConfig }: { state: RestoreBlockedState | null; t: TranslateFn; onClose: () => void; onGoConfig: () => void }) {
  if (!state) return null;
  return (
    <ModalDialog
      open
      onClose={onClose}
      zIndex={120}
      maxWidth="lg"
      fillHeight={false}
      title={t("playercfg.restoreBlockedTitle")}
      subtitle={t(recordingBlockedSubtitleKey(state.message, state.code))}
      closeLabel={t("common.close")}
      footer={
        <>
          {needsConfigRestore(state.message, state.code) && (
            <Button variant="secondary" onClick={onGoConfig}>
              {t("playercfg.goToPlayerConfig")}
            </Button>
          )}
          <Button onClick={onClose}>{t("common.confirm")}</Button>
        </>
      }
    >
      <p className="blocked-message" data-testid="restore-blocked-message" style={{ whiteSpace: "pre-line" }}>
        {state.message}
      </p>
    </ModalDialog>
  );
}
