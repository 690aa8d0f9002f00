import { useCallback, useEffect, useRef, useState } from "react";
import { RefreshCw } from "lucide-react";
import { Button } from "../../../components/ui/button";
import { ModalDialog } from "../../../components/ui/modal-dialog";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { fileSizeText } from "../../../lib/number-texts";
import type { ProgressSetter } from "../../../lib/progress";
import { batchIngest } from "../api/batch-ingest";
import { getDiscoveredDemos, type DiscoveredDemo } from "../api/get-discovered";
import { ingestFailureDetails, validationText } from "../lib/ingest-message";

export const INGEST_PAGE_SIZE = 10;
export const INGEST_SEARCH_DELAY_MS = 250;

const NAMED_SOURCES = new Set(["Faceit", "5E", "ESL", "ESEA", "Blast"]);

function sourceLabel(source: string | undefined, t: TranslateFn): string {
  if (source && NAMED_SOURCES.has(source)) return source;
  if (source === "Perfect World") return t("ingest.sourcePerfectWorld");
  if (source === "Matchmaking") return t("ingest.sourceMatchmaking");
  return t("dialog.ingestSourceLocal");
}

interface Props {
  open: boolean;
  onClose: () => void;
  onIngested: () => Promise<unknown>;
  setProgressText: ProgressSetter;
  t: TranslateFn;
}

