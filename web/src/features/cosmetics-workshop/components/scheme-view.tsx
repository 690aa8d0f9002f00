// The scheme view: the scheme bar, the team's default slots, the item browser and editor.
import { useEffect, useMemo, useRef, useState } from "react";
import { Check } from "lucide-react";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { localizedName, rarityRank } from "../../../lib/item-catalog/catalog";
import type { WorkshopScheme } from "../../../lib/item-catalog/scheme-storage";
import {
  MAX_SCHEME_NAME, browserEntries, subCategoryOf, filterByQuery, sortFinishes, slotKeyOf, type Category, type SortOrder, type Team, type WorkshopCatalog, type WorkshopItem,
} from "../lib/workshop-model";
import { wt, wtf } from "../lib/texts";
import { CategoryChips, SubCategoryFilter, canInspect3d } from "./catalog-view";
import { ItemCard } from "./item-card";
import { ItemEditor } from "./item-editor";
import { PagedGrid } from "./paged-grid";
import { WorkshopDialog } from "./workshop-dialog";

const RARITY_NAMES: Record<string, string> = {
  "#ded6cc": "consumer", "#b0c3d9": "consumer", "#5e98d9": "industrial", "#4b69ff": "milspec", "#8847ff": "restricted", "#d32ce6": "classified", "#eb4b4b": "covert", "#e4ae39": "contraband",
};

interface Props {
  catalog: WorkshopCatalog;
  locale: string;
  t: TranslateFn;
  schemes: WorkshopScheme[];
  selectedId: string | null;
  team: Team;
  setTeam: (team: Team) => void;
  onSelect: (id: string | null) => void;
  onCreate: (name: string) => void;
  onRename: (name: string) => void;
  onDelete: () => void;
  onSaveItem: (item: Record<string, unknown>, teams: Team[]) => boolean;
  busy: boolean;
  onInspect: (item: WorkshopItem) => void;
  onCopy: (link: string) => void;
  onOpen3d: (item: WorkshopItem) => void;
}

type Browser = { category: Category; slot: WorkshopItem; current: Record<string, unknown> | null };

