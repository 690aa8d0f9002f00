// The cosmetics workshop: browse the item catalog and compose the one workshop scheme.
import { useCallback, useMemo, useState, type ReactNode } from "react";
import "./cosmetics-workshop.css";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { CATALOG } from "../../../lib/item-catalog/catalog-data";
import { loadSchemes, saveSchemes, type WorkshopScheme } from "../../../lib/item-catalog/scheme-storage";
import { readStored, writeStored } from "../../../lib/storage";
import { StorageKeys } from "../../../lib/storage-keys";
import { WorkshopCatalog, normaliseScheme, rememberedTeam, saveIntoSchemeList, schemesForSaving, teamNumber, type Team, type WorkshopItem } from "../lib/workshop-model";
import { wt, wtf } from "../lib/texts";
import { CatalogView, canInspect3d } from "./catalog-view";
import { Inspect3dDialog } from "./inspect-3d-dialog";
import { SchemeView } from "./scheme-view";
import { useInspectActions, type Status } from "./use-inspect-actions";

function initialSchemes(defaultName: string): WorkshopScheme[] {
  const first = normaliseScheme(loadSchemes()[0] ?? null, defaultName);
  return first ? [first] : [];
}

export function CosmeticsWorkshopPage({ t, locale, background }: { t: TranslateFn; locale: "zh" | "en"; background: ReactNode }) {
  const catalog = useMemo(() => new WorkshopCatalog(CATALOG), []);
  const [view, setView] = useState<"schemes" | "catalog">("schemes");
  const [schemes, setSchemes] = useState<WorkshopScheme[]>(() => initialSchemes(t("cosmeticsWorkshop.scheme.defaultName")));
  const [selectedId, setSelectedId] = useState<string | null>(() => schemes[0]?.id ?? null);
  const [team, setTeamState] = useState<Team>(() => rememberedTeam(readStored(StorageKeys.cosmeticsLoadoutSelection)));
  const [status, setStatus] = useState<Status>(null);
  const [inspecting, setInspecting] = useState<WorkshopItem | null>(null);
  const actions = useInspectActions(locale, t, setStatus);

  const remember = useCallback((id: string | null, side: Team) => writeStored(StorageKeys.cosmeticsLoadoutSelection, JSON.stringify({ selectedId: id, team: teamNumber(side) })), []);

  const commit = (next: WorkshopScheme[]): boolean => {
    if (next.length > 1 || !saveSchemes(schemesForSaving(next))) {
      setStatus({ text: wt(locale, "saveFailed"), tone: "error" });
      return false;
    }
    setSchemes(next);
    return true;
  };

  const select = (id: string | null) => {
    if (!remember(id, team)) {
      setStatus({ text: wt(locale, "selectionFailed"), tone: "error" });
      return;
    }
    setSelectedId(id);
  };
  const setTeam = (side: Team) => {
    if (!remember(selectedId, side)) {
      setStatus({ text: wt(locale, "selectionFailed"), tone: "error" });
      return;
    }
    setTeamState(side);
  };

  const saveItem = (item: Record<string, unknown>, teams: Team[]): boolean => {
    if (!selectedId) return false;
    const next = saveIntoSchemeList(schemes, catalog, item, teams, selectedId);
    if (!next || !commit(next)) return false;
    const name = next.find((s) => s.id === selectedId)?.name ?? "";
    setStatus({ text: wtf.saved(locale, name, teams.map((x) => x.toUpperCase()).join(" / ")), tone: "ok" });
    return true;
  };

  return (
    <div className="ws-page page-with-background" data-testid="cosmetics-workshop">
      {background}
      <div className="ws-scroll" data-testid="ws-scroll">
        <div className="ws-inner">
          <header className="ws-header">
            <h1 className="page-title">{t("nav.cosmeticsWorkshop")}</h1>
            <div className="segmented" role="radiogroup" data-testid="ws-views">
              {(["schemes", "catalog"] as const).map((v) => (
                <button key={v} type="button" role="radio" aria-checked={view === v} className={view === v ? "segment-active" : ""} onClick={() => setView(v)}>
                  {wt(locale, v)}
                </button>
              ))}
            </div>
          </header>
          {status && (
            <div className={`ws-status ws-status-${status.tone}`} role="status" data-testid="ws-status">
              {status.text}
            </div>
          )}
          {view === "catalog" ? (
            <CatalogView catalog={catalog} locale={locale} t={t} busy={actions.busy} onInspect={(i) => void actions.inspect(i)} onCopy={(l) => void actions.copy(l)} onOpen3d={setInspecting} />
          ) : (
            <SchemeView
              catalog={catalog}
              locale={locale}
              t={t}
              schemes={schemes}
              selectedId={selectedId}
              team={team}
              setTeam={setTeam}
              onSelect={select}
              onCreate={(name) => {
                const created: WorkshopScheme = { id: crypto.randomUUID(), name, selections: { ct: {}, t: {} } };
                if (commit([...schemes, created])) select(created.id);
              }}
              onRename={(name) => commit(schemes.map((s) => (s.id === selectedId ? { ...s, name } : s)))}
              onDelete={() => {
                if (commit(schemes.filter((s) => s.id !== selectedId))) select(null);
              }}
              onSaveItem={saveItem}
              busy={actions.busy}
              onInspect={(i) => void actions.inspect(i)}
              onCopy={(l) => void actions.copy(l)}
              onOpen3d={setInspecting}
            />
          )}
        </div>
      </div>
      {inspecting && <Inspect3dDialog item={inspecting} locale={locale} t={t} showViewer={canInspect3d(catalog, inspecting)} onClose={() => setInspecting(null)} />}
    </div>
  );
}
