// The progress overlay while a plan is rewritten, and the result dialog afterwards.
import { useEffect, useState } from "react";
import { DcModal } from "./dc-modal";
import type { TranslateFn } from "../../../lib/i18n/translate";

export const PROGRESS_CYCLE_MS = 2600;
const BLOCKED_KEYS = new Set(["Tab", "Enter", " ", "Escape", "PageUp", "PageDown", "Home", "End", "ArrowUp", "ArrowDown"]);

export function SaveProgressOverlay({ t, operations }: { t: TranslateFn; operations: string[] }) {
  const [index, setIndex] = useState(0);
  useEffect(() => {
    const timer = window.setInterval(() => setIndex((i) => (operations.length ? (i + 1) % operations.length : 0)), PROGRESS_CYCLE_MS);
    const block = (e: KeyboardEvent) => {
      if (BLOCKED_KEYS.has(e.key)) {
        e.preventDefault();
        e.stopPropagation();
      }
    };
    const stopScroll = (e: Event) => e.preventDefault();
    window.addEventListener("keydown", block, true);
    window.addEventListener("wheel", stopScroll, { passive: false, capture: true });
    return () => {
      window.clearInterval(timer);
      window.removeEventListener("keydown", block, true);
      window.removeEventListener("wheel", stopScroll, true);
    };
  }, [operations.length]);
  return (
    <div className="dc-overlay" role="alertdialog" aria-modal="true" aria-busy="true" style={{ zIndex: 250 }} data-testid="dc-progress">
      <div className="dc-overlay-box">
        <span className="spinner" aria-hidden="true" />
        <div className="strong">{t("analysis.cosmetics.rewriteProgressTitle")}</div>
        {operations.length > 0 && (
          <div className="hint">
            {t("analysis.cosmetics.rewriteProgressPrefix")} {operations[index % operations.length]}
          </div>
        )}
      </div>
    </div>
  );
}

export interface ResultEntry {
  label: string;
  error?: string;
}

export function SaveResultDialog({ t, succeeded, failed, onClose }: { t: TranslateFn; succeeded: ResultEntry[]; failed: ResultEntry[]; onClose: () => void }) {
  return (
    <DcModal title={t("analysis.cosmetics.saveResultTitle")} onClose={onClose} closeLabel={t("common.close")} maxWidth={560} testId="dc-result">
      <div className="dc-info">
        <div className="dc-ok">{t("analysis.cosmetics.saveResultSucceeded", { count: succeeded.length })}</div>
        <ul>
          {succeeded.map((e, i) => (
            <li key={i}>{e.label}</li>
          ))}
        </ul>
        {failed.length > 0 && <div className="text-error">{t("analysis.cosmetics.saveResultFailed", { count: failed.length })}</div>}
        <ul>
          {failed.map((e, i) => (
            <li key={i}>
              {e.label}
              {e.error && <div className="text-error">{t("analysis.cosmetics.saveItemFailed", { error: e.error })}</div>}
            </li>
          ))}
        </ul>
      </div>
    </DcModal>
  );
}
