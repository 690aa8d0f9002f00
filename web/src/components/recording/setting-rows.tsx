// Rows of the recording settings forms: a switch, a slider and a choice, each with a title,
// a description and an optional command tooltip.
import type { ReactNode } from "react";
import "./recording-controls.css";

function RowText({ title, description }: { title: ReactNode; description?: ReactNode }) {
  return (
    <span className="set-row-text">
      <span className="set-row-title">{title}</span>
      {description && <span className="set-row-desc">{description}</span>}
    </span>
  );
}

export function SwitchRow({
  id,
  title,
  description,
  tooltip,
  checked,
  disabled,
  onChange,
}: {
  id?: string;
  title: ReactNode;
  description?: ReactNode;
  tooltip?: string;
  checked: boolean;
  disabled?: boolean;
  onChange: (on: boolean) => void;
}) {
  return (
    <label className={`set-row ${disabled ? "set-row-disabled" : ""}`} title={tooltip} data-testid={id}>
      <RowText title={title} description={description} />
      <input type="checkbox" role="switch" className="switch" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
    </label>
  );
}

export function SliderRow({
  id,
  title,
  description,
  value,
  min,
  max,
  step,
  unit = "",
  display,
  disabled,
  onChange,
}: {
  id?: string;
  title: ReactNode;
  description?: ReactNode;
  value: number;
  min: number;
  max: number;
  step: number;
  unit?: string;
  display?: string;
  disabled?: boolean;
  onChange: (value: number) => void;
}) {
  return (
    <div className={`set-row set-row-slider ${disabled ? "set-row-disabled" : ""}`} data-testid={id}>
      <RowText title={title} description={description} />
      <span className="set-slider">
        <input
          type="range"
          min={min}
          max={max}
          step={step}
          value={value}
          disabled={disabled}
          aria-label={typeof title === "string" ? title : undefined}
          onChange={(e) => {
            const n = Number(e.target.value);
            if (Number.isFinite(n)) onChange(n);
          }}
        />
        <span className="set-slider-value mono">{display ?? `${value}${unit}`}</span>
      </span>
    </div>
  );
}

export function ChoiceRow<T extends string | number | boolean>({
  id,
  title,
  description,
  tooltip,
  value,
  options,
  disabled,
  onChange,
}: {
  id?: string;
  title: ReactNode;
  description?: ReactNode;
  tooltip?: string;
  value: T;
  options: { value: T; label: ReactNode; title?: string; disabled?: boolean }[];
  disabled?: boolean;
  onChange: (value: T) => void;
}) {
  return (
    <div className={`set-row set-row-choice ${disabled ? "set-row-disabled" : ""}`} title={tooltip} data-testid={id}>
      <RowText title={title} description={description} />
      <span className="segmented" role="radiogroup">
        {options.map((o) => (
          <button
            type="button"
            role="radio"
            aria-checked={o.value === value}
            key={String(o.value)}
            title={o.title}
            className={o.value === value ? "segment-active" : ""}
            disabled={disabled || o.disabled}
            onClick={() => onChange(o.value)}
          >
            {o.label}
          </button>
        ))}
      </span>
    </div>
  );
}

export function SettingsSection({ id, title, badge, description, children }: { id: string; title: ReactNode; badge?: ReactNode; description?: ReactNode; children: ReactNode }) {
  return (
    <section className="set-section" id={id} data-section={id}>
      <header className="set-section-head">
        <h3>
          {title}
          {badge && <span className="rec-chip rec-chip-amber">{badge}</span>}
        </h3>
        {description && <p className="hint">{description}</p>}
      </header>
      <div className="set-section-body">{children}</div>
    </section>
  );
}
