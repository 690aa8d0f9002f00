// The canvas panel: project size, fit and background. Its texts are shown in Chinese in both languages.
import { useEffect, useState } from "react";
import { errorCodeText } from "../../../../lib/api-error";
import { useT } from "../../../../lib/i18n/use-t";
import { clamp, numberOr } from "../../../../lib/numbers";
import { CANVAS_PRESETS, type OutputSettings } from "../../lib/project-contract";
import { evenPositive, ratioText } from "../../lib/inspector-math";
import { editorProjectStore, useEditorProjectStore } from "../../stores/use-editor-project-store";

const HEX6 = /^#[0-9a-f]{6}$/i;
const FITS = [
  ["contain", "适应", "保留完整画面"],
  ["cover", "填满", "裁切画面边缘"],
  ["blur", "模糊底", "竖屏与窄屏素材"],
] as const;

function SizeField({ label, value, min, max, fallback, onCommit, onText }: { label: string; value: number; min: number; max: number; fallback: number; onCommit: (v: number) => void; onText: (text: string) => void }) {
  const [text, setText] = useState(String(value));
  useEffect(() => {
    setText(String(value));
    onText(String(value));
    // Follows the stored value.
  }, [value]);
  const commit = () => {
    const n = Number(text);
    const v = clamp(text.trim() !== "" && Number.isFinite(n) ? n : Number.isFinite(value) ? value : fallback, min, max);
    setText(String(v));
    onText(String(v));
    if (v !== value) onCommit(v);
  };
  return (
    <input
      type="number"
      step={2}
      min={min}
      max={max}
      aria-label={label}
      className={evenPositive(text) ? "" : "is-invalid"}
      aria-invalid={!evenPositive(text)}
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        onText(e.target.value);
      }}
      onBlur={commit}
      onKeyDown={(e) => e.key === "Enter" && (e.target as HTMLInputElement).blur()}
    />
  );
}

export function CanvasPanel() {
  const t = useT();
  const output: Partial<OutputSettings> = useEditorProjectStore((s) => s.body?.output) ?? {};
  const W = numberOr(output.width, 1920);
  const H = numberOr(output.height, 1080);
  const [typed, setTyped] = useState({ w: String(W), h: String(H) });
  const patch = (p: Partial<OutputSettings>) => editorProjectStore.getState().patchOutput(p);
  const ratio = ratioText(W, H);
  const matching = CANVAS_PRESETS.find((p) => p.id === ratio);
  const fit = output.canvas_fit && ["contain", "cover", "blur"].includes(output.canvas_fit) ? output.canvas_fit : "contain";
  const bg = HEX6.test(String(output.background_color ?? "")) ? String(output.background_color) : "#000000";
  const invalid = !evenPositive(typed.w) || !evenPositive(typed.h);
  return (
    <div className="snipline-panel">
      <section className="snipline-section is-open">
        <h3 className="snipline-section-title">画布规格</h3>
        <p>
          <strong>当前工程画布</strong>
        </p>
        <p className="snipline-note">修改后会立即同步预览，导出沿用当前比例。</p>
        <p className="snipline-canvas-ratio">
          <strong>{ratio}</strong> <span>{`${W} × ${H}`}</span>
        </p>
        <div className="snipline-chip-row">
          {CANVAS_PRESETS.map((p) => (
            <button key={p.id} type="button" className={`snipline-chip${ratio === p.id ? " is-active" : ""}`} aria-pressed={ratio === p.id} onClick={() => patch({ width: p.width, height: p.height })}>
              {p.id}
            </button>
          ))}
          <span className={`snipline-chip is-static${matching ? "" : " is-active"}`} aria-label="自定义画布比例">
            自定义
          </span>
        </div>
        <div className="snipline-size-row">
          <SizeField label="画布宽度" value={W} min={320} max={7680} fallback={1920} onCommit={(v) => patch({ width: v })} onText={(w) => setTyped((x) => ({ ...x, w }))} />
          <span>×</span>
          <SizeField label="画布高度" value={H} min={180} max={4320} fallback={1080} onCommit={(v) => patch({ height: v })} onText={(h) => setTyped((x) => ({ ...x, h }))} />
        </div>
        {invalid && (
          <p className="snipline-error-text" role="alert">
            {errorCodeText("SNIPLINE_EXPORT_RESOLUTION_INVALID", t, { width: typed.w, height: typed.h })}
          </p>
        )}
      </section>
      <section className="snipline-section is-open">
        <h3 className="snipline-section-title">画布适配</h3>
        <div className="snipline-fit-grid">
          {FITS.map(([id, label, hint]) => (
            <button key={id} type="button" className={`snipline-fit-button${fit === id ? " is-active" : ""}`} aria-pressed={fit === id} onClick={() => patch({ canvas_fit: id })}>
              <strong>{label}</strong>
              <span>{hint}</span>
            </button>
          ))}
        </div>
      </section>
      <section className="snipline-section is-open">
        <h3 className="snipline-section-title">画布背景</h3>
        <label className="snipline-field-row">
          <span>底色</span>
          <input type="color" aria-label="画布底色" value={bg} onChange={(e) => patch({ background_color: e.target.value })} />
          <code>{bg}</code>
        </label>
        <label className="snipline-field-row">
          <span>模糊强度</span>
          <input type="range" aria-label="画布模糊强度" min={4} max={80} step={1} value={clamp(numberOr(output.blur_amount, 24), 4, 80)} disabled={fit !== "blur"} onChange={(e) => patch({ blur_amount: Number(e.target.value) })} />
        </label>
        {fit !== "blur" && <p className="snipline-note">选择“模糊底”后可调节。</p>}
      </section>
    </div>
  );
}
