// The Tweenforge sharpening toggle and its amount slider.
import type { TranslateFn } from "../../../lib/i18n/translate";
import { normalizeSharpenAmount } from "../../../lib/export";

export interface SharpenControlProps {
  t: TranslateFn;
  available: boolean;
  legacy?: boolean;
  enabled: boolean;
  amount: unknown;
  onChange: (patch: { sharpen_enabled?: boolean; sharpen_amount?: number }) => void;
}

export function SharpenControl({ t, available, legacy = false, enabled, amount, onChange }: SharpenControlProps) {
  const on = available && enabled;
  const value = normalizeSharpenAmount(amount);
  return (
    <div className="sharpen-control">
      <label className="sharpen-toggle">
        <input type="checkbox" checked={on} disabled={!available} onChange={(e) => onChange({ sharpen_enabled: e.target.checked })} />
        <span>{t("montage.sharpenLabel")}</span>
      </label>
      <input
        type="range"
        min={0.1}
        max={0.3}
        step={0.01}
        value={value}
        disabled={!on}
        aria-label={t("montage.sharpenAmount")}
        onChange={(e) => onChange({ sharpen_amount: normalizeSharpenAmount(e.target.value) })}
      />
      <span className="sharpen-value">{value.toFixed(2)}</span>
      {!available && <p className="sharpen-note">{t(legacy ? "montage.sharpenLegacy" : "montage.sharpenUnavailable")}</p>}
    </div>
  );
}
