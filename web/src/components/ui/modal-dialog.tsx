import { useId, useRef, type CSSProperties, type MouseEvent, type ReactNode } from "react";
import { X } from "lucide-react";
import { useT } from "../../lib/i18n/use-t";
import { useDialogFocus } from "./use-dialog-focus";
import { useWorkspaceRect } from "./use-workspace-rect";

export interface ModalDialogProps {
  open: boolean;
  onClose?: () => void;
  title?: ReactNode;
  subtitle?: ReactNode;
  icon?: ReactNode;
  headerRight?: ReactNode;
  maxWidth?: "sm" | "md" | "lg" | "xl" | "2xl" | "3xl" | "4xl" | "5xl" | "6xl";
  maxHeight?: string;
  footer?: ReactNode;
  className?: string;
  contentClassName?: string;
  zIndex?: number;
  contained?: boolean;
  fillHeight?: boolean;
  closable?: boolean;
  closeLabel?: string;
  children?: ReactNode;
  // Swallow pointer presses on the backdrop even when not closable.
  lockBackdrop?: boolean;
  // The accessible name when the dialog shows no title.
  ariaLabel?: string;
  // A dialog that guards unsaved work asks this question before any close (Escape, the
  // backdrop, its close button); null or empty closes at once.
  confirmClose?: string | null;
  // "workspace" covers the page area only: the sidebar and the title bar stay usable.
  scope?: "window" | "workspace";
  testId?: string;
}

const WIDTHS: Record<NonNullable<ModalDialogProps["maxWidth"]>, string> = {
  sm: "24rem",
  md: "28rem",
  lg: "32rem",
  xl: "36rem",
  "2xl": "42rem",
  "3xl": "48rem",
  "4xl": "56rem",
  "5xl": "64rem",
  "6xl": "72rem",
};

export function ModalDialog(props: ModalDialogProps) {
  // The hooks live in the open dialog only, so a closed one costs nothing and its focus
  // handling starts and ends with it.
  return props.open ? <OpenDialog {...props} /> : null;
}

function OpenDialog({
  onClose,
  title,
  subtitle,
  icon,
  headerRight,
  maxWidth = "2xl",
  maxHeight = "85vh",
  footer,
  className = "",
  contentClassName = "modal-body",
  zIndex = 90,
  contained = false,
  fillHeight = true,
  closable = true,
  closeLabel,
  lockBackdrop = false,
  ariaLabel,
  confirmClose,
  scope = "window",
  testId,
  children,
}: ModalDialogProps) {
  const t = useT();
  const close = closeLabel ?? t("common.close");
  const panel = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const requestClose = () => {
    if (!closable || !onClose) return;
    if (confirmClose && !window.confirm(confirmClose)) return;
    onClose();
  };
  useDialogFocus(panel, true, { onEscape: requestClose, trap: scope === "window" });
  const area = useWorkspaceRect(scope === "workspace");
  const onBackdrop = (e: MouseEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget) return;
    if (lockBackdrop) {
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    requestClose();
  };
  const style: CSSProperties = { zIndex, position: contained ? "absolute" : "fixed", ...(area ?? {}) };
  const panelStyle: CSSProperties = { maxWidth: WIDTHS[maxWidth], maxHeight, height: fillHeight ? undefined : "auto" };
  return (
    <div className="modal-backdrop" style={style} onClick={onBackdrop} data-testid={testId ?? "modal-backdrop"}>
      <div
        ref={panel}
        className={`modal-panel ${className}`.trim()}
        style={panelStyle}
        role="dialog"
        aria-modal={scope === "window"}
        aria-labelledby={title ? titleId : undefined}
        aria-label={title ? undefined : ariaLabel}
      >
        {(title || icon || subtitle) && (
          <div className="modal-header">
            {icon && <div className="modal-icon">{icon}</div>}
            <div className="modal-titles">
              {subtitle && <div className="modal-subtitle">{subtitle}</div>}
              {title && (
                <h2 className="modal-title" id={titleId}>
                  {title}
                </h2>
              )}
            </div>
            {headerRight}
            {closable && (
              <button type="button" className="modal-close" aria-label={close} title={close} onClick={requestClose}>
                <X size={16} />
              </button>
            )}
          </div>
        )}
        <div className={contentClassName}>{children}</div>
        {footer && <div className="modal-footer">{footer}</div>}
      </div>
    </div>
  );
}
