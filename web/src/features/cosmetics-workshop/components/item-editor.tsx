// The item editor: seed and wear of a finish before it is saved into the scheme.
import { useState } from "react";
import { InspectButtons } from "../../../components/ui/inspect-buttons";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { displayNameParts } from "../../../lib/item-catalog/catalog";
import { randomSeed, randomWear, seedValid, wearValid, type WorkshopItem } from "../lib/workshop-model";
import { wt } from "../lib/texts";
import { WorkshopDialog } from "./workshop-dialog";

interface Props {
  item: WorkshopItem;
  locale: string;
  t: TranslateFn;
  busy: boolean;
  show3d: boolean;
  onInspect: (item: WorkshopItem) => void;
  onCopy: (link: string) => void;
  onOpen3d: (item: WorkshopItem) => void;
  onSave: (item: WorkshopItem) => boolean;
  onClose: () => void;
}

export function ItemEditor({ item, locale, t, busy, show3d, onInspect, onCopy, onOpen3d, onSave, onClose }: Props) {
  const [wearText, setWearText] = useState(() => String(item.paint_wear ?? item.wear_min));
  const [seedText, setSeedText] = useState(() => String(item.paint_seed ?? 0));
  const [failed, setFailed] = useState(false);
  const min = item.wear_min;
  const max = item.wear_max;
  const wear = Number(wearText);
  const seed = Number(seedText);
  const wearOk = wearText.trim() !== "" && wearValid(wear, min, max);
  const seedOk = seedText.trim() !== "" && seedValid(seed);
  const current = { ...item, paint_wear: wearOk ? Math.round(wear * 1e6) / 1e6 : item.paint_wear, paint_seed: seedOk ? seed : item.paint_seed };
  const parts = displayNameParts(item, locale);
  return (
    <WorkshopDialog title={t("cosmeticsWorkshop.editor.title")} subtitle={[parts.model, parts.finish, parts.alt].filter(Boolean).join(" | ")} onClose={onClose} closeLabel={t("common.close")} width={640} zIndex={125} testId="ws-editor">
      <div className="ws-editor">
        <button
          type="button"
          className="btn btn-ghost btn-sm"
          onClick={() => {
            setWearText(String(item.paint_wear ?? item.wear_min));
            setSeedText(String(item.paint_seed ?? 0));
          }}
        >
          {t("cosmeticsWorkshop.editor.resetChanges")}
        </button>
        <label className="field">
          {t("cosmeticsWorkshop.scheme.patternSeed")}
          <div className="ws-editor-row">
            <input type="range" min={0} max={1000} step={1} value={seedOk ? seed : 0} onChange={(e) => setSeedText(e.target.value)} aria-label={`${t("cosmeticsWorkshop.scheme.patternSeed")} slider`} />
            <input className="mono" value={seedText} onChange={(e) => setSeedText(e.target.value)} aria-label={t("cosmeticsWorkshop.scheme.patternSeed")} data-testid="ws-seed" />
            <button type="button" className="btn btn-ghost btn-sm" onClick={() => setSeedText(String(randomSeed()))}>
              {wt(locale, "random")}
            </button>
          </div>
          {!seedOk && <span className="text-error">{t("analysis.cosmetics.picker.seedInvalid")}</span>}
        </label>
        <label className="field">
          {wt(locale, "wear")}
          <div className="ws-editor-row">
            <input type="range" min={min} max={max} step={0.000001} value={wearOk ? wear : min} onChange={(e) => setWearText(e.target.value)} aria-label={`${wt(locale, "wear")} slider`} />
            <input className="mono" value={wearText} onChange={(e) => setWearText(e.target.value)} aria-label={wt(locale, "wear")} data-testid="ws-wear" />
            <button type="button" className="btn btn-ghost btn-sm" onClick={() => setWearText(String(randomWear(min, max)))}>
              {wt(locale, "random")}
            </button>
          </div>
          {!wearOk && <span className="text-error">{t("analysis.cosmetics.picker.wearInvalid", { min: min.toFixed(6), max: max.toFixed(6) })}</span>}
        </label>
        <div className="toolbar">
          {show3d && (
            <button type="button" className="btn btn-secondary btn-sm" onClick={() => onOpen3d(current)}>
              {wt(locale, "inspect3d")}
            </button>
          )}
          <InspectButtons item={current} locale={locale} busy={busy} onInspectInGame={() => onInspect(current)} onCopy={onCopy} />
        </div>
        {failed && <div className="text-error">{wt(locale, "editorSaveFailed")}</div>}
        <div className="toolbar ws-editor-actions">
          <button type="button" className="btn btn-ghost btn-md" onClick={onClose}>
            {wt(locale, "cancel")}
          </button>
          <button type="button" className="btn btn-primary btn-md" disabled={!wearOk || !seedOk} onClick={() => setFailed(!onSave(current))} data-testid="ws-editor-save">
            {wt(locale, "saveToScheme")}
          </button>
        </div>
      </div>
    </WorkshopDialog>
  );
}
