// The frame both coach reports share: a title row with the refresh button, then a row of
// figure cards.
import type { ReactNode } from "react";
import { RefreshCw } from "lucide-react";
import { useT } from "../../../lib/i18n/use-t";

export function ReportHead({ title, subtitle, onRefresh }: { title: string; subtitle: string; onRefresh: () => void }) {
  const t = useT();
  return (
    <header className="panel-head">
      <div>
        <h3 className="panel-title">{title}</h3>
        <span className="muted">{subtitle}</span>
      </div>
      <button type="button" className="btn btn-ghost btn-sm" onClick={onRefresh}>
        <RefreshCw size={14} /> {t("analysis.coach.refresh")}
      </button>
    </header>
  );
}

export function ReportFigures({ figures }: { figures: { label: string; value: ReactNode }[] }) {
  return (
    <div className="figures">
      {figures.map((f) => (
        <div key={f.label} className="panel stat-card">
          <span className="muted">{f.label}</span>
          <strong>{f.value}</strong>
        </div>
      ))}
    </div>
  );
}
