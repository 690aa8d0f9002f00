// Controls every inspector panel uses. A slider interaction is one undo step: it opens a
// property edit on press or focus and closes it on release or blur.
import { ChevronDown, Link2, Link2Off, RotateCcw } from "lucide-react";
import { type CSSProperties, type ReactNode, useEffect, useState } from "react";
import { editorStore } from "../../stores/use-editor-store";
import { fieldText, rangeProgress, resizeHeight, resizeWidth, sliderShown, snapRotationValue } from "../../lib/inspector-math";
import type { Transform } from "../../lib/project-contract";

const begin = () => editorStore.getState().beginPropertyEdit();
const end = () => editorStore.getState().endPropertyEdit();

export interface PropertySliderProps {
  label: string;
  value: unknown;
  onChange: (value: number) => void;
  min?: number;
  max?: number;
  reset?: number;
  step?: number;
  disabled?: boolean;
  format?: (v: number) => number;
}

export function NumberField({ value, onChange, min, max, step, label, disabled, className }: { value: unknown; onChange: (v: number) => void; min?: number; max?: number; step?: number; label: string; disabled?: boolean; className?: string }) {
  // What the user types stays as typed while the field has the focus.
  const [typed, setTyped] = useState<string | null>(null);
  return (
    <input
      type="number"
      className={className ?? "snipline-number"}
      aria-label={label}
      value={typed ?? fieldText(value, step)}
      min={min}
      max={max}
      step={step}
      disabled={disabled}
      onFocus={begin}
      onBlur={() => {
        setTyped(null);
        end();
      }}
      onChange={(e) => {
        setTyped(e.target.value);
        if (e.target.value.trim() === "") return;
        const n = Number(e.target.value);
        if (Number.isFinite(n)) onChange(n);
      }}
    />
  );
}

export function PropertySlider({ label, value, onChange, min = -100, max = 100, reset = 0, step = 1, disabled = false, format }: PropertySliderProps) {
  const shownRaw = sliderShown(value, min, max, reset);
  const shown = format ? format(shownRaw) : shownRaw;
  const style = { "--cs2-range-progress": `${rangeProgress(shown, min, max)}%` } as CSSProperties;
  return (
    <div className="snipline-slider">
      <span className="snipline-slider-label">{label}</span>
      <input
        type="range"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={shown}
        disabled={disabled}
        style={style}
        onPointerDown={begin}
        onPointerUp={end}
        onPointerCancel={end}
        onKeyDown={begin}
        onKeyUp={end}
        onChange={(e) => onChange(Number(e.target.value))}
      />
      <NumberField label={`${label}数值`} value={shown} min={min} max={max} step={step} disabled={disabled} onChange={onChange} />
      <button
        type="button"
        className="snipline-reset"
        title="重置"
        aria-label={`${label}重置`}
        disabled={disabled || shownRaw === reset}
        onClick={() => {
          begin();
          onChange(reset);
          end();
        }}
      >
        <RotateCcw size={12} aria-hidden />
      </button>
    </div>
  );
}

export function CollapsibleSection({ title, defaultOpen = true, children }: { title: ReactNode; defaultOpen?: boolean; children: ReactNode }) {
  const [open, setOpen] = useState(defaultOpen);
  return (
    <section className={`snipline-section${open ? " is-open" : ""}`}>
      <button type="button" className="snipline-section-head" aria-expanded={open} onClick={() => setOpen((v) => !v)}>
        <span>{title}</span>
        <ChevronDown size={14} className="snipline-section-chevron" aria-hidden />
      </button>
      <div className="snipline-section-body" hidden={!open}>
        {children}
      </div>
    </section>
  );
}

export function Switch({ label, checked, onChange, disabled }: { label: string; checked: boolean; onChange: (v: boolean) => void; disabled?: boolean }) {
  return (
    <div className="snipline-switch-row">
      <span>{label}</span>
      <button type="button" role="switch" aria-checked={checked} aria-label={label} disabled={disabled} className={`snipline-switch${checked ? " is-on" : ""}`} onClick={() => onChange(!checked)}>
        <span className="snipline-switch-knob" />
      </button>
    </div>
  );
}

