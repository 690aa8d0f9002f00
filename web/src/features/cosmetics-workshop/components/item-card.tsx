import { useState, type ReactNode } from "react";
import { displayNameParts } from "../../../lib/item-catalog/catalog";

export function ItemCard({ item, locale, onClick, badge, footer, testId }: { item: Record<string, unknown>; locale: string; onClick?: () => void; badge?: ReactNode; footer?: ReactNode; testId?: string }) {
  const p = displayNameParts(item, locale);
  const label = p.finish ? `${p.model} | ${p.finish}${p.alt ? ` · ${p.alt}` : ""}` : p.full || p.model;
  const [broken, setBroken] = useState(false);
  const image = !broken && typeof item.image_url === "string" ? item.image_url : "";
  return (
    <div className="ws-card" style={{ borderTopColor: String(item.rarity ?? "") }} data-testid={testId} data-catalog-id={String(item.catalog_id ?? "")}>
      <button type="button" className="ws-card-main" onClick={onClick} disabled={!onClick}>
        <div className="ws-card-image">{image ? <img src={image} alt="" loading="lazy" onError={() => setBroken(true)} /> : <span className="ws-card-noimg">{p.model.slice(0, 2)}</span>}</div>
        <div className="ws-card-label" title={label}>
          {label}
        </div>
        {badge}
      </button>
      {footer && <div className="ws-card-footer">{footer}</div>}
    </div>
  );
}
