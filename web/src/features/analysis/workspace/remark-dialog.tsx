// The demo's remark: loaded when opened, saved with PATCH; cannot be closed while saving, and
// closing it with an unsaved edit asks first.
import { useEffect, useRef, useState } from "react";
import { Button } from "../../../components/ui/button";
import { ModalDialog } from "../../../components/ui/modal-dialog";
import { getRemark, updateRemark } from "../../../lib/api/remark";
import type { TranslateFn } from "../../../lib/i18n/translate";

interface Props {
  t: TranslateFn;
  demoId: string | number;
  open: boolean;
  onClose: () => void;
  onSaved: () => void;
}

export function RemarkDialog({ t, demoId, open, onClose, onSaved }: Props) {
  const [remark, setRemark] = useState("");
  const [stored, setStored] = useState("");
  const [loaded, setLoaded] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");
  const editor = useRef<HTMLTextAreaElement>(null);
  // The text takes the focus once it can be edited (it is read first).
  useEffect(() => {
    if (loaded) editor.current?.focus();
  }, [loaded]);

  useEffect(() => {
    if (!open) return;
    const controller = new AbortController();
    setLoaded(false);
    setError("");
    getRemark(demoId, controller.signal)
      .then((text) => {
        setRemark(text);
        setStored(text);
        setLoaded(true);
      })
      .catch(() => {
        if (!controller.signal.aborted) setError(t("analysis.ws.remarkLoadFail"));
      });
    return () => controller.abort();
  }, [open, demoId, t]);

  const save = async () => {
    setSaving(true);
    setError("");
    try {
      await updateRemark(demoId, remark);
      onSaved();
      onClose();
    } catch {
      setError(t("analysis.ws.remarkSaveFail"));
    } finally {
      setSaving(false);
    }
  };

  return (
    <ModalDialog
      open={open}
      onClose={saving ? undefined : onClose}
      closable={!saving}
      confirmClose={loaded && remark !== stored ? t("analysis.ws.remarkDiscardConfirm") : null}
      title={t("analysis.ws.remark")}
      maxWidth="lg"
      closeLabel={t("common.close")}
      footer={
        <>
          <Button variant="ghost" disabled={saving} onClick={onClose}>
            {t("common.cancel")}
          </Button>
          <Button disabled={!loaded || saving} onClick={() => void save()} data-testid="remark-save">
            {t("analysis.ws.save")}
          </Button>
        </>
      }
    >
      <textarea
        className="remark-editor"
        rows={4}
        maxLength={2000}
        value={remark}
        disabled={!loaded}
        data-testid="remark-text"
        aria-label={t("analysis.ws.remark")}
        ref={editor}
        data-autofocus
        onChange={(e) => setRemark(e.target.value)}
      />
      {error && (
        <p className="text-error" role="alert">
          {error}
        </p>
      )}
    </ModalDialog>
  );
}
