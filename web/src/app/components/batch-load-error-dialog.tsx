import { AlertTriangle } from "lucide-react";
import { Button } from "../../components/ui/button";
import { ModalDialog } from "../../components/ui/modal-dialog";
import type { FailureRow } from "../../lib/failure-rows";
import type { TranslateFn } from "../../lib/i18n/translate";

export interface BatchErrorState {
  open: boolean;
  failed: FailureRow[];
  mode: "load" | "analysis";
}

export const CLOSED_BATCH_ERROR: BatchErrorState = { open: false, failed: [], mode: "load" };

export function BatchLoadErrorDialog({ state, onClose, t }: { state: BatchErrorState; onClose: () => void; t: TranslateFn }) {
  const analysis = state.mode === "analysis";
  return (
    <ModalDialog
      open={state.open}
      onClose={onClose}
      zIndex={110}
      maxWidth="xl"
      fillHeight={false}
      icon={<AlertTriangle size={18} />}
      title={t(analysis ? "dialog.batchAnalysisErrorTitle" : "dialog.batchLoadErrorTitle")}
      closeLabel={t("dialog.batchLoadErrorClose")}
      footer={<Button onClick={onClose}>{t(analysis ? "dialog.batchAnalysisErrorClose" : "dialog.batchLoadErrorReselect")}</Button>}
    >
      <div data-testid="batch-error-dialog">
        {analysis && <p className="hint">{t("dialog.batchAnalysisErrorHint")}</p>}
        <ul className="failure-list">
          {state.failed.map((f) => (
            <li key={String(f.id)}>
              {f.filename} — {f.reason}
            </li>
          ))}
        </ul>
      </div>
    </ModalDialog>
  );
}
