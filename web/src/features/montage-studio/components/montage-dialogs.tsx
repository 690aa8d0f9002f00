// The drafts list and the export history of the montage studio.
import { FolderOpen, Trash2 } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { Button } from "../../../components/ui/button";
import { ModalDialog } from "../../../components/ui/modal-dialog";
import { formatApiError } from "../../../lib/api-error";
import { formatExportError } from "../../../lib/export";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { recordsOf, optText } from "../../../lib/api/narrow";
import type { ExportRecord, MontageDraft } from "../../../lib/api/montage";
import { montageApi } from "../api/montage-api";
import type { MontageStudio } from "../hooks/use-montage-studio";
import { TRANSITION_LABEL_KEYS, transitionSummary, type MontageTransitionType } from "../lib/montage-transitions";

const fileNameOf = (path: unknown) => String(path ?? "").split(/[\\/]/).pop() ?? "";
const folderOf = (path: unknown) => {
  const p = String(path ?? "");
  const i = Math.max(p.lastIndexOf("/"), p.lastIndexOf("\\"));
  return i > 0 ? p.slice(0, i) : p;
};
const when = (v: unknown) => {
  const d = new Date(String(v ?? ""));
  return Number.isNaN(d.getTime()) ? String(v ?? "") : d.toLocaleString();
};

export function DraftsDialog({ studio, open, onClose }: { studio: MontageStudio; open: boolean; onClose: () => void }) {
  const { t } = studio;
  const [items, setItems] = useState<MontageDraft[]>([]);
  const [error, setError] = useState("");
  const [ask, setAsk] = useState<null | { kind: "open" | "delete"; draft: MontageDraft }>(null);
  const load = useCallback(async () => {
    try {
      setItems(await montageApi.listDrafts());
      setError("");
    } catch (e) {
      setError(formatApiError(e, t, t("montage.draftsLoadFail")));
    }
  }, [t]);
  useEffect(() => {
    if (open) void load();
  }, [open, load]);
  const openDraft = (draft: MontageDraft) => {
    onClose();
    void studio.openDraft(draft.id);
  };
  const remove = async (draft: MontageDraft) => {
    try {
      await montageApi.deleteDraft(draft.id);
      studio.forgetDraft(draft.id);
      await load();
    } catch (e) {
      setError(formatApiError(e, t, t("montage.draftsDeleteFail")));
    }
  };
  return (
    <>
      <ModalDialog open={open} onClose={onClose} title={t("montage.draftsTitle")} maxWidth="2xl" closeLabel={t("common.close")}>
        {error && <p className="montage-error">{error}</p>}
        {!items.length && !error && <p className="montage-muted">{t("montage.draftsEmpty")}</p>}
        <ul className="montage-dialog-list" data-testid="drafts-list">
          {items.map((d) => (
            <li key={d.id} className="montage-dialog-row">
              <div className="montage-dialog-main">
                <strong>{d.name || d.output_filename || t("montage.untitledMontage")}</strong>
                <span className="montage-muted">
                  {t("montage.draftsClipCount", { count: d.clip_count ?? 0 })} · {when(d.updated_at)}
                  {d.has_bgm ? ` · ${t("montage.draftsHasBgm")}` : ""} · {d.output_filename ?? ""}
                </span>
              </div>
              <Button size="sm" onClick={() => (studio.dirty ? setAsk({ kind: "open", draft: d }) : openDraft(d))}>
                {t("montage.draftsOpen")}
              </Button>
              <Button size="sm" variant="ghost" aria-label={t("montage.draftsDelete")} onClick={() => setAsk({ kind: "delete", draft: d })}>
                <Trash2 size={14} />
              </Button>
            </li>
          ))}
        </ul>
      </ModalDialog>
      <ModalDialog
        open={ask !== null}
        onClose={() => setAsk(null)}
        title={ask?.kind === "open" ? t("montage.draftsReplaceConfirm") : t("montage.draftsDeleteConfirm")}
        maxWidth="md"
        fillHeight={false}
        zIndex={110}
        footer={
          <>
            <Button variant="secondary" onClick={() => setAsk(null)}>
              {t("common.cancel")}
            </Button>
            <Button
              variant={ask?.kind === "delete" ? "danger" : "primary"}
              onClick={() => {
                const a = ask!;
                setAsk(null);
                if (a.kind === "open") openDraft(a.draft);
                else void remove(a.draft);
              }}
            >
              {t("common.confirm")}
            </Button>
          </>
        }
      />
    </>
  );
}