export function IngestDialog({ open, onClose, onIngested, setProgressText, t }: Props) {
  const [items, setItems] = useState<DiscoveredDemo[]>([]);
  const [total, setTotal] = useState(0);
  const [page, setPage] = useState(1);
  const [search, setSearch] = useState("");
  const [committed, setCommitted] = useState("");
  const [selected, setSelected] = useState<Set<number>>(() => new Set());
  const [listError, setListError] = useState(false);
  const [message, setMessage] = useState("");
  const [ingesting, setIngesting] = useState(false);
  const abort = useRef<AbortController | null>(null);

  const load = useCallback(async () => {
    abort.current?.abort();
    const controller = new AbortController();
    abort.current = controller;
    try {
      const answer = await getDiscoveredDemos((page - 1) * INGEST_PAGE_SIZE, committed, controller.signal);
      if (controller.signal.aborted) return;
      setItems(answer.items);
      setTotal(answer.total);
      setListError(false);
      const pages = Math.max(1, Math.ceil(answer.total / INGEST_PAGE_SIZE));
      if (page > pages) setPage(pages);
    } catch {
      if (!controller.signal.aborted) setListError(true);
    }
  }, [page, committed]);

  useEffect(() => {
    if (!open) return;
    void load();
  }, [open, load]);

  useEffect(() => {
    if (open) {
      setMessage("");
      setIngesting(false);
    } else {
      abort.current?.abort();
      setItems([]);
      setSearch("");
      setCommitted("");
      setPage(1);
      setTotal(0);
      setSelected(new Set());
    }
  }, [open]);

  useEffect(() => {
    if (search === committed) return;
    const timer = window.setTimeout(() => setCommitted(search), INGEST_SEARCH_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [search, committed]);

  const toggle = (id: number) =>
    setSelected((s) => {
      const next = new Set(s);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const pageIds = items.map((i) => i.id);
  const allPageSelected = pageIds.length > 0 && pageIds.every((id) => selected.has(id));
  const pages = Math.max(1, Math.ceil(total / INGEST_PAGE_SIZE));

  const ingest = async () => {
    const ids = [...selected];
    if (ids.length === 0 || ingesting) return;
    setIngesting(true);
    setMessage("");
    try {
      const answer = await batchIngest(ids);
      await onIngested();
      if (answer.failed.length === 0) {
        setProgressText(t("library.ingestSuccess", { count: answer.ingested ?? ids.length }));
        setSelected(new Set());
        onClose();
        return;
      }
      setSelected(new Set(answer.failed.map((f) => f.demo_id)));
      setMessage(
        t("dialog.ingestPartialError", {
          ingested: answer.ingested ?? ids.length - answer.failed.length,
          failed: answer.failed.length,
          details: ingestFailureDetails(answer.failed, t),
        }),
      );
      void load();
    } catch (error) {
      setMessage(validationText(error, t, "dialog.ingestFallbackError"));
    } finally {
      setIngesting(false);
    }
  };

  return (
    <ModalDialog
      open={open}
      onClose={() => !ingesting && onClose()}
      closable={!ingesting}
      title={t("dialog.ingestTitle")}
      closeLabel={t("common.close")}
      headerRight={
        <>
          <span className="count-chip mono" data-testid="ingest-total">{total}</span>
          <button type="button" className="icon-button" aria-label={t("dialog.ingestRefresh")} title={t("dialog.ingestRefresh")} disabled={ingesting} onClick={() => void load()}>
            <RefreshCw size={14} />
          </button>
        </>
      }
      maxWidth="3xl"
      zIndex={100}
      footer={
        <div className="ingest-footer">
          <span>{t("dialog.ingestSelected", { sel: selected.size })}</span>
          <Button data-testid="ingest-confirm" disabled={selected.size === 0 || ingesting} onClick={ingest}>
            {t("dialog.ingestConfirmBtn", { count: selected.size })}
          </Button>
        </div>
      }
    >
      <div className="ingest-dialog" data-testid="ingest-dialog">
        <div className="ingest-toolbar">
          <input
            type="search"
            data-testid="ingest-search"
            value={search}
            placeholder={t("dialog.ingestSearchPlaceholder")}
            onChange={(e) => {
              setSearch(e.target.value);
              setPage(1);
            }}
          />
          <Button
            size="sm"
            variant="secondary"
            disabled={pageIds.length === 0}
            onClick={() =>
              setSelected((s) => {
                const next = new Set(s);
                pageIds.forEach((id) => (allPageSelected ? next.delete(id) : next.add(id)));
                return next;
              })
            }
          >
            {allPageSelected ? t("dialog.ingestDeselectPage", { count: pageIds.length }) : t("dialog.ingestSelectAll", { count: pageIds.length })}
          </Button>
          <Button size="sm" variant="ghost" onClick={() => setSelected(new Set())}>
            {t("dialog.ingestClear")}
          </Button>
        </div>
        {message && <p className="text-error" data-testid="ingest-message">{message}</p>}
        {listError ? (
          <div className="empty-state">
            {t("dialog.ingestListError")}{" "}
            <Button size="sm" variant="secondary" onClick={() => void load()}>
              {t("dialog.ingestRetry")}
            </Button>
          </div>
        ) : items.length === 0 ? (
          <div className="empty-state">{committed ? t("dialog.ingestEmptySearch") : t("dialog.ingestEmptyNoDemo")}</div>
        ) : (
          <ul className="ingest-list">
            {items.map((item) => (
              <li
                key={item.id}
                role="checkbox"
                aria-checked={selected.has(item.id)}
                tabIndex={0}
                data-testid="ingest-row"
                data-demo-id={item.id}
                className={selected.has(item.id) ? "ingest-row-selected" : ""}
                onClick={() => toggle(item.id)}
                onKeyDown={(e) => {
                  if (e.key === "Enter" || e.key === " ") {
                    e.preventDefault();
                    toggle(item.id);
                  }
                }}
              >
                <input type="checkbox" tabIndex={-1} readOnly checked={selected.has(item.id)} />
                <span className="ingest-name" title={item.path}>{item.filename}</span>
                <span>{sourceLabel(item.source, t)}</span>
                <span className="mono">{typeof item.file_size === "number" ? fileSizeText(item.file_size) : "?"}</span>
                <span>{t("dialog.ingestDiscoveredAt", { date: item.added_at ? new Date(item.added_at).toLocaleDateString() : "?" })}</span>
              </li>
            ))}
          </ul>
        )}
        {pages > 1 && (
          <div className="pagination">
            <Button size="sm" variant="ghost" disabled={page <= 1} onClick={() => setPage(page - 1)}>
              ‹
            </Button>
            <span className="mono">{t("library.paginationPageOf", { page, total: pages })}</span>
            <Button size="sm" variant="ghost" disabled={page >= pages} onClick={() => setPage(page + 1)}>
              ›
            </Button>
          </div>
        )}
        {ingesting && (
          <div className="ingest-veil" data-testid="ingest-veil">
            <span className="spinner" aria-hidden="true" /> {t("dialog.ingestIngestingMsg", { count: selected.size })}
          </div>
        )}
      </div>
    </ModalDialog>
  );
}
