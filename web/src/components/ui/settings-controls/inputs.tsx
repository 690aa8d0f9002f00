// Form inputs of settings pages: switch, segmented choice, select, text, number, slider,
// chip and list editor.
import { useId, useState, type InputHTMLAttributes, type ReactNode, type Ref } from "react";
import { X } from "lucide-react";
import { addListEntry, listEntryRefusal, removeListEntry } from "./list-entries";
import { clamp, committedValue, sliderPercent, typedValue } from "./number-draft";

export function Switch({ checked, onChange, label, disabled, testId }: { checked: boolean; onChange: (v: boolean) => void; label: string; disabled?: boolean; testId?: string }) {
  return (
    <label className={`sc-switch ${checked ? "sc-switch-on" : ""}`}>
      <input type="checkbox" role="switch" aria-label={label} checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} data-testid={testId} />
      <span className="sc-switch-track" aria-hidden="true">
        <span className="sc-switch-thumb" />
      </span>
    </label>
  );
}

export interface Choice<T extends string> {
  value: T;
  label: string;
}

export function Segmented<T extends string>({ value, options, onChange, label, disabled, testId }: { value: T; options: readonly Choice<T>[]; onChange: (v: T) => void; label: string; disabled?: boolean; testId?: string }) {
  return (
    <div className="segmented" role="radiogroup" aria-label={label} data-testid={testId}>
      {options.map((o) => (
        <button
          key={o.value}
          type="button"
          role="radio"
          aria-checked={o.value === value}
          disabled={disabled}
          className={o.value === value ? "segment-active" : ""}
          onClick={() => onChange(o.value)}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

export function SelectField<T extends string>({ value, options, onChange, label, disabled, testId }: { value: T; options: readonly Choice<T>[]; onChange: (v: T) => void; label: string; disabled?: boolean; testId?: string }) {
  return (
    <select className="sc-select" aria-label={label} value={value} disabled={disabled} onChange={(e) => onChange(e.target.value as T)} data-testid={testId}>
      {options.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}

export function TextField({ value, onChange, label, mono, testId, ...rest }: { value: string; onChange: (v: string) => void; label: string; mono?: boolean; testId?: string; ref?: Ref<HTMLInputElement> } & Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange">) {
  return (
    <input
      className={`sc-text ${mono ? "mono" : ""}`}
      aria-label={label}
      value={value}
      onChange={(e) => onChange(e.target.value)}
      data-testid={testId}
      spellCheck={false}
      {...rest}
    />
  );
}

export interface NumberFieldProps {
  value: number;
  onChange: (v: number) => void;
  label: string;
  min?: number;
  max?: number;
  step?: number;
  defaultValue?: number;
  clampOnBlur?: boolean;
  disabled?: boolean;
  testId?: string;
}

export function NumberField({ value, onChange, label, min, max, step = 1, defaultValue, clampOnBlur, disabled, testId }: NumberFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  const range = { min, max, clampOnBlur };
  return (
    <input
      type="number"
      className="sc-number mono"
      aria-label={label}
      value={draft ?? String(value)}
      min={min}
      max={max}
      step={step}
      disabled={disabled}
      data-testid={testId}
      onChange={(e) => {
        const text = e.target.value;
        const v = typedValue(text, range);
        if (v === null) {
          setDraft(text);
        } else {
          setDraft(null);
          onChange(v);
        }
      }}
      onBlur={() => {
        if (draft === null) return;
        const v = committedValue(draft, range, { defaultValue, current: value });
        setDraft(null);
        onChange(v);
      }}
    />
  );
}

export function SliderNumber({ value, onChange, label, min, max, step = 1, defaultValue, disabled, testId }: NumberFieldProps & { min: number; max: number }) {
  const pct = sliderPercent(value, min, max);
  return (
    <div className="sc-slider">
      <input
        type="range"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={clamp(value, min, max)}
        disabled={disabled}
        style={{ backgroundSize: `${pct}% 100%` }}
        onChange={(e) => onChange(clamp(Number(e.target.value), min, max))}
      />
      <NumberField value={value} onChange={onChange} label={label} min={min} max={max} step={step} defaultValue={defaultValue} clampOnBlur disabled={disabled} testId={testId} />
    </div>
  );
}

export function Chip({ children, onRemove, removeLabel }: { children: ReactNode; onRemove?: () => void; removeLabel?: string }) {
  return (
    <span className="sc-chip">
      <span className="sc-chip-text">{children}</span>
      {onRemove && (
        <button type="button" className="sc-chip-remove" aria-label={removeLabel} title={removeLabel} onClick={onRemove}>
          <X size={12} />
        </button>
      )}
    </span>
  );
}

export interface ListEditorProps {
  items: readonly string[];
  onChange: (items: string[]) => void;
  placeholder?: string;
  addLabel: string;
  removeLabel: (name: string) => string;
  // What "Add" says when it adds nothing: the field is empty, or holds an entry already listed.
  emptyText: string;
  duplicateText: (name: string) => string;
  inputLabel: string;
  mono?: boolean;
  testId?: string;
}

export function ListEditor({ items, onChange, placeholder, addLabel, removeLabel, emptyText, duplicateText, inputLabel, mono, testId }: ListEditorProps) {
  const [text, setText] = useState("");
  const [refusal, setRefusal] = useState("");
  const refusalId = useId();
  const add = () => {
    const why = listEntryRefusal(items, text);
    setRefusal(why === "empty" ? emptyText : why === "duplicate" ? duplicateText(text.trim()) : "");
    setText("");
    if (why === null) onChange(addListEntry(items, text));
  };
  return (
    <div className="sc-list-editor" data-testid={testId}>
      <div className="sc-list-add">
        <input
          className={`sc-text ${mono ? "mono" : ""}`}
          aria-label={inputLabel}
          value={text}
          placeholder={placeholder}
          spellCheck={false}
          aria-describedby={refusal ? refusalId : undefined}
          onChange={(e) => {
            setText(e.target.value);
            setRefusal("");
          }}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              add();
            }
          }}
        />
        <button type="button" className="btn btn-secondary btn-sm" onClick={add}>
          {addLabel}
        </button>
      </div>
      <div className="sc-list-refusal" id={refusalId} role="status" data-testid={testId ? `${testId}-refusal` : undefined}>
        {refusal}
      </div>
      {items.length > 0 && (
        <div className="sc-chips">
          {items.map((item, i) => (
            <Chip key={`${item}-${i}`} onRemove={() => onChange(removeListEntry(items, i))} removeLabel={removeLabel(item)}>
              <span className={mono ? "mono" : undefined}>{item}</span>
            </Chip>
          ))}
        </div>
      )}
    </div>
  );
}
