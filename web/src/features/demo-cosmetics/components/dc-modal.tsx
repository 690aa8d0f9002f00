// The frame of the cosmetics view's dialogs: a titled panel over the page that takes the
// keyboard focus, keeps it, closes on Escape, a press on the backdrop or its close button, and
// gives the focus back to the control that opened it.
import { useId, useRef, type ReactNode } from "react";
import { useDialogFocus } from "../../../components/ui/use-dialog-focus";

export function DcModal({ title, headExtra, onClose, closeLabel, maxWidth, testId, children }: {
  title: ReactNode;
  headExtra?: ReactNode;
  onClose: () => void;
  closeLabel: string;
  maxWidth: number;
  testId: string;
  children: ReactNode;
}) {
  const panel = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useDialogFocus(panel, true, { onEscape: onClose });
  return (
    <div className="dc-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()} data-testid={testId}>
      <div className="dc-dialog" role="dialog" aria-modal="true" aria-labelledby={titleId} ref={panel} style={{ maxWidth }}>
        <div className="dc-dialog-head">
          <span className="strong" id={titleId}>
            {title}
          </span>
          {headExtra}
          <button type="button" className="icon-button" aria-label={closeLabel} onClick={onClose}>
            ×
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