export function KeyframeBar({ label, active, onAdd, onRemove, hint }: { label: string; active: boolean; onAdd: () => void; onRemove: () => void; hint?: string }) {
  return (
    <div className="snipline-keyframe-bar">
      <div className="snipline-keyframe-head">
        <strong>{label}</strong>
        <button type="button" className="btn btn-secondary btn-sm" title={`在播放头添加${label}`} aria-label={`在播放头添加${label}`} onClick={onAdd}>
          {active ? "更新" : "添加"}
        </button>
        <button type="button" className="btn btn-ghost btn-sm" title={`删除当前${label}`} aria-label={`删除当前${label}`} disabled={!active} onClick={onRemove}>
          删除
        </button>
      </div>
      <p className="snipline-muted">{active ? "当前播放头已有关键帧，修改下方参数会更新此关键帧" : "当前播放头没有关键帧，修改下方参数会调整片段基础值"}</p>
      {hint && <p className="snipline-note">{hint}</p>}
    </div>
  );
}

export function ScopeButton({ icon, label, disabled, onClick }: { icon?: ReactNode; label: string; disabled?: boolean; onClick: () => void }) {
  return (
    <button type="button" className="snipline-scope-button" disabled={disabled} onClick={onClick}>
      {icon}
      {label}
    </button>
  );
}

export interface TransformEditorProps {
  transform: Transform;
  onChange: (patch: Partial<Transform>) => void;
  width: number;
  height: number;
  flipHorizontal?: boolean;
  flipVertical?: boolean;
  onMirror?: (patch: { flip_horizontal?: boolean; flip_vertical?: boolean }) => void;
}

export function TransformEditor({ transform: t, onChange, width: W, height: H, flipHorizontal = false, flipVertical = false, onMirror }: TransformEditorProps) {
  const [locked, setLocked] = useState(true);
  useEffect(() => setLocked(true), []);
  const big = Math.max(W, H) * 10;
  const sizeMin = Math.min(W, H) * 0.0001 * 0.01;
  const sizeMax = Math.max(W, H) * 20 * 20;
  return (
    <div className="snipline-transform">
      <div className="snipline-field-row">
        <span>位置(px)</span>
        <NumberField label="X" value={t.x * W} min={-big} max={big} step={0.1} onChange={(v) => onChange({ x: v / W })} />
        <NumberField label="Y" value={t.y * H} min={-big} max={big} step={0.1} onChange={(v) => onChange({ y: v / H })} />
      </div>
      <div className="snipline-field-row">
        <span>实际(px)</span>
        <NumberField label="W" value={t.width * t.scale * W} min={sizeMin} max={sizeMax} step={0.1} onChange={(v) => onChange(resizeWidth(t, v, W, locked))} />
        <NumberField label="H" value={t.height * t.scale * H} min={sizeMin} max={sizeMax} step={0.1} onChange={(v) => onChange(resizeHeight(t, v, H, locked))} />
        <button type="button" className="snipline-icon-button" title={locked ? "解锁宽高比例" : "锁定宽高比例"} aria-label={locked ? "解锁宽高比例" : "锁定宽高比例"} onClick={() => setLocked((v) => !v)}>
          {locked ? <Link2 size={14} aria-hidden /> : <Link2Off size={14} aria-hidden />}
        </button>
      </div>
      <PropertySlider label="整体缩放 %" value={t.scale * 100} min={1} max={2000} reset={100} step={0.1} onChange={(v) => onChange({ scale: v / 100 })} />
      <PropertySlider label="旋转 °" value={t.rotation} min={-3600} max={3600} reset={0} step={0.1} onChange={(v) => onChange({ rotation: snapRotationValue(v) })} />
      {onMirror && (
        <div className="snipline-chip-row">
          <button type="button" className={`snipline-chip${flipHorizontal ? " is-active" : ""}`} aria-pressed={flipHorizontal} onClick={() => onMirror({ flip_horizontal: !flipHorizontal })}>
            左右镜像
          </button>
          <button type="button" className={`snipline-chip${flipVertical ? " is-active" : ""}`} aria-pressed={flipVertical} onClick={() => onMirror({ flip_vertical: !flipVertical })}>
            上下镜像
          </button>
        </div>
      )}
      <PropertySlider label="透明度 %" value={t.opacity * 100} min={0} max={100} reset={100} step={0.1} onChange={(v) => onChange({ opacity: v / 100 })} />
    </div>
  );
}
