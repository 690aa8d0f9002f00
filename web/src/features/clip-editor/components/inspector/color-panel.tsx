// The colour panel: filter presets and brightness, contrast and saturation.
import { useT } from "../../../../lib/i18n/use-t";
import type { InspectorSelection } from "../../hooks/use-inspector-selection";
import { numberOr } from "../../../../lib/numbers";
import { FILTER_PRESETS } from "../../lib/project-contract";
import { editorStore } from "../../stores/use-editor-store";
import { CollapsibleSection, PropertySlider, ScopeButton } from "./controls";

export function ColorPanel({ sel }: { sel: InspectorSelection }) {
  const t = useT();
  const item = sel.overlay ?? sel.clip;
  const color = item?.color ?? {};
  const current = color.filter_preset ?? "none";
  const s = () => editorStore.getState();
  const values = { brightness: numberOr(color.brightness, 0), contrast: numberOr(color.contrast, 0), saturation: numberOr(color.saturation, 0), filter_preset: color.filter_preset ?? null };
  return (
    <div className="snipline-panel">
      <CollapsibleSection title={t("snipline.color.filters")}>
        <div className="snipline-filter-grid">
          {FILTER_PRESETS.map((p) => (
            <button key={p.id} type="button" className={`snipline-filter-tile${current === p.id ? " is-active" : ""}`} aria-pressed={current === p.id} onClick={() => s().updateSelectedColor({ filter_preset: p.id === "none" ? null : p.id })}>
              <span className="snipline-filter-swatch" style={{ filter: p.preview === "none" ? undefined : p.preview }} />
              {t(`snipline.color.preset.${p.id}`)}
            </button>
          ))}
        </div>
      </CollapsibleSection>
      <CollapsibleSection title={t("snipline.color.adjust")}>
        <button type="button" className="btn btn-ghost btn-sm" onClick={() => s().updateSelectedColor({ brightness: 0, contrast: 0, saturation: 0 })}>
          {t("snipline.color.resetAll")}
        </button>
        <PropertySlider label={t("snipline.color.brightness")} value={values.brightness} onChange={(v) => s().updateSelectedColor({ brightness: v })} />
        <PropertySlider label={t("snipline.color.contrast")} value={values.contrast} onChange={(v) => s().updateSelectedColor({ contrast: v })} />
        <PropertySlider label={t("snipline.color.saturation")} value={values.saturation} onChange={(v) => s().updateSelectedColor({ saturation: v })} />
        <div className="snipline-chip-row">
          <ScopeButton label={t("snipline.color.applyTrack")} disabled={!s().canApplySelectedColorToScope("track", values)} onClick={() => s().applySelectedColorToScope("track", values)} />
          <ScopeButton label={t("snipline.color.applyAll")} disabled={!s().canApplySelectedColorToScope("all", values)} onClick={() => s().applySelectedColorToScope("all", values)} />
        </div>
      </CollapsibleSection>
    </div>
  );
}