const PAGE = 15;

function statusKey(status: unknown) {
  const s = String(status ?? "");
  return ["done", "error", "running", "pending"].includes(s) ? s : "pending";
}

function HistoryRow({ item, t, selected, onSelect, onRenamed, onDelete }: { item: ExportRecord; t: TranslateFn; selected: boolean; onSelect: (v: boolean) => void; onRenamed: () => void; onDelete: () => void }) {
  const [editing, setEditing] = useState<string | null>(null);
  const [error, setError] = useState("");
  const name = item.name || fileNameOf(item.output_path) || t("montage.historyUnnamed");
  const save = async () => {
    if (editing === null) return;
    const next = editing.trim().slice(0, 120);
    setEditing(null);
    if (!next || next === item.name) return;
    try {
      await montageApi.renameExport(item.id, next);
      onRenamed();
    } catch (e) {
      setError(formatApiError(e, t, t("montage.historyRenameFail")));
    }
  };
  const body = item.body ?? {};
  const theme = optText(body.theme_id);
  const chips = recordsOf(item.clips_preview);
  return (
    <li className="montage-dialog-row" data-testid="history-row">
      <input type="checkbox" checked={selected} onChange={(e) => onSelect(e.target.checked)} aria-label={t("montage.historySelect")} />
      <div className="montage-dialog-main">
        <div className="montage-inline">
          <span className={`montage-badge montage-status-${statusKey(item.status)}`}>{t(`montage.historyStatus.${statusKey(item.status)}`)}</span>
          {editing !== null ? (
            <input
              autoFocus
              value={editing}
              maxLength={120}
              onChange={(e) => setEditing(e.target.value)}
              onBlur={() => void save()}
              onKeyDown={(e) => {
                if (e.key === "Enter") void save();
                if (e.key === "Escape") setEditing(null);
              }}
            />
          ) : (
            <strong onDoubleClick={() => setEditing(String(item.name ?? ""))} title={t("montage.historyRenameHint")}>
              {name}
            </strong>
          )}
        </div>
        <span className="montage-muted">
          {when(item.created_at)} · {t("montage.draftsClipCount", { count: chips.length })}
          {theme && theme !== "custom" ? ` · ${t(`montage.theme.${theme}`)}` : ""}
          {body.bgm_path ? ` · ${t("montage.historyBgm")}` : ""}
          {body.intro_path ? ` · ${t("montage.historyIntro")}` : ""}
          {body.outro_path ? ` · ${t("montage.historyOutro")}` : ""}
        </span>
        <div className="montage-chips">
          {chips.slice(0, 8).map((c, i) => (
            <span key={i} className="montage-chip is-static">
              {[c.map_name, c.player_name].filter(Boolean).join(" · ") || String(c.category ?? "")}
            </span>
          ))}
        </div>
        {Boolean(body.transitions) && <span className="montage-muted">{transitionSummary(body.transitions, (type) => t(TRANSITION_LABEL_KEYS[type as MontageTransitionType] ?? type))}</span>}
        {item.error_msg && <span className="montage-error">{formatExportError(item.error_msg, t)}</span>}
        {error && <span className="montage-error">{error}</span>}
      </div>
      {item.output_path && (
        <Button size="sm" variant="ghost" aria-label={t("montage.historyOpenFolder")} title={t("montage.historyOpenFolder")} onClick={() => void montageApi.openFolder(folderOf(item.output_path)).catch(() => undefined)}>
          <FolderOpen size={14} />
        </Button>
      )}
      <Button size="sm" variant="ghost" aria-label={t("montage.historyDelete")} onClick={onDelete}>
        <Trash2 size={14} />
      </Button>
    </li>
  );
}

