// The catalog view: model lists by category, an opened model's finishes, and search.
import { useMemo, useState } from "react";
import { ArrowLeft } from "lucide-react";
import { InspectButtons } from "../../../components/ui/inspect-buttons";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { displayLabel } from "../../../lib/item-catalog/catalog";
import { WEAPON_SUBCATEGORIES, defaultWear, filterByQuery, sortFinishes, type Category, type SortOrder, type WorkshopCatalog, type WorkshopItem } from "../lib/workshop-model";
import { wt, wtf } from "../lib/texts";
import { ItemCard } from "./item-card";
import { PagedGrid } from "./paged-grid";

interface Props {
  catalog: WorkshopCatalog;
  locale: string;
  t: TranslateFn;
  busy: boolean;
  onInspect: (item: WorkshopItem) => void;
  onCopy: (link: string) => void;
  onOpen3d: (item: WorkshopItem) => void;
}

export function CategoryChips({ value, onChange, locale }: { value: Category; onChange: (c: Category) => void; locale: string }) {
  return (
    <div className="segmented" role="radiogroup" data-testid="ws-categories">
      {(["weapon", "melee", "glove"] as const).map((c) => (
        <button key={c} type="button" role="radio" aria-checked={value === c} className={value === c ? "segment-active" : ""} onClick={() => onChange(c)}>
          {wt(locale, c)}
        </button>
      ))}
    </div>
  );
}

export function SubCategoryFilter({ value, onChange, t }: { value: string; onChange: (v: string) => void; t: TranslateFn }) {
  return (
    <select value={value} onChange={(e) => onChange(e.target.value)} aria-label={t("cosmeticsWorkshop.weaponCategory.label")} data-testid="ws-subcategory">
      <option value="">{t("cosmeticsWorkshop.weaponCategory.label")}</option>
      {WEAPON_SUBCATEGORIES.map((s) => (
        <option key={s.id} value={s.id}>
          {t(`cosmeticsWorkshop.weaponCategory.${s.id}`)}
        </option>
      ))}
    </select>
  );
}

export function canInspect3d(catalog: WorkshopCatalog, item: Record<string, unknown>): boolean {
  return (item.type === "weapon" || item.type === "melee") && (!item.is_base || catalog.isVanilla(item));
}

export function CatalogView({ catalog, locale, t, busy, onInspect, onCopy, onOpen3d }: Props) {
  const [category, setCategory] = useState<Category>("weapon");
  const [sub, setSub] = useState("");
  const [query, setQuery] = useState("");
  const [opened, setOpened] = useState<WorkshopItem | null>(null);
  const [order, setOrder] = useState<SortOrder>("newest");
  const [scroll, setScroll] = useState(0);

  const list = useMemo(() => {
    if (opened) return filterByQuery(sortFinishes(catalog.finishesOf(opened), order, locale), query, locale);
    if (query.trim()) return catalog.searchCategory(category, sub, query, locale);
    return catalog.modelList(category, sub, locale);
  }, [catalog, opened, order, query, category, sub, locale]);

  const scroller = () => document.querySelector<HTMLElement>("[data-testid=ws-scroll]");
  const open = (base: WorkshopItem) => {
    setScroll(scroller()?.scrollTop ?? 0);
    setOpened(base);
  };
  const back = () => {
    setOpened(null);
    requestAnimationFrame(() => scroller()?.scrollTo({ top: scroll }));
  };
  const showingModels = !opened && !query.trim();
  const withDefaults = (item: WorkshopItem) => ({ ...item, paint_wear: defaultWear(item), paint_seed: 0 });

  return (
    <div className="ws-catalog" data-testid="ws-catalog">
      <div className="ws-toolbar">
        <CategoryChips
          value={category}
          locale={locale}
          onChange={(c) => {
            setCategory(c);
            setOpened(null);
            setSub("");
          }}
        />
        {category === "weapon" && !opened && <SubCategoryFilter value={sub} onChange={setSub} t={t} />}
        <input className="ws-search" value={query} placeholder={wt(locale, "search")} aria-label={wt(locale, "search")} onChange={(e) => setQuery(e.target.value)} data-testid="ws-search" />
        {opened && (
          <select value={order} onChange={(e) => setOrder(e.target.value as SortOrder)} aria-label={wt(locale, "rarity")} data-testid="ws-sort">
            <option value="newest">{wt(locale, "newest")}</option>
            <option value="name">{wt(locale, "name")}</option>
            <option value="rarity">{wt(locale, "rarity")}</option>
          </select>
        )}
      </div>
      {opened && (
        <div className="ws-level-head">
          <button type="button" className="btn btn-ghost btn-sm" onClick={back}>
            <ArrowLeft size={14} /> {wt(locale, "back")}
          </button>
          <span className="strong">{displayLabel(opened, locale)}</span>
          <span className="hint">{wtf.total(locale, list.length)}</span>
        </div>
      )}
      <PagedGrid
        items={list}
        resetKey={`${category}|${sub}|${opened?.catalog_id ?? ""}|${order}|${query}`}
        moreLabel={(n) => wtf.more(locale, n)}
        emptyText={t("cosmeticsWorkshop.attachments.empty")}
        render={(item) =>
          showingModels ? (
            <ItemCard key={item.catalog_id} item={item} locale={locale} onClick={() => open(item)} testId="ws-model-card" badge={<span className="hint">{wtf.finishes(locale, catalog.finishCount(item))}</span>} />
          ) : (
            <ItemCard
              key={item.catalog_id}
              item={item}
              locale={locale}
              testId="ws-finish-card"
              footer={
                <>
                  {canInspect3d(catalog, item) && (
                    <button type="button" className="btn btn-ghost btn-sm" onClick={() => onOpen3d(withDefaults(item))}>
                      {wt(locale, "inspect3d")}
                    </button>
                  )}
                  <InspectButtons item={withDefaults(item)} locale={locale} busy={busy} onInspectInGame={(i) => onInspect(i as WorkshopItem)} onCopy={onCopy} />
                </>
              }
            />
          )
        }
      />
    </div>
  );
}
