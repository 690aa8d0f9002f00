// The skin picker: replacement candidates for one demo item, with wear and seed.
import { useMemo, useState } from "react";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { CATALOG } from "../../../lib/item-catalog/catalog-data";
import { displayLabel, knifeGloveTypeGroups, knifeGloveTypeKey, replacementCandidates, searchItems } from "../../../lib/item-catalog/catalog";
import type { CandidateItem } from "../../../lib/item-catalog/catalog-record";
import type { Item } from "../lib/cosmetic-items";
import { DcModal } from "./dc-modal";

export function wearRange(c: { wear_min?: unknown; wear_max?: unknown } | null): [number, number] {
  let min = typeof c?.wear_min === "number" ? c.wear_min : 0;
  let max = typeof c?.wear_max === "number" ? c.wear_max : 1;
  min = Math.min(1, Math.max(0, min));
  max = Math.min(1, Math.max(0, max));
  return min > max ? [0, 1] : [min, max];
}

interface Props {
  source: Item;
  locale: string;
  t: TranslateFn;
  onConfirm: (replacement: Item) => void;
  onInspect: (item: Item) => void;
  onOpen3d: ((item: Item) => void) | null;
  onClose: () => void;
}

export function SkinPicker({ source, locale, t, onConfirm, onInspect, onOpen3d, onClose }: Props) {
  const candidates = useMemo(() => replacementCandidates(CATALOG, source), [source]);
  const groups = useMemo(() => (source.type === "melee" || source.type === "glove" ? knifeGloveTypeGroups(candidates, locale) : []), [candidates, source.type, locale]);
  const sourceKey = knifeGloveTypeKey(source);
  const [typeKey, setTypeKey] = useState(() => (groups.length > 1 ? (groups.some((g) => g.key === sourceKey) ? sourceKey : groups[0].key) : ""));
  const [query, setQuery] = useState("");
  const [chosen, setChosen] = useState<CandidateItem | null>(null);
  const [wearText, setWearText] = useState("0.000000");
  const [seedText, setSeedText] = useState("0");
  const shown = searchItems(candidates, query, locale, typeKey);
  const [min, max] = wearRange(chosen);
  const wear = Number(wearText);
  const seed = Number(seedText);
  const wearOk = wearText.trim() !== "" && Number.isFinite(wear) && wear >= min && wear <= max;
  const seedOk = /^\s*\d+\s*$/.test(seedText) && seed >= 0 && seed <= 1000;
  const pick = (c: CandidateItem) => {
    const [lo, hi] = wearRange(c);
    const current = Number(wearText);
    setWearText((Number.isFinite(current) ? Math.min(hi, Math.max(lo, current)) : lo).toFixed(6));
    setChosen(c);
  };
  const replacement = chosen ? { ...chosen, paint_wear: wear, paint_seed: Math.trunc(seed) } : null;
  return (
    <DcModal
      title={t("analysis.cosmetics.picker.title")}
      headExtra={<span className="hint">{displayLabel(source, locale)}</span>}
      onClose={onClose}
      closeLabel={t("common.close")}
      maxWidth={1180}
      testId="dc-picker"
    >
      <div className="dc-picker">
        <div className="dc-picker-list">
          {groups.length > 1 && (
            <div className="dc-chips">
              <button type="button" className={`count-chip ${typeKey === "" ? "dc-chip-on" : ""}`} onClick={() => setTypeKey("")}>
                {t("analysis.cosmetics.picker.allTypes")} · {candidates.length}
              </button>
              {groups.map((g) => (
                <button key={g.key} type="button" className={`count-chip ${typeKey === g.key ? "dc-chip-on" : ""}`} onClick={() => setTypeKey(g.key)}>
                  {g.label} · {g.count}
                </button>
              ))}
            </div>
          )}
          <input value={query} placeholder={t("analysis.cosmetics.picker.search")} aria-label={t("analysis.cosmetics.picker.search")} onChange={(e) => setQuery(e.target.value)} />
          <div className="dc-candidates" data-testid="dc-candidates">
            {shown.slice(0, 300).map((c) => (
              <button key={c.catalog_id} type="button" className={`dc-candidate ${chosen?.catalog_id === c.catalog_id ? "dc-candidate-on" : ""}`} style={{ borderLeftColor: c.rarity }} onClick={() => pick(c)}>
                {displayLabel(c, locale)}
              </button>
            ))}
          </div>
        </div>
        <div className="dc-picker-side">
          <div className="hint">{t("analysis.cosmetics.picker.original")}</div>
          <div className="strong">{displayLabel(source, locale)}</div>
          <div className="hint">{t("analysis.cosmetics.picker.replacement")}</div>
          <div className="strong" data-testid="dc-picked">{chosen ? displayLabel(chosen, locale) : "—"}</div>
          <label className="field">
            {t("analysis.cosmetics.picker.wear")}
            <input className="mono" value={wearText} onChange={(e) => setWearText(e.target.value)} data-testid="dc-wear" />
            <input type="range" min={min} max={max} step={0.000001} value={wearOk ? wear : min} onChange={(e) => setWearText(Number(e.target.value).toFixed(6))} />
          </label>
          <button type="button" className="btn btn-ghost btn-sm" onClick={() => setWearText((min + Math.random() * (max - min)).toFixed(6))}>
            {t("analysis.cosmetics.picker.random")}
          </button>
          {!wearOk && <span className="text-error">{t("analysis.cosmetics.picker.wearInvalid", { min: min.toFixed(6), max: max.toFixed(6) })}</span>}
          <label className="field">
            {t("analysis.cosmetics.picker.seed")}
            <input className="mono" value={seedText} onChange={(e) => setSeedText(e.target.value)} data-testid="dc-seed" />
          </label>
          <button type="button" className="btn btn-ghost btn-sm" onClick={() => setSeedText(String(Math.floor(Math.random() * 1001)))}>
            {t("analysis.cosmetics.picker.random")}
          </button>
          {!seedOk && <span className="text-error">{t("analysis.cosmetics.picker.seedInvalid")}</span>}
          <div className="toolbar">
            {replacement && (
              <button type="button" className="btn btn-secondary btn-sm" onClick={() => onInspect(replacement)}>
                {t("analysis.cosmetics.inspectInGame")}
              </button>
            )}
            {replacement && onOpen3d && (source.type === "weapon" || source.type === "melee") && (
              <button type="button" className="btn btn-secondary btn-sm" onClick={() => onOpen3d(replacement)}>
                {t("analysis.cosmetics.inspect3d")}
              </button>
            )}
          </div>
          <button type="button" className="btn btn-primary btn-md" disabled={!chosen || !wearOk || !seedOk} onClick={() => replacement && onConfirm(replacement)} data-testid="dc-confirm">
            {t("analysis.cosmetics.picker.confirm")}
          </button>
        </div>
      </div>
    </DcModal>
  );
}
