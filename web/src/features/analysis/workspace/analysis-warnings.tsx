// The open demo's coverage warnings, each said once above the workspace.
import { AlertTriangle } from "lucide-react";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { readWarnings, warningText } from "../../../lib/analysis-warnings";

export function AnalysisWarnings({ t, warnings }: { t: TranslateFn; warnings: unknown }) {
  const texts = [...new Set(readWarnings(warnings).map((w) => warningText(t, w)).filter((x): x is string => Boolean(x)))];
  if (!texts.length) return null;
  return (
    <div className="analysis-warnings" data-testid="analysis-warnings" role="note">
      {texts.map((text) => (
        <p key={text} className="analysis-warning" data-testid="analysis-warning">
          <AlertTriangle size={14} /> {text}
        </p>
      ))}
    </div>
  );
}
