// The demo library list: paging, sort, search, filters, selection and the operations on it.
import { useCallback, useEffect, useRef, useState } from "react";
import { formatAnalysisError, formatApiError } from "../../../lib/api-error";
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { ProgressSetter } from "../../../lib/progress";
import { removeAnalysisTab } from "../../../lib/session-names";
import type { AnalysisDemo, FailureRecord } from "../../../lib/workspace-types";
import { batchSummary } from "../api/batch-summary";
import { deleteDemo } from "../api/delete-demo";
import { getDemoIds } from "../api/get-demo-ids";
import { getDemoPlayers } from "../api/get-demo-players";
import { getDemosCompact } from "../api/get-demos-compact";
import { scanDemos, type ScanResult } from "../api/scan-demos";
import { failureRows, type FailureRow } from "../../../lib/failure-rows";
import { analysisRecordOf } from "../lib/analysis-record";
import { filterParams, hasAdvancedFilters } from "../lib/filter-params";
import { EMPTY_FILTERS, type AdvancedFilters, type LibraryItem, type LibrarySort } from "../types";
import { useLibraryEvents } from "./use-library-events";

export const SELECT_ALL_CAP = 1000;
export const SEARCH_COMMIT_DELAY_MS = 400;

export interface WorkspaceLoader {
  loadLibraryRecords: (records: AnalysisDemo[], idsByIndex: Record<number, number>) => void;
  runAutoAnalysis: (records: AnalysisDemo[], idsByIndex: Record<number, number>, failures: FailureRecord[]) => void;
}

interface Deps {
  startupDone: boolean;
  t: TranslateFn;
  setProgressText: ProgressSetter;
  openBatchError: (failed: FailureRow[], mode: "load" | "analysis") => void;
  workspace: WorkspaceLoader;
}

