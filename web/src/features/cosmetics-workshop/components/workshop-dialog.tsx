// The workshop's own modal frame: focus starts on its first enabled control unless one took
// it on mount, stays on its controls, Escape or a press on the backdrop closes it, and focus
// returns to where it was.
import { useId, useRef, type ReactNode } from "react";
import { X } from "lucide-react";
import { useDialogFocus } from "../../../components/ui/use-dialog-focus";

export function WorkshopDialog({ title, subtitle, onClose, children, width = 720, zIndex = 115, closeLabel, testId }: { title: ReactNode; subtitle?: ReactNode; onClose: () => void; children: ReactNode; width?: number; zIndex?: number; closeLabel: string; testId?: string }) {
  const panel = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useDialogFocus(panel, true, { onEscape: onClose });
  return (
    <div className="ws-backdrop" style={{ zIndex }} onMouseDown={(e) => e.target === e.currentTarget && onClose()} data-testid={testId}>
      <div className="ws-dialog" role="dialog" aria-modal="true" aria-labelledby={titleId} ref={panel} style={{ width }}>
        <div className="ws-dialog-head">
          <div>
            <div className="ws-dialog-title" id={titleId}>
              {title}
            </div>
            {subtitle && <div className="hint">{subtitle}</div>}
          </div>
          <button type="button" className="icon-button" aria-label={closeLabel} onClick={onClose}>
            <X size={16} />
          </button>
        </div>
        <div className="ws-dialog-body">{children}</div>
      </div>
    </div>
  );
}
