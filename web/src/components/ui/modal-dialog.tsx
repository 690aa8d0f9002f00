import type { CSSProperties, MouseEvent, ReactNode } from "react";
import { X } from "lucide-react";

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

export function ModalDialog({
  open,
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
  closeLabel = "Close",
  lockBackdrop = false,
  children,
}: ModalDialogProps) {
  if (!open) return null;
  const onBackdrop = (e: MouseEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget) return;
    if (lockBackdrop) {
      e.preventDefault();
      e.stopPropagation();
      return;
    }
    if (closable) onClose?.();
  };
  const style: CSSProperties = { zIndex, position: contained ? "absolute" : "fixed" };
  const panelStyle: CSSProperties = { maxWidth: WIDTHS[maxWidth], maxHeight, height: fillHeight ? undefined : "auto" };
  return (
    <div className="modal-backdrop" role="dialog" aria-modal="true" style={style} onClick={onBackdrop} data-testid="modal-backdrop">
      <div className={`modal-panel ${className}`.trim()} style={panelStyle}>
        {(title || icon || subtitle) && (
          <div className="modal-header">
            {icon && <div className="modal-icon">{icon}</div>}
            <div className="modal-titles">
              {subtitle && <div className="modal-subtitle">{subtitle}</div>}
              {title && <h2 className="modal-title">{title}</h2>}
            </div>
            {headerRight}
            {closable && (
              <button type="button" className="modal-close" aria-label={closeLabel} title={closeLabel} onClick={() => onClose?.()}>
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