export function useDemoLibrary({ startupDone, t, setProgressText, openBatchError, workspace }: Deps) {
  const [demoLibraryItems, setItems] = useState<LibraryItem[]>([]);
  const [libraryLoading, setLibraryLoading] = useState(false);
  const [libraryScanning, setLibraryScanning] = useState(false);
  const [libraryLoadingOverlay, setOverlay] = useState(false);
  const [libraryLoadingText, setOverlayText] = useState("");
  const [libraryPage, setLibraryPage] = useState(1);
  const [libraryPageSize, setPageSizeState] = useState(12);
  const [librarySort, setSortState] = useState<LibrarySort>({ key: "library", dir: "desc" });
  const [libraryTotal, setTotal] = useState<number | null>(null);
  const [libraryHasNextPage, setHasNext] = useState(false);
  const [librarySearchInput, setLibrarySearchInput] = useState("");
  const [librarySearchQ, setLibrarySearchQ] = useState("");
  const [libraryJumpDraft, setLibraryJumpDraft] = useState("");
  const [libraryAdvFilters, setFiltersState] = useState<AdvancedFilters>(EMPTY_FILTERS);
  const [selectedLibraryDemoIds, setSelectedLibraryDemoIds] = useState<Set<number>>(() => new Set());
  const [libraryDeletePrompt, setLibraryDeletePrompt] = useState<{ id: number; label: string } | null>(null);

  const requestNo = useRef(0);
  const skipNextAutoReload = useRef(false);
  const view = useRef({ libraryPage, libraryPageSize, librarySort, librarySearchQ, libraryAdvFilters });
  view.current = { libraryPage, libraryPageSize, librarySort, librarySearchQ, libraryAdvFilters };

  const libraryTotalPages = libraryTotal === null ? null : Math.max(1, Math.ceil(libraryTotal / libraryPageSize));

  const refreshDemoLibrary = useCallback(
    async (page?: number, { manageLoading = true, searchQ }: { manageLoading?: boolean; searchQ?: string } = {}) => {
      const v = view.current;
      const current = requestNo.current + 1;
      requestNo.current = current;
      const usePage = page ?? v.libraryPage;
      const offset = (usePage - 1) * v.libraryPageSize;
      const q = searchQ ?? v.librarySearchQ;
      const params: Record<string, string | number> = {
        limit: v.libraryPageSize,
        offset,
        sort_key: v.librarySort.key,
        sort_dir: v.librarySort.dir,
        ...(q ? { q } : {}),
        ...filterParams(v.libraryAdvFilters),
      };
      if (manageLoading) setLibraryLoading(true);
      try {
        const { items, total } = await getDemosCompact(params);
        if (requestNo.current !== current) return;
        setItems(items);
        if (typeof total === "number") {
          setTotal(total);
          setHasNext(offset + items.length < total);
        } else {
          setTotal(null);
          setHasNext(items.length === v.libraryPageSize);
        }
      } catch {
        // list loads fail silently; the old page stays
      } finally {
        if (manageLoading && requestNo.current === current) setLibraryLoading(false);
      }
    },
    [],
  );

  // Reload when the view changes, once the start-up sequence has finished.
  const filtersKey = JSON.stringify(libraryAdvFilters);
  const sortKey = `${librarySort.key}:${librarySort.dir}`;
  const lastView = useRef<{ page: number; size: number; rest: string } | null>(null);
  useEffect(() => {
    if (!startupDone) return;
    const rest = `${sortKey}|${librarySearchQ}|${filtersKey}`;
    const previous = lastView.current;
    lastView.current = { page: libraryPage, size: libraryPageSize, rest };
    if (skipNextAutoReload.current) {
      skipNextAutoReload.current = false;
      return;
    }
    // Paging and page-size changes reload quietly; every other change shows the indicator.
    const quiet = previous !== null && previous.rest === rest && (previous.page !== libraryPage || previous.size !== libraryPageSize);
    void refreshDemoLibrary(libraryPage, { manageLoading: !quiet });
  }, [startupDone, libraryPage, libraryPageSize, sortKey, librarySearchQ, filtersKey, refreshDemoLibrary]);

  // A typed search commits itself 400 ms after the last keystroke.
  useEffect(() => {
    if (librarySearchInput.trim() === librarySearchQ) return;
    const timer = window.setTimeout(() => {
      setLibrarySearchQ(librarySearchInput.trim());
      setLibraryPage(1);
    }, SEARCH_COMMIT_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [librarySearchInput, librarySearchQ]);

  const startupRef = useRef(startupDone);
  startupRef.current = startupDone;
  useLibraryEvents(() => {
    if (startupRef.current) void refreshDemoLibrary(undefined, { manageLoading: false });
  });

  const setLibraryAdvFilters = useCallback((next: AdvancedFilters | ((f: AdvancedFilters) => AdvancedFilters)) => {
    setFiltersState(next);
    setLibraryPage(1);
  }, []);

  const setLibrarySort = useCallback((key: string, dir: "asc" | "desc") => {
    setSortState({ key, dir });
    setLibraryPage(1);
  }, []);

  const setLibraryPageSize = useCallback((size: number) => {
    setPageSizeState(size);
    setLibraryPage(1);
  }, []);

  const handleLibrarySearchSubmit = useCallback(() => {
    const q = librarySearchInput.trim();
    const changed = q !== view.current.librarySearchQ || view.current.libraryPage !== 1;
    setLibrarySearchQ(q);
    setLibraryPage(1);
    if (changed) skipNextAutoReload.current = true;
    void refreshDemoLibrary(1, { manageLoading: true, searchQ: q });
  }, [librarySearchInput, refreshDemoLibrary]);

  const clearLibraryFilters = useCallback(() => {
    setLibrarySearchInput("");
    setLibrarySearchQ("");
    setFiltersState(EMPTY_FILTERS);
    setLibraryPage(1);
  }, []);

  const handleLibraryPageJump = useCallback(() => {
    const draft = libraryJumpDraft.trim();
    if (!draft) return;
    if (!/^\d+$/.test(draft) || Number(draft) < 1) {
      setProgressText(t("app.libraryPageJumpInvalid"));
      return;
    }
    let page = Number(draft);
    if (libraryTotalPages !== null && page > libraryTotalPages) {
      page = libraryTotalPages;
      setProgressText(t("app.libraryPageJumpClamped", { maxPage: libraryTotalPages }));
    }
    setLibraryJumpDraft("");
    setLibraryPage(page);
    if (page === view.current.libraryPage) void refreshDemoLibrary(page, { manageLoading: false });
  }, [libraryJumpDraft, libraryTotalPages, setProgressText, t, refreshDemoLibrary]);

  const handleScanDemos = useCallback(async (): Promise<ScanResult | null> => {
    setLibraryScanning(true);
    try {
      const result = await scanDemos();
      await refreshDemoLibrary(undefined, { manageLoading: false });
      const found = Number(result?.discovered_count) || 0;
      setProgressText(found > 0 ? t("app.scanDone", { n: found }) : t("app.scanDoneEmpty", { scanned: result?.scanned ?? 0 }));
      return result;
    } catch (error) {
      setProgressText(t("app.scanFail", { msg: formatApiError(error, t) }), { isError: true });
      return null;
    } finally {
      setLibraryScanning(false);
    }
  }, [refreshDemoLibrary, setProgressText, t]);

  const endOverlay = () => {
    setOverlay(false);
    setOverlayText(t("app.libraryLoadingDemo"));
  };

  const handleDeleteDemo = useCallback(
    async (id: number) => {
      setLibraryDeletePrompt(null);
      setOverlayText(t("app.deletingDemo"));
      setOverlay(true);
      try {
        await deleteDemo(id);
        await refreshDemoLibrary(undefined, { manageLoading: false });
      } catch (error) {
        setProgressText(t("app.deleteFail", { msg: formatApiError(error, t) }), { isError: true });
      } finally {
        endOverlay();
      }
    },
    [refreshDemoLibrary, setProgressText, t],
  );

  const handleLibraryBatchDelete = useCallback(
    async (ids: number[]) => {
      const total = ids.length;
      setOverlayText(t("app.batchDeleteProgress", { done: 0, total }));
      setOverlay(true);
      try {
        for (let i = 0; i < ids.length; i += 1) {
          try {
            await deleteDemo(ids[i]);
          } catch (error) {
            setProgressText(t("app.batchDeleteFail", { msg: formatApiError(error, t) }), { isError: true });
            await refreshDemoLibrary(undefined, { manageLoading: false });
            return;
          }
          setOverlayText(t("app.batchDeleteProgress", { done: i + 1, total }));
        }
        setSelectedLibraryDemoIds(new Set());
        setProgressText(t("app.batchDeleteDone", { n: total }));
        await refreshDemoLibrary(undefined, { manageLoading: false });
      } finally {
        endOverlay();
      }
    },
    [refreshDemoLibrary, setProgressText, t],
  );

  const selectAllLibraryDemos = useCallback(async () => {
    const v = view.current;
    const limit = libraryTotal === null ? SELECT_ALL_CAP : Math.min(libraryTotal, SELECT_ALL_CAP);
    try {
      const ids = await getDemoIds({
        limit,
        offset: 0,
        ...(v.librarySearchQ ? { q: v.librarySearchQ } : {}),
        ...filterParams(v.libraryAdvFilters),
      });
      setSelectedLibraryDemoIds(new Set(ids));
      if (libraryTotal !== null && libraryTotal > SELECT_ALL_CAP) {
        setProgressText(t("app.librarySelectAllCapped", { cap: SELECT_ALL_CAP }));
      }
    } catch (error) {
      setProgressText(t("app.librarySelectAllFail", { msg: formatApiError(error, t) }), { isError: true });
    }
  }, [libraryTotal, setProgressText, t]);

  const clearLibrarySelection = useCallback(() => setSelectedLibraryDemoIds(new Set()), []);

  const loadItemsIntoWorkspace = useCallback(
    async (items: LibraryItem[]): Promise<{ records: AnalysisDemo[]; idsByIndex: Record<number, number> } | null> => {
      try {
        const records: AnalysisDemo[] = [];
        for (const [i, item] of items.entries()) {
          let players: unknown[] = Array.isArray(item.players) ? item.players : [];
          let meta: Record<string, unknown> | null | undefined = (item as { match_meta?: Record<string, unknown> }).match_meta;
          if (!Array.isArray(item.players)) {
            const answer = await getDemoPlayers(item.id);
            players = Array.isArray(answer.players) ? answer.players : [];
            meta = answer.match_meta ?? null;
          }
          const record = analysisRecordOf(item, players, meta);
          removeAnalysisTab(record, i);
          records.push(record);
        }
        const idsByIndex: Record<number, number> = {};
        records.forEach((r, i) => (idsByIndex[i] = Number(r.id)));
        workspace.loadLibraryRecords(records, idsByIndex);
        return { records, idsByIndex };
      } catch (error) {
        setProgressText(t("app.libraryLoadFail", { msg: formatAnalysisError(error, t) }), { isError: true });
        return null;
      }
    },
    [workspace, setProgressText, t],
  );

  const handleLoadSelectedLibraryDemos = useCallback(
    async (given?: (number | null | undefined)[], { showLoadingOverlay = true }: { showLoadingOverlay?: boolean } = {}) => {
      const source = given ?? [...selectedLibraryDemoIds];
      const ids = [...new Set(source.filter((id): id is number => id !== null && id !== undefined).map(Number))].sort((a, b) => a - b);
      if (ids.length === 0) return;
      if (showLoadingOverlay) {
        setOverlayText(t("app.libraryLoadingDemo"));
        setOverlay(true);
      }
      const reason = (r: FailureRecord) => formatAnalysisError(r, t);
      try {
        const { items, failed } = await batchSummary(ids);
        if (items.length === 0) {
          openBatchError(failureRows(failed, "library", reason), "analysis");
          return;
        }
        const loaded = await loadItemsIntoWorkspace(items);
        if (loaded && loaded.records.length > 0) {
          setOverlay(false);
          workspace.runAutoAnalysis(loaded.records, loaded.idsByIndex, failed);
        }
      } catch (error) {
        const failed = (error as { response?: { data?: { detail?: { failed?: unknown } } } })?.response?.data?.detail?.failed;
        if (Array.isArray(failed) && failed.length > 0) {
          openBatchError(failureRows(failed as FailureRecord[], "library", reason), "load");
        } else {
          setProgressText(t("app.libraryLoadSelectedFail", { msg: formatAnalysisError(error, t) }), { isError: true });
        }
      } finally {
        endOverlay();
      }
    },
    [selectedLibraryDemoIds, loadItemsIntoWorkspace, openBatchError, workspace, setProgressText, t],
  );

  return {
    demoLibraryItems,
    libraryLoading,
    libraryScanning,
    libraryLoadingOverlay,
    libraryLoadingText: libraryLoadingText || t("app.libraryLoadingDemo"),
    libraryTotal,
    libraryPage,
    setLibraryPage,
    libraryPageSize,
    setLibraryPageSize,
    librarySort,
    setLibrarySort,
    libraryTotalPages,
    libraryHasNextPage,
    libraryJumpDraft,
    setLibraryJumpDraft,
    handleLibraryPageJump,
    librarySearchInput,
    setLibrarySearchInput,
    librarySearchQ,
    setLibrarySearchQ,
    handleLibrarySearchSubmit,
    libraryAdvFilters,
    setLibraryAdvFilters,
    hasLibraryAdvancedFilters: hasAdvancedFilters(libraryAdvFilters),
    clearLibraryFilters,
    refreshDemoLibrary,
    handleScanDemos,
    selectedLibraryDemoIds,
    setSelectedLibraryDemoIds,
    selectAllLibraryDemos,
    clearLibrarySelection,
    handleLoadSelectedLibraryDemos,
    handleDeleteDemo,
    handleLibraryBatchDelete,
    libraryDeletePrompt,
    setLibraryDeletePrompt,
  };
}

export type DemoLibraryState = ReturnType<typeof useDemoLibrary>;
