import { useMemo, useState } from "react";
import { FolderInput, FolderOpen, Inbox, LayoutGrid, List, RefreshCw } from "lucide-react";
import { Button } from "../../../components/ui/button";
import { ModalDialog } from "../../../components/ui/modal-dialog";
import { PageContainer } from "../../../components/ui/page-container";
import { PageHeader } from "../../../components/ui/page-header";
import type { DesktopBridge } from "../../../lib/desktop-bridge";
import { useLocaleStore } from "../../../lib/i18n/locale-store";
import { useT } from "../../../lib/i18n/use-t";
import type { ProgressSetter } from "../../../lib/progress";
import { useThemeStore } from "../../../lib/theme-store";
import { getDemo } from "../api/get-demo";
import { revealFileInExplorer } from "../api/reveal-file";
import { updateRemark } from "../../../lib/api/remark";
import type { DemoLibraryState } from "../hooks/use-demo-library";
import { applyClientFilters, expectedPlayers } from "../lib/display-rules";
import { validationText } from "../lib/ingest-message";
import type { LibraryItem } from "../types";
import { IngestDialog } from "./ingest-dialog";
import { LibraryNotices } from "./library-notices";
import { MatchCard } from "./match-card";
import { PaginationStrip } from "./pagination-strip";
import { QueryBar } from "./query-bar";
import { WatchPathsDialog, type WatchConfig } from "./watch-paths-dialog";
import "../demo-library.css";

export interface DemoLibraryPageProps {
  library: DemoLibraryState;
  upload: (items: (string | File)[]) => Promise<void>;
  config: WatchConfig & { expectedParsePlayersText: string };
  setProgressText: ProgressSetter;
  bridge: DesktopBridge | null;
  background?: React.ReactNode;
  // Opens the in-game playback dialog for a demo.
  playDemo?: (demo: { id: number; label: string }) => void;
}

