// The waiting and failure states shared by the backend report views; a report this
// installation does not offer is said so once, in words, with nothing to retry.
import type { ReactNode } from "react";
import { Loader2 } from "lucide-react";
import { unavailableReason } from "../../../lib/api-error";
import { useT } from "../../../lib/i18n/use-t";
import type { ReportState } from "./use-report";

export function ReportGate<T>({ state, name, loadingKey, failedKey, onRetry, children }: {
  state: ReportState<T>;
  name: string;
  loadingKey: string;
  failedKey: string;
  onRetry: () => void;
  children: (report: T) => ReactNode;
}) {
  const t = useT();
  if (state.status === "idle" || state.status === "loading")
    return (
      <div className="view-loading" data-testid={`${name}-loading`}>
        <Loader2 className="spin" size={18} /> {t(loadingKey)}
      </div>
    );
  const unavailable = state.status === "error" ? unavailableReason(state.error) : null;
  // Not offered on this system: said in the backend's words, without a retry that cannot help.
  if (unavailable !== null)
    return (
      <div className="empty-state" data-testid={`${name}-unavailable`} role="note">
        <p>{unavailable ? t("api.notAvailableHereReason", { reason: unavailable }) : t("api.notAvailableHere")}</p>
      </div>
    );
  if (state.status === "error")
    return (
      <div className="empty-state" data-testid={`${name}-error`}>
        <p>{t(failedKey)}</p>
        <button type="button" className="btn btn-secondary btn-sm" onClick={onRetry}>
          {t("analysis.coach.retry")}
        </button>
      </div>
    );
  return <>{children((state.report ?? {}) as T)}</>;
}
