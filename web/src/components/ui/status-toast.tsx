import { useEffect } from "react";
import { ListVideo, X } from "lucide-react";

export interface StatusToastProps {
  text: string;
  active: boolean;
  dismissible?: boolean;
  onDismiss?: () => void;
  autoDismissAfterMs?: number | null;
  showQueueNavigate?: boolean;
  onQueueNavigate?: () => void;
  isError?: boolean;
  closeLabel: string;
  queueLabel: string;
}

export const DEFAULT_TOAST_MS = 4500;

// Milliseconds until the toast closes itself, or null when it stays.
export function autoDismissDelay(text: string, active: boolean, isError: boolean, autoDismissAfterMs?: number | null): number | null {
  if (active || text.trim() === "") return null;
  if (typeof autoDismissAfterMs === "number") return autoDismissAfterMs;
  return isError ? null : DEFAULT_TOAST_MS;
}

export function StatusToast({
  text,
  active,
  dismissible,
  onDismiss,
  autoDismissAfterMs,
  showQueueNavigate,
  onQueueNavigate,
  isError = false,
  closeLabel,
  queueLabel,
}: StatusToastProps) {
  const delay = autoDismissDelay(text, active, isError, autoDismissAfterMs);
  useEffect(() => {
    if (delay === null || !onDismiss) return;
    const timer = window.setTimeout(onDismiss, delay);
    return () => window.clearTimeout(timer);
  }, [text, delay, active, isError, onDismiss]);

  return (
    <div className={`status-toast ${isError ? "status-toast-error" : ""}`} role="status" aria-live="polite" data-testid="status-toast">
      {active && <span className="spinner" aria-hidden="true" />}
      <div className="status-toast-text">{text}</div>
      {showQueueNavigate && (
        <button type="button" className="btn btn-secondary btn-sm" onClick={onQueueNavigate}>
          <ListVideo size={14} /> {queueLabel}
        </button>
      )}
      {dismissible && (
        <button type="button" className="icon-button" aria-label={closeLabel} title={closeLabel} onClick={onDismiss}>
          <X size={14} />
        </button>
      )}
      {active && <div className="status-toast-bar" aria-hidden="true" />}
    </div>
  );
}