export function SchemeView(props: Props) {
  const { catalog, locale, t, schemes, selectedId, team } = props;
  const scheme = schemes.find((s) => s.id === selectedId) ?? null;
  const [category, setCategory] = useState<Category>("weapon");
  const [sub, setSub] = useState("");
  const [nameDialog, setNameDialog] = useState<"create" | "rename" | null>(null);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [browser, setBrowser] = useState<Browser | null>(null);
  const [editing, setEditing] = useState<WorkshopItem | null>(null);
  // A created scheme turns "Create" (the name dialog's opener) off: the focus goes to the scheme
  // chooser that now shows it.
  const schemeChooser = useRef<HTMLSelectElement>(null);
  const focusChooser = useRef(false);
  useEffect(() => {
    if (!focusChooser.current || nameDialog) return;
    focusChooser.current = false;
    if (selectedId) schemeChooser.current?.focus();
  });

  const slots = catalog.slots(team, category).filter((s) => category !== "weapon" || !sub || subCategoryOf(s.model) === sub);
  const selectionOf = (slot: WorkshopItem) => (scheme?.selections[team]?.[slotKeyOf(slot)] as Record<string, unknown> | undefined) ?? null;

  // A stock choice (a base item whose model has no finish, or a base of another category)
  // is saved at once; anything else opens the editor.
  const choose = (entry: Record<string, unknown>, current: Record<string, unknown> | null) => {
    const copy = entry === current ? { ...entry } : { ...entry, paint_seed: 0, paint_wear: typeof entry.wear_min === "number" ? entry.wear_min : 0 };
    const plainBase = Boolean(entry.is_base) && !catalog.isVanilla(entry);
    if (plainBase && (catalog.finishCount(entry as WorkshopItem) === 0 || entry.type !== browser?.category)) {
      if (props.onSaveItem(copy, [team])) setBrowser(null);
      return;
    }
    setEditing(copy as WorkshopItem);
  };

  return (
    <div className="ws-schemes" data-testid="ws-schemes">
      <div className="ws-toolbar" data-testid="ws-scheme-bar">
        <select ref={schemeChooser} value={selectedId ?? ""} onChange={(e) => props.onSelect(e.target.value || null)} aria-label={wt(locale, "schemes")} data-testid="ws-scheme-select">
          <option value="">{wt(locale, "none")}</option>
          {schemes.map((s) => (
            <option key={s.id} value={s.id}>
              {s.name}
            </option>
          ))}
        </select>
        <button type="button" className="btn btn-primary btn-sm" disabled={schemes.length >= 1} title={wtf.limit(locale, 1)} onClick={() => setNameDialog("create")} data-testid="ws-create">
          {wt(locale, "create")}
        </button>
        {scheme && (
          <>
            <button type="button" className="btn btn-secondary btn-sm" onClick={() => setNameDialog("rename")}>
              {wt(locale, "rename")}
            </button>
            <button type="button" className="btn btn-danger btn-sm" onClick={() => setConfirmDelete(true)}>
              {wt(locale, "delete")}
            </button>
          </>
        )}
      </div>
      {!scheme ? (
        <div className="empty-state" data-testid="ws-pick-scheme">
          {wt(locale, "pickScheme")}
        </div>
      ) : (
        <>
          <div className="ws-toolbar">
            <CategoryChips value={category} onChange={setCategory} locale={locale} />
            <div className="segmented" role="radiogroup" aria-label="CT / T" data-testid="ws-team">
              {(["ct", "t"] as const).map((side) => (
                <button key={side} type="button" role="radio" aria-checked={team === side} className={team === side ? "segment-active" : ""} onClick={() => props.setTeam(side)}>
                  {side.toUpperCase()}
                </button>
              ))}
            </div>
            {category === "weapon" && <SubCategoryFilter value={sub} onChange={setSub} t={t} />}
          </div>
          <div className="ws-grid" data-testid="ws-slots">
            {slots.map((slot) => {
              const chosen = selectionOf(slot);
              return (
                <ItemCard
                  key={slot.catalog_id}
                  item={chosen ?? slot}
                  locale={locale}
                  testId="ws-slot"
                  onClick={() => setBrowser({ category, slot, current: chosen })}
                  badge={
                    chosen ? (
                      <span className="ws-customised" title={wt(locale, "customised")}>
                        <Check size={12} /> {wt(locale, "customised")}
                      </span>
                    ) : undefined
                  }
                />
              );
            })}
          </div>
        </>
      )}

      {nameDialog && (
        <NameDialog
          locale={locale}
          t={t}
          initial={nameDialog === "rename" ? scheme?.name ?? "" : ""}
          onClose={() => setNameDialog(null)}
          onConfirm={(name) => {
            if (nameDialog === "create") {
              focusChooser.current = true;
              props.onCreate(name);
            } else props.onRename(name);
            setNameDialog(null);
          }}
        />
      )}
      {confirmDelete && (
        <WorkshopDialog title={wt(locale, "delete")} onClose={() => setConfirmDelete(false)} closeLabel={t("common.close")} width={420}>
          <p>{wt(locale, "deleteConfirm")}</p>
          <div className="toolbar ws-editor-actions">
            <button type="button" className="btn btn-ghost btn-md" onClick={() => setConfirmDelete(false)}>
              {wt(locale, "cancel")}
            </button>
            <button
              type="button"
              className="btn btn-danger btn-md"
              onClick={() => {
                props.onDelete();
                setConfirmDelete(false);
              }}
            >
              {wt(locale, "delete")}
            </button>
          </div>
        </WorkshopDialog>
      )}
      {browser && <ItemBrowser {...props} browser={browser} onChoose={choose} onEdit={(c) => setEditing(c as WorkshopItem)} onClose={() => setBrowser(null)} />}
      {editing && (
        <ItemEditor
          item={editing}
          locale={locale}
          t={t}
          busy={props.busy}
          show3d={canInspect3d(catalog, editing)}
          onInspect={props.onInspect}
          onCopy={props.onCopy}
          onOpen3d={props.onOpen3d}
          onClose={() => setEditing(null)}
          onSave={(item) => {
            const ok = props.onSaveItem(item, [team]);
            if (ok) {
              setEditing(null);
              setBrowser(null);
            }
            return ok;
          }}
        />
      )}
    </div>
  );
}

