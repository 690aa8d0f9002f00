// The 3D inspect dialog: the outside viewer for weapon and knife finishes, else the image,
// with wear and seed sliders.
import { useState } from "react";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { displayLabel } from "../../../lib/item-catalog/catalog";
import { itemViewerUrl } from "../../../lib/inspect/inspect-link";
import { defaultWear, randomSeed, randomWear, type WorkshopItem } from "../lib/workshop-model";
import { wt } from "../lib/texts";
import { WorkshopDialog } from "./workshop-dialog";

export function Inspect3dDialog({ item, locale, t, showViewer, onClose }: { item: WorkshopItem; locale: string; t: TranslateFn; showViewer: boolean; onClose: () => void }) {
  const min = item.wear_min;
  const max = item.wear_max;
  const [wear, setWear] = useState(() => (typeof item.paint_wear === "number" ? Math.min(max, Math.max(min, item.paint_wear)) : defaultWear(item)));
  const [seed, setSeed] = useState(() => Math.min(1000, Math.max(0, Math.round(Number(item.paint_seed) || 0))));
  const url = showViewer ? itemViewerUrl({ ...item, paint_wear: wear, paint_seed: seed }) : "";
  return (
    <WorkshopDialog title={t("cosmeticsWorkshop.inspect.title")} subtitle={displayLabel(item, locale)} onClose={onClose} closeLabel={t("common.close")} width={920} testId="ws-inspect-dialog">
      {url ? <iframe className="ws-viewer" src={url} title={displayLabel(item, locale)} data-testid="ws-viewer" /> : item.image_url ? <img className="ws-viewer-image" src={item.image_url} alt="" /> : null}
      <div className="ws-sliders">
        <label className="field">
          {wt(locale, "wear")} {wear.toFixed(6)}
          <input type="range" min={min} max={max} step={0.000001} value={wear} onChange={(e) => setWear(Number(e.target.value))} />
        </label>
        <button type="button" className="btn btn-ghost btn-sm" onClick={() => setWear(randomWear(min, max))}>
          {wt(locale, "random")}
        </button>
        <label className="field">
          {t("cosmeticsWorkshop.scheme.patternSeed")} {seed}
          <input type="range" min={0} max={1000} step={1} value={seed} onChange={(e) => setSeed(Number(e.target.value))} />
        </label>
        <button type="button" className="btn btn-ghost btn-sm" onClick={() => setSeed(randomSeed())}>
          {wt(locale, "random")}
        </button>
      </div>
      <p className="hint">
        {t("cosmeticsWorkshop.inspect.rotate")} · {t("cosmeticsWorkshop.inspect.zoom")}
      </p>
    </WorkshopDialog>
  );
}