export function DemoLibraryPage({ library, upload, config, setProgressText, bridge, background, playDemo }: DemoLibraryPageProps) {
  const t = useT();
  useLocaleStore((s) => s.effectiveLocale);
  const theme = useThemeStore((s) => s.theme);
  const [view, setView] = useState<"grid" | "list">("grid");
  const [advancedOpen, setAdvancedOpen] = useState(false);
  const [watchOpen, setWatchOpen] = useState(false);
  const [ingestOpen, setIngestOpen] = useState(false);
  const [batchDeleteCount, setBatchDeleteCount] = useState(0);
  const [loadingId, setLoadingId] = useState<number | null>(null);

  const expected = useMemo(() => expectedPlayers(config.expectedParsePlayersText), [config.expectedParsePlayersText]);
  const query = library.librarySearchInput.trim() || library.librarySearchQ;
  const shown = useMemo(
    () => applyClientFilters(library.demoLibraryItems, library.libraryAdvFilters, query, (tag) => (tag.kind === "count" ? t(tag.key, tag.params) : tag.text)),
    [library.demoLibraryItems, library.libraryAdvFilters, query, t],
  );
  const filtering = query !== "" || library.hasLibraryAdvancedFilters;
  const selection = library.selectedLibraryDemoIds;
  const busy = library.libraryLoading || library.libraryScanning;

  const toggle = (id: number) =>
    library.setSelectedLibraryDemoIds((s) => {
      const next = new Set(s);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const loadOne = async (item: LibraryItem) => {
    if (loadingId !== null) return;
    setLoadingId(item.id);
    try {
      await library.handleLoadSelectedLibraryDemos([item.id], { showLoadingOverlay: false });
    } finally {
      setLoadingId(null);
    }
  };

  const locate = async (item: LibraryItem) => {
    let path = item.path;
    try {
      if (!path) path = String((await getDemo(item.id)).path ?? "");
      if (!path) {
        setProgressText(t("library.openFileError"), { isError: true });
        return;
      }
      await revealFileInExplorer(path);
    } catch (error) {
      setProgressText(t("library.openFileFailPrefix", { msg: validationText(error, t, "common.requestFail") }), { isError: true });
    }
  };

  const saveRemark = async (item: LibraryItem, remark: string) => {
    try {
      await updateRemark(item.id, remark);
      await library.refreshDemoLibrary(undefined, { manageLoading: false });
    } catch (error) {
      console.warn("Update remark failed", error);
    }
  };

  let emptyText = "";
  if (library.libraryLoading && library.demoLibraryItems.length === 0) emptyText = t("library.loading");
  else if (shown.length === 0 && (library.demoLibraryItems.length > 0 || filtering)) emptyText = t("library.emptyNoMatch");
  else if (library.demoLibraryItems.length === 0) emptyText = t("library.emptyNoDemo");

  return (
    <div className="page-with-background">
      {background}
      <PageContainer>
        <PageHeader
          title={t("library.pageTitle")}
          subtitle={t("library.pageSubtitle")}
          actions={
            <>
            <div className="segmented" role="group">
              <button type="button" className={view === "grid" ? "segment-active" : ""} aria-label={t("library.viewGrid")} aria-pressed={view === "grid"} onClick={() => setView("grid")}>
                <LayoutGrid size={15} />
              </button>
              <button type="button" className={view === "list" ? "segment-active" : ""} aria-label={t("library.viewList")} aria-pressed={view === "list"} onClick={() => setView("list")}>
                <List size={15} />
              </button>
            </div>
            <Button variant="secondary" size="sm" onClick={() => setWatchOpen(true)} data-testid="btn-watch-paths">
              <FolderInput size={14} /> {t("library.btnWatchPaths")}
            </Button>
            <Button variant="secondary" size="sm" disabled={busy} onClick={() => void library.handleScanDemos()} data-testid="btn-scan">
              <RefreshCw size={14} /> {library.libraryScanning ? t("library.btnScanning") : t("library.btnScan")}
            </Button>
            <Button variant="secondary" size="sm" onClick={() => setIngestOpen(true)} data-testid="btn-pending">
              <Inbox size={14} /> {t("library.btnPending")}
            </Button>
            {bridge && (
              <Button
                size="sm"
                onClick={async () => {
                  const paths = await bridge.chooseDemoFiles();
                  if (paths.length > 0) await upload(paths);
                }}
              >
                <FolderOpen size={14} /> {t("library.btnOpenLocal")}
              </Button>
            )}
            </>
          }
        />

        <LibraryNotices t={t} />

        <div className="selection-row">
          {selection.size === 0 ? (
            <>
              <Button
                size="sm"
                variant="ghost"
                data-testid="btn-select-page"
                disabled={library.libraryLoading || shown.length === 0}
                onClick={() => library.setSelectedLibraryDemoIds((s) => new Set([...s, ...shown.map((i) => i.id)]))}
              >
                {t("library.btnSelectPage", { count: shown.length })}
              </Button>
              <Button
                size="sm"
                variant="ghost"
                data-testid="btn-select-all"
                disabled={library.libraryLoading || library.libraryTotal === 0}
                onClick={() => void library.selectAllLibraryDemos()}
              >
                {t("library.btnSelectAll", { count: library.libraryTotal ?? "?" })}
              </Button>
            </>
          ) : (
            <div className="selection-bar" data-testid="selection-bar">
              <span data-testid="selection-count">{t("library.batchSelected", { count: selection.size })}</span>
              <Button size="sm" onClick={() => void library.handleLoadSelectedLibraryDemos()}>
                {t("library.batchLoad")}
              </Button>
              <Button size="sm" variant="danger" onClick={() => setBatchDeleteCount(selection.size)}>
                {t("library.batchDelete")}
              </Button>
              <Button size="sm" variant="ghost" onClick={library.clearLibrarySelection}>
                {t("library.batchClear")}
              </Button>
            </div>
          )}
        </div>

        <QueryBar library={library} advancedOpen={advancedOpen} setAdvancedOpen={setAdvancedOpen} t={t} />

        {emptyText ? (
          <div className="empty-state" data-testid="library-empty">
            {emptyText}
          </div>
        ) : (
          <div className={view === "grid" ? "match-grid" : "match-list"} data-testid="library-items">
            {shown.map((item) => (
              <MatchCard
                key={item.id}
                item={item}
                view={view}
                selected={selection.has(item.id)}
                loadingThis={loadingId === item.id}
                loadDisabled={loadingId !== null}
                expected={expected}
                theme={theme}
                t={t}
                actions={{
                  onLoad: () => void loadOne(item),
                  onToggleSelect: () => toggle(item.id),
                  onSaveRemark: (remark) => saveRemark(item, remark),
                  onLocate: () => void locate(item),
                  onPlay: playDemo && (() => playDemo({ id: item.id, label: item.display_name || item.filename || `#${item.id}` })),
                  onDelete: () => library.setLibraryDeletePrompt({ id: item.id, label: item.display_name || item.filename || `#${item.id}` }),
                }}
              />
            ))}
          </div>
        )}

        <PaginationStrip library={library} t={t} />
      </PageContainer>

      <ModalDialog
        open={batchDeleteCount > 0}
        onClose={() => setBatchDeleteCount(0)}
        title={t("library.batchDelete")}
        closeLabel={t("common.close")}
        zIndex={110}
        maxWidth="md"
        fillHeight={false}
        footer={
          <>
            <Button variant="secondary" onClick={() => setBatchDeleteCount(0)} data-autofocus>
              {t("common.cancel")}
            </Button>
            <Button
              variant="danger"
              onClick={() => {
                setBatchDeleteCount(0);
                void library.handleLibraryBatchDelete([...selection]);
              }}
            >
              {t("common.confirm")}
            </Button>
          </>
        }
      >
        <p>{t("library.batchDeleteConfirm", { count: batchDeleteCount })}</p>
      </ModalDialog>

      <ModalDialog
        open={library.libraryDeletePrompt !== null}
        onClose={() => library.setLibraryDeletePrompt(null)}
        title={t("library.deleteTitle")}
        closeLabel={t("common.close")}
        zIndex={110}
        maxWidth="md"
        fillHeight={false}
        footer={
          <>
            <Button variant="secondary" onClick={() => library.setLibraryDeletePrompt(null)} data-autofocus data-testid="delete-cancel">
              {t("common.cancel")}
            </Button>
            <Button variant="danger" onClick={() => library.libraryDeletePrompt && void library.handleDeleteDemo(library.libraryDeletePrompt.id)}>
              {t("common.confirm")}
            </Button>
          </>
        }
      >
        <p className="strong">{library.libraryDeletePrompt?.label}</p>
        <p>{t("library.deleteConfirm")}</p>
      </ModalDialog>

      <WatchPathsDialog
        open={watchOpen}
        onClose={() => setWatchOpen(false)}
        config={config}
        bridge={bridge}
        scanning={library.libraryScanning}
        onScan={library.handleScanDemos}
        onReviewPending={() => {
          setWatchOpen(false);
          setIngestOpen(true);
        }}
        t={t}
      />
      <IngestDialog
        open={ingestOpen}
        onClose={() => setIngestOpen(false)}
        onIngested={() => library.refreshDemoLibrary(undefined, { manageLoading: false })}
        setProgressText={setProgressText}
        t={t}
      />
    </div>
  );
}
