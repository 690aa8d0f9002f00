// The transition controls shared by the clip and text panels.
import { TRANSITION_TYPES } from "../../lib/project-contract";
import { editorStore } from "../../stores/use-editor-store";
import { PropertySlider, ScopeButton } from "./controls";

export interface TransitionValues {
  type: string;
  inDuration: number;
  outDuration: number;
}

const shownDuration = (v: number) => (v > 0 ? Math.min(10, Math.max(0.05, v)) : 0.4);

export function TransitionControls({ values, labels, max = 10, scope = false, cutShowsMinimum = false }: { values: TransitionValues; labels: [string, string]; max?: number; scope?: boolean; cutShowsMinimum?: boolean }) {
  const s = () => editorStore.getState();
  const atMin = cutShowsMinimum && values.type === "cut";
  return (
    <div className="snipline-transition-controls">
      <div className="snipline-transition-grid">
        {TRANSITION_TYPES.map((tt) => (
          <button key={tt.id} type="button" className={`snipline-transition-button${values.type === tt.id ? " is-active" : ""}`} aria-pressed={values.type === tt.id} onClick={() => s().updateSelectedTransitionType(tt.id)}>
            <span aria-hidden>{tt.icon}</span>
            {tt.label}
          </button>
        ))}
      </div>
      <PropertySlider label={labels[0]} value={atMin ? 0.05 : shownDuration(values.inDuration)} min={0.05} max={max} reset={0.4} step={0.05} onChange={(v) => s().updateSelectedTransitionDuration("in", v)} />
      <PropertySlider label={labels[1]} value={atMin ? 0.05 : shownDuration(values.outDuration)} min={0.05} max={max} reset={0.4} step={0.05} onChange={(v) => s().updateSelectedTransitionDuration("out", v)} />
      {scope && (
        <div className="snipline-chip-row">
          <ScopeButton label="同步同轨" disabled={!s().canApplySelectedTransitionToScope("track", values.type, values.outDuration)} onClick={() => s().applySelectedTransitionToScope("track", values.type, values.outDuration)} />
          <ScopeButton label="同步全部" disabled={!s().canApplySelectedTransitionToScope("all", values.type, values.outDuration)} onClick={() => s().applySelectedTransitionToScope("all", values.type, values.outDuration)} />
        </div>
      )}
    </div>
  );
}