export function HistoryDialog({ t, open, onClose }: { t: TranslateFn; open: boolean; onClose: () => void }) {
  const [page, setPage] = useState(0);
  const [items, setItems] = useState<ExportRecord[]>([]);
  const [total, setTotal] = useState(0);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [ask, setAsk] = useState<string[] | null>(null);
  const [messages, setMessages] = useState<string[]>([]);
  const load = useCallback(async () => {
    try {
      const a = await montageApi.listExports(page);
      setItems(a.items);
      setTotal(a.total ?? 0);
    } catch (e) {
      setMessages([formatApiError(e, t, t("montage.historyLoadFail"))]);
    }
  }, [page, t]);
  useEffect(() => {
    if (open) void load();
  }, [open, load]);
  const pages = Math.max(1, Math.ceil(total / PAGE));
  const remove = async (ids: string[], withFiles: boolean) => {
    setAsk(null);
    try {
      if (ids.length === 1) {
        await montageApi.deleteExport(ids[0], withFiles);
        setMessages([]);
      } else {
        setMessages(await montageApi.deleteExports(ids, withFiles));
      }
      setSelected(new Set());
      await load();
    } catch (e) {
      setMessages([formatApiError(e, t, t("montage.historyDeleteFail"))]);
    }
  };
  return (
    <>
      <ModalDialog open={open} onClose={onClose} title={t("montage.historyTitle")} maxWidth="3xl" closeLabel={t("common.close")}>
        <div className="montage-toolbar">
          <Button size="sm" variant="ghost" disabled={!selected.size} onClick={() => setAsk([...selected])}>
            <Trash2 size={14} aria-hidden /> {t("montage.historyDeleteSelected", { count: selected.size })}
          </Button>
          <span className="montage-muted">
            {page + 1} / {pages}
          </span>
          <Button size="sm" variant="secondary" disabled={page === 0} onClick={() => setPage(page - 1)}>
            {t("montage.historyPrev")}
          </Button>
          <Button size="sm" variant="secondary" disabled={page + 1 >= pages} onClick={() => setPage(page + 1)}>
            {t("montage.historyNext")}
          </Button>
        </div>
        {messages.map((m, i) => (
          <p key={i} className="montage-error">
            {m}
          </p>
        ))}
        {!items.length && <p className="montage-muted">{t("montage.historyEmpty")}</p>}
        <ul className="montage-dialog-list">
          {items.map((item) => (
            <HistoryRow
              key={item.id}
              item={item}
              t={t}
              selected={selected.has(String(item.id))}
              onSelect={(v) =>
                setSelected((s) => {
                  const next = new Set(s);
                  if (v) next.add(String(item.id));
                  else next.delete(String(item.id));
                  return next;
                })
              }
              onRenamed={() => void load()}
              onDelete={() => setAsk([String(item.id)])}
            />
          ))}
        </ul>
      </ModalDialog>
      <ModalDialog
        open={ask !== null}
        onClose={() => setAsk(null)}
        title={t("montage.historyDeleteConfirm", { count: ask?.length ?? 0 })}
        maxWidth="md"
        fillHeight={false}
        zIndex={110}
        footer={
          <>
            <Button variant="secondary" onClick={() => setAsk(null)}>
              {t("common.cancel")}
            </Button>
            <Button variant="secondary" onClick={() => void remove(ask!, false)}>
              {t("montage.historyDeleteRecordOnly")}
            </Button>
            <Button variant="danger" onClick={() => void remove(ask!, true)}>
              {t("montage.historyDeleteWithFile")}
            </Button>
          </>
        }
      />
    </>
  );
}
