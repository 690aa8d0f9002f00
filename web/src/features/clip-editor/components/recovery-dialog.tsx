// Offers the crash-recovery draft of the open project, when it differs from the saved version.
import { Button } from "../../../components/ui/button";
import { ModalDialog } from "../../../components/ui/modal-dialog";
import { useT } from "../../../lib/i18n/use-t";
import { editorProjectStore, useEditorProjectStore } from "../stores/use-editor-project-store";

export function RecoveryDialog({ onRestored }: { onRestored?: () => void }) {
  const t = useT();
  const candidate = useEditorProjectStore((s) => s.recoveryCandidate);
  if (!candidate) return null;
  return (
    <ModalDialog
      open
      closable={false}
      title={t("snipline.recovery.title")}
      maxWidth="lg"
      fillHeight={false}
      footer={
        <>
          <Button variant="secondary" onClick={() => editorProjectStore.getState().discardRecoveryDraft()}>
            {t("snipline.recovery.discard")}
          </Button>
          <Button
            onClick={() => {
              if (editorProjectStore.getState().restoreRecoveryDraft()) onRestored?.();
            }}
          >
            {t("snipline.recovery.restore")}
          </Button>
        </>
      }
    >
      <p>{t("snipline.recovery.text")}</p>
    </ModalDialog>
  );
}
