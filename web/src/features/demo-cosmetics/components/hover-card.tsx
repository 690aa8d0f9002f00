// A small card over a demo item in browse mode: wear, seed and ids. It sits centred under
// the item (8 px inside the window), or above it when 230 px do not fit below.
import { useEffect } from "react";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { itemIdText, type Item } from "../lib/cosmetic-items";

export const HOVER_WIDTH = 288;
const HOVER_HEIGHT = 230;
const MARGIN = 8;

export function hoverPosition(anchor: { left: number; width: number; top: number; bottom: number }, view: { width: number; height: number }) {
  const left = Math.max(MARGIN, Math.min(anchor.left + anchor.width / 2 - HOVER_WIDTH / 2, view.width - MARGIN - HOVER_WIDTH));
  const below = anchor.bottom + HOVER_HEIGHT <= view.height;
  return { left, top: below ? anchor.bottom + 4 : Math.max(MARGIN, anchor.top - HOVER_HEIGHT - 4) };
}

export function HoverCard({ item, anchor, t, onClose }: { item: Item; anchor: DOMRect; t: TranslateFn; onClose: () => void }) {
  useEffect(() => {
    window.addEventListener("resize", onClose);
    window.addEventListener("scroll", onClose, true);
    return () => {
      window.removeEventListener("resize", onClose);
      window.removeEventListener("scroll", onClose, true);
    };
  }, [onClose]);
  const pos = hoverPosition(anchor, { width: window.innerWidth, height: window.innerHeight });
  const wear = typeof item.paint_wear === "number" ? item.paint_wear.toFixed(6) : "—";
  return (
    <div className="dc-hover" style={{ left: pos.left, top: pos.top, width: HOVER_WIDTH }} role="tooltip" data-testid="dc-hover">
      <dl className="dc-facts">
        <dt>{t("analysis.cosmetics.picker.wear")}</dt>
        <dd className="mono">{wear}</dd>
        <dt>{t("analysis.cosmetics.seed")}</dt>
        <dd className="mono">{item.paint_seed === undefined ? "—" : String(item.paint_seed)}</dd>
        <dt>{t("analysis.cosmetics.defIndex")}</dt>
        <dd className="mono">{String(item.def_index ?? "—")}</dd>
        <dt>{t("analysis.cosmetics.paintKit")}</dt>
        <dd className="mono">{String(item.paint_index ?? "—")}</dd>
        <dt>{t("analysis.cosmetics.assetId")}</dt>
        <dd className="mono">{itemIdText(item.item_id) ?? "—"}</dd>
      </dl>
    </div>
  );
}