function NameDialog({ locale, t, initial, onClose, onConfirm }: { locale: string; t: TranslateFn; initial: string; onClose: () => void; onConfirm: (name: string) => void }) {
  const [name, setName] = useState(initial);
  const ok = name.trim() !== "";
  return (
    <WorkshopDialog title={wt(locale, "schemeName")} onClose={onClose} closeLabel={t("common.close")} width={420} testId="ws-name-dialog">
      <input
        autoFocus
        value={name}
        maxLength={MAX_SCHEME_NAME}
        aria-label={wt(locale, "schemeName")}
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => e.key === "Enter" && ok && onConfirm(name.trim())}
        data-testid="ws-name-input"
      />
      <div className="toolbar ws-editor-actions">
        <button type="button" className="btn btn-ghost btn-md" onClick={onClose}>
          {wt(locale, "cancel")}
        </button>
        <button type="button" className="btn btn-primary btn-md" disabled={!ok} onClick={() => onConfirm(name.trim())}>
          {wt(locale, "ok")}
        </button>
      </div>
    </WorkshopDialog>
  );
}

function ItemBrowser({ catalog, locale, t, team, browser, onChoose, onEdit, onClose }: Props & { browser: Browser; onChoose: (entry: Record<string, unknown>, current: Record<string, unknown> | null) => void; onEdit: (c: Record<string, unknown>) => void; onClose: () => void }) {
  const [query, setQuery] = useState("");
  const [order, setOrder] = useState<SortOrder>("newest");
  const [rarity, setRarity] = useState("");
  const { category, slot, current } = browser;

  const entries = useMemo(() => {
    if (category === "weapon") {
      const finishes = sortFinishes(catalog.finishesOf(slot), order, locale).filter((f) => !rarity || f.rarity === rarity);
      return filterByQuery(browserEntries(slot, finishes, current) as WorkshopItem[], query, locale);
    }
    const teamNumber = team === "ct" ? 1 : 0;
    const bases = catalog.bases.filter((b) => b.type === category);
    const defaults = bases.filter((b) => b.free && (b.teams === teamNumber || b.teams === 2));
    const others = bases.filter((b) => !defaults.includes(b)).sort((a, b) => localizedName(a, locale).localeCompare(localizedName(b, locale)));
    const list: Record<string, unknown>[] = [...defaults, ...others];
    const withCurrent = current ? [current, ...list.filter((e) => !(e.def_index === current.def_index && (e.paint_index ?? 0) === (current.paint_index ?? 0)))] : list;
    return filterByQuery(withCurrent as WorkshopItem[], query, locale);
  }, [catalog, category, slot, current, order, rarity, query, locale, team]);

  const rarities = category === "weapon" ? [...new Set(catalog.finishesOf(slot).map((f) => f.rarity))].sort((a, b) => rarityRank(b) - rarityRank(a)) : [];
  const categoryName = wt(locale, category);
  return (
    <WorkshopDialog title={wtf.select(locale, categoryName)} subtitle={wtf.items(locale, entries.length)} onClose={onClose} closeLabel={t("common.close")} width={1040} testId="ws-browser">
      <div className="ws-toolbar">
        <input className="ws-search" value={query} placeholder={wt(locale, "search")} aria-label={wt(locale, "search")} onChange={(e) => setQuery(e.target.value)} />
        {category === "weapon" && (
          <>
            <select value={rarity} onChange={(e) => setRarity(e.target.value)} aria-label={wt(locale, "rarity")}>
              <option value="">{wt(locale, "allQualities")}</option>
              {rarities.map((r) => (
                <option key={r} value={r}>
                  {t(`analysis.cosmetics.rarity.${RARITY_NAMES[r] ?? "consumer"}`)}
                </option>
              ))}
            </select>
            <select value={order} onChange={(e) => setOrder(e.target.value as SortOrder)} aria-label={wt(locale, "name")}>
              <option value="newest">{wt(locale, "newest")}</option>
              <option value="name">{wt(locale, "name")}</option>
              <option value="rarity">{wt(locale, "rarity")}</option>
            </select>
          </>
        )}
        {current && (
          <button type="button" className="btn btn-secondary btn-sm" onClick={() => onEdit({ ...current })}>
            {wt(locale, "editCurrent")}
          </button>
        )}
      </div>
      <div className="ws-browser-scroll">
        <PagedGrid
          items={entries}
          resetKey={`${order}|${rarity}|${query}`}
          moreLabel={(n) => `${t("cosmeticsWorkshop.attachments.more")} (${n})`}
          emptyText={t("cosmeticsWorkshop.attachments.empty")}
          render={(entry, i) => (
            <ItemCard
              key={`${entry.catalog_id}-${i}`}
              item={entry}
              locale={locale}
              testId="ws-browser-entry"
              onClick={() => onChoose(entry, current)}
              badge={current && entry === current ? <span className="ws-customised">{wt(locale, "inUse")}</span> : undefined}
            />
          )}
        />
      </div>
    </WorkshopDialog>
  );
}
