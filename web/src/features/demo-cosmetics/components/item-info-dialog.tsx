// Details of one demo item, with in-game and 3D inspection.
import { useState } from "react";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { displayLabel } from "../../../lib/item-catalog/catalog";
import { itemViewerUrl } from "../../../lib/inspect/inspect-link";
import { exteriorKey, itemIdText, rarityName, type Item } from "../lib/cosmetic-items";
import { DcModal } from "./dc-modal";

const TEAMS: Record<number, string> = { 0: "T", 1: "CT", 2: "T + CT" };

function localized(item: Item, field: string, locale: string): string {
  const v = item[`${field}_${locale === "en" ? "en" : "zh"}`];
  return typeof v === "string" ? v : "";
}

export function ItemInfoDialog({ item, original, locale, t, online, onInspect, onClose }: { item: Item; original: Item | null; locale: string; t: TranslateFn; online: boolean; onInspect: (item: Item) => void; onClose: () => void }) {
  const [showOriginal, setShowOriginal] = useState(false);
  const [viewer, setViewer] = useState(false);
  const shown = showOriginal && original ? original : item;
  const stickers = Array.isArray(shown.stickers) ? (shown.stickers as Item[]) : [];
  const observed = Array.isArray(shown.observed_teams) ? shown.observed_teams.map((x) => String(x).toUpperCase()).join(" + ") : "";
  const can3d = (shown.type === "weapon" || shown.type === "melee") && Number.isInteger(shown.catalog_id) && shown.catalog_exact !== false && !shown.experimental_paint_source_catalog_id && online;
  const canInspect = shown.finish_known !== false && Number(shown.def_index) > 0 && Number.isInteger(shown.paint_index ?? 0) && Number(shown.paint_index ?? 0) >= 0;
  const wear = typeof shown.paint_wear === "number" ? shown.paint_wear : null;
  const row = (label: string, value: unknown) => (
    <>
      <dt>{label}</dt>
      <dd className="mono">{value === undefined || value === null || value === "" ? "—" : String(value)}</dd>
    </>
  );
  return (
    <DcModal title={displayLabel(shown, locale)} onClose={onClose} closeLabel={t("common.close")} maxWidth={viewer ? 920 : 640} testId="dc-info">
      {viewer ? (
        <div className="dc-info">
          <iframe className="dc-viewer" src={itemViewerUrl(shown)} title={displayLabel(shown, locale)} />
          <button type="button" className="btn btn-ghost btn-sm" onClick={() => setViewer(false)}>
            {t("analysis.cosmetics.backToInfo")}
          </button>
        </div>
      ) : (
        <div className="dc-info">
          <div className="strong">{t("analysis.cosmetics.stickers")}</div>
          {!online ? (
            <div className="hint">{t("analysis.cosmetics.onlineAssetsOff")}</div>
          ) : stickers.length === 0 && shown.type === "weapon" ? (
            <div className="hint">{t("analysis.cosmetics.noStickerEvidence")}</div>
          ) : (
            <div className="dc-stickers">
              {stickers.map((s, i) => (
                <span key={i} className="count-chip">
                  {typeof s.image_url === "string" && s.image_url ? <img src={s.image_url} alt="" width={32} height={24} /> : null}
                  {String(s.name ?? s.sticker_id ?? "")}
                </span>
              ))}
            </div>
          )}
          <dl className="dc-facts">
            {row(t("analysis.cosmetics.typeLabel"), t(`analysis.cosmetics.type.${String(shown.type)}`))}
            {row(t("analysis.cosmetics.rarityLabel"), t(`analysis.cosmetics.rarity.${rarityName(shown.rarity)}`))}
            {wear !== null && row(t("analysis.cosmetics.exteriorLabel"), t(`analysis.cosmetics.exterior.${exteriorKey(wear)}`))}
            {row(t("analysis.cosmetics.observedTeams"), observed || t("analysis.cosmetics.notObserved"))}
            {row(t("analysis.cosmetics.compatibleTeams"), TEAMS[Number(shown.teams)] ?? t("analysis.cosmetics.notApplicable"))}
            {row(t("analysis.cosmetics.defIndex"), shown.def_index)}
            {Number(shown.paint_index) > 0 && shown.finish_known !== false && row(t("analysis.cosmetics.paintKit"), shown.paint_index)}
            {row(t("analysis.cosmetics.seed"), shown.paint_seed)}
            {row(t("analysis.cosmetics.assetId"), itemIdText(shown.item_id))}
            {wear !== null && row(t("analysis.cosmetics.wearRange"), `${wear.toFixed(6)} (${Number(shown.wear_min ?? 0)}–${Number(shown.wear_max ?? 1)})`)}
          </dl>
          {localized(shown, "desc", locale) && <p className="hint">{localized(shown, "desc", locale)}</p>}
          <div className="toolbar">
            {can3d && (
              <button type="button" className="btn btn-secondary btn-sm" onClick={() => setViewer(true)}>
                {t("analysis.cosmetics.inspect3d")}
              </button>
            )}
            {canInspect && (
              <button type="button" className="btn btn-secondary btn-sm" onClick={() => onInspect(shown)}>
                {t("analysis.cosmetics.inspectInGame")}
              </button>
            )}
            {original && (
              <button type="button" className="btn btn-ghost btn-sm" onClick={() => setShowOriginal((s) => !s)}>
                {t("analysis.cosmetics.viewDemoOriginal")}
              </button>
            )}
          </div>
        </div>
      )}
    </DcModal>
  );
}
