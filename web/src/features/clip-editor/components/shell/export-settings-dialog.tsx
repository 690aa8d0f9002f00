// The modal around the export panel: Escape or a click on the backdrop closes it; it keeps the
// keyboard focus while open.
import { X } from "lucide-react";
import type { ReactNode } from "react";
import { useT } from "../../../../lib/i18n/use-t";
import { useRef } from "react";
import { useDialogFocus } from "../../../../components/ui/use-dialog-focus";

export function ExportSettingsDialog({ open, onClose, children }: { open: boolean; onClose: () => void; children: ReactNode }) {
  const t = useT();
  const panel = useRef<HTMLDivElement>(null);
  useDialogFocus(panel, open, { onEscape: onClose });
  if (!open) return null;
  return (
    <div className="modal-backdrop snipline-modal-backdrop" style={{ zIndex: 100 }} onClick={(e) => e.target === e.currentTarget && onClose()} data-testid="snipline-export-backdrop">
      <div className="modal-panel snipline-export-dialog" role="dialog" aria-modal="true" aria-label={t("snipline.inspector.export")} ref={panel}>
        <div className="modal-header">
          <div className="modal-titles">
            <h2 className="modal-title">{t("snipline.inspector.export")}</h2>
            <div className="modal-subtitle">{t("snipline.inspector.exportDescription")}</div>
          </div>
          <button type="button" className="modal-close" aria-label={t("snipline.export.closeSettings")} title={t("snipline.export.closeSettings")} onClick={onClose}>
            <X size={16} aria-hidden />
          </button>
        </div>
        <div className="modal-body">{children}</div>
      </div>
    </div>
  );
}
