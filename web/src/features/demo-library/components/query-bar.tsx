import { ArrowDownWideNarrow, ArrowUpWideNarrow, Search, SlidersHorizontal, X } from "lucide-react";
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { DemoLibraryState } from "../hooks/use-demo-library";
import { LIBRARY_MAPS, LIBRARY_SORT_KEYS, LIBRARY_STATUS_FILTERS, type AdvancedFilters } from "../types";
import { DateFilterInput } from "../../../components/ui/date-filter-input";

interface Props {
  library: DemoLibraryState;
  advancedOpen: boolean;
  setAdvancedOpen: (open: boolean) => void;
  t: TranslateFn;
}

const ADVANCED_FIELDS: { field: keyof AdvancedFilters; labelKey: string; inputMode?: "numeric" | "decimal" }[] = [
  { field: "playerQuery", labelKey: "library.advPlayer" },
  { field: "steamQuery", labelKey: "library.advSteam" },
  { field: "minKills", labelKey: "library.advMinKills", inputMode: "numeric" },
  { field: "maxDeaths", labelKey: "library.advMaxDeaths", inputMode: "numeric" },
  { field: "minAssists", labelKey: "library.advMinAssists", inputMode: "numeric" },
  { field: "minKd", labelKey: "library.advMinKd", inputMode: "decimal" },
  { field: "roundsMin", labelKey: "library.advRoundsMin", inputMode: "numeric" },
  { field: "roundsMax", labelKey: "library.advRoundsMax", inputMode: "numeric" },
  { field: "durationMin", labelKey: "library.advDurationMin", inputMode: "decimal" },
  { field: "durationMax", labelKey: "library.advDurationMax", inputMode: "decimal" },
];

export function QueryBar({ library, advancedOpen, setAdvancedOpen, t }: Props) {
  const f = library.libraryAdvFilters;
  const set = (patch: Partial<AdvancedFilters>) => library.setLibraryAdvFilters((prev) => ({ ...prev, ...patch }));
  const anySet = library.librarySearchInput.trim() !== "" || library.librarySearchQ !== "" || library.hasLibraryAdvancedFilters;
  const sort = library.librarySort;
  return (
    <div className="query-bar">
      <div className="query-row">
        <label className="search-field">
          <Search size={15} />
          <input
            type="search"
            data-testid="library-search"
            aria-label={t("library.searchPlaceholder")}
            value={library.librarySearchInput}
            placeholder={t("library.searchPlaceholder")}
            onChange={(e) => library.setLibrarySearchInput(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") library.handleLibrarySearchSubmit();
            }}
          />
        </label>
        <select aria-label={t("library.filterMap")} data-testid="filter-map" value={f.mapName} onChange={(e) => set({ mapName: e.target.value })}>
          <option value="">{t("library.mapAll")}</option>
          {LIBRARY_MAPS.map((m) => (
            <option key={m} value={m}>
              {m}
            </option>
          ))}
        </select>
        <select aria-label={t("library.filterStatus")} data-testid="filter-status" value={f.status} onChange={(e) => set({ status: e.target.value })}>
          <option value="all">{t("library.statusAll")}</option>
          {LIBRARY_STATUS_FILTERS.map((s) => (
            <option key={s} value={s}>
              {t(`status.${s}`)}
            </option>
          ))}
        </select>
        <DateFilterInput label={t("library.dateFrom")} data-testid="filter-date-from" className="date-filter" value={f.dateFrom} onChange={(v) => set({ dateFrom: v })} />
        <DateFilterInput label={t("library.dateTo")} data-testid="filter-date-to" className="date-filter" value={f.dateTo} onChange={(v) => set({ dateTo: v })} />
        <select
          aria-label={t("library.sortBy")}
          data-testid="sort-key"
          value={sort.key}
          onChange={(e) => library.setLibrarySort(e.target.value, e.target.value === "filename" || e.target.value === "map" ? "asc" : "desc")}
        >
          {LIBRARY_SORT_KEYS.map((k) => (
            <option key={k} value={k}>
              {t(`library.sort.${k}`)}
            </option>
          ))}
        </select>
        <button
          type="button"
          className="icon-button"
          data-testid="sort-dir"
          aria-label={sort.dir === "asc" ? t("library.sortAsc") : t("library.sortDesc")}
          title={sort.dir === "asc" ? t("library.sortAsc") : t("library.sortDesc")}
          onClick={() => library.setLibrarySort(sort.key, sort.dir === "asc" ? "desc" : "asc")}
        >
          {sort.dir === "asc" ? <ArrowUpWideNarrow size={15} /> : <ArrowDownWideNarrow size={15} />}
        </button>
        <button
          type="button"
          className={`btn btn-ghost btn-sm ${advancedOpen ? "btn-toggled" : ""}`}
          data-testid="toggle-advanced"
          aria-expanded={advancedOpen}
          onClick={() => setAdvancedOpen(!advancedOpen)}
        >
          <SlidersHorizontal size={14} /> {t("library.advancedFilters")}
        </button>
        {anySet && (
          <button
            type="button"
            className="btn btn-ghost btn-sm"
            data-testid="clear-filters"
            onClick={() => {
              library.clearLibraryFilters();
              setAdvancedOpen(false);
            }}
          >
            <X size={14} /> {t("library.clearFilters")}
          </button>
        )}
      </div>
      {advancedOpen && (
        <div className="advanced-panel" data-testid="advanced-panel">
          {ADVANCED_FIELDS.map(({ field, labelKey, inputMode }) => (
            <label key={field} className="field">
              <span>{t(labelKey)}</span>
              <input data-testid={`adv-${field}`} inputMode={inputMode} value={f[field]} onChange={(e) => set({ [field]: e.target.value })} />
            </label>
          ))}
        </div>
      )}
    </div>
  );
}
