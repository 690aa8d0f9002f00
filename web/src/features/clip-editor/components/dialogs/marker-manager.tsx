// The marker manager: search, rename, recolour, retime, delete and seek the project's markers.
import { Trash2, X } from "lucide-react";
import { useState, useRef } from "react";
import { useT } from "../../../../lib/i18n/use-t";
import { DEFAULT_MARKER_COLOR } from "../../lib/project-contract";
import { filterMarkers, MARKER_COLORS, markerTimeText } from "../../lib/dialog-formats";
import { editorStore } from "../../stores/use-editor-store";
import { useEditorProjectStore } from "../../stores/use-editor-project-store";
import { useDialogFocus } from "../../../../components/ui/use-dialog-focus";

export function MarkerManager({ open, onClose, onSeek }: { open: boolean; onClose: () => void; onSeek: (time: number) => void }) {
  const t = useT();
  const panel = useRef<HTMLElement>(null);
  useDialogFocus(panel, open, { onEscape: onClose });
  const rawMarkers = useEditorProjectStore((s) => s.body?.markers);
  const markers = Array.isArray(rawMarkers) ? rawMarkers : [];
  const [search, setSearch] = useState("");
  const [selected, setSelected] = useState<string[]>([]);
  if (!open) return null;
  const close = () => {
    setSearch("");
    setSelected([]);
    onClose();
  };
  const listed = filterMarkers(markers, search);
  const store = () => editorStore.getState();
  const batchDelete = () => {
    if (!window.confirm(t("snipline.marker.batchDeleteConfirm", { count: selected.length }))) return;
    for (const id of selected) store().deleteMarker(id);
    setSelected([]);
  };
  return (
    <div className="modal-backdrop snipline-modal-backdrop snipline-side-backdrop" style={{ zIndex: 100 }}>
      <aside className="snipline-side-panel" role="dialog" aria-modal="true" aria-label={t("snipline.marker.manager")} ref={panel}>
        <header className="snipline-presets-head">
          <div>
            <h2>{t("snipline.marker.manager")}</h2>
            <p className="snipline-muted">{t("snipline.marker.managerHint")}</p>
          </div>
          <button type="button" className="modal-close" aria-label={t("common.close")} onClick={close}>
            <X size={16} aria-hidden />
          </button>
        </header>
        <input className="snipline-search" placeholder={t("snipline.marker.searchPlaceholder")} aria-label={t("snipline.marker.searchPlaceholder")} value={search} onChange={(e) => setSearch(e.target.value)} />
        <div className="snipline-inline">
          <button type="button" className="btn btn-ghost btn-sm" onClick={() => setSelected(listed.map((m) => String(m.id)))}>
            {t("snipline.marker.selectAllVisible")}
          </button>
          {selected.length > 0 && (
            <>
              <span className="snipline-muted">{t("snipline.marker.selectedCount", { count: selected.length })}</span>
              {MARKER_COLORS.map((c) => (
                <button key={c} type="button" className="snipline-swatch" style={{ background: c }} title={t("snipline.marker.batchColor")} aria-label={`${t("snipline.marker.batchColor")} ${c}`} onClick={() => selected.forEach((id) => store().updateMarker(id, { color: c }))} />
              ))}
              <button type="button" className="btn btn-danger btn-sm" onClick={batchDelete}>
                {t("snipline.marker.delete")}
              </button>
            </>
          )}
        </div>
        {listed.length === 0 && <p className="snipline-empty">{t("snipline.marker.noResults")}</p>}
        <ul className="snipline-marker-list">
          {listed.map((m) => {
            const id = String(m.id);
            const isSelected = selected.includes(id);
            return (
              <li key={id} className={`snipline-marker-row${isSelected ? " is-selected" : ""}`} data-testid="snipline-marker-row">
                <input type="checkbox" checked={isSelected} aria-label={markerTimeText(m.time_sec)} onChange={() => setSelected((s) => (isSelected ? s.filter((x) => x !== id) : [...s, id]))} />
                <button type="button" className="snipline-marker-seek" title={t("snipline.marker.seek")} onClick={() => onSeek(Number(m.time_sec) || 0)}>
                  {markerTimeText(m.time_sec)}
                </button>
                <input className="snipline-marker-label" placeholder={t("snipline.marker.untitled")} aria-label={t("snipline.marker.untitled")} value={String(m.label ?? "")} onChange={(e) => store().updateMarker(id, { label: e.target.value })} />
                <input type="color" value={String(m.color || DEFAULT_MARKER_COLOR)} aria-label={t("snipline.marker.color")} onChange={(e) => store().updateMarker(id, { color: e.target.value })} />
                <input type="number" min={0} step={0.01} className="snipline-marker-time" aria-label={t("snipline.marker.time")} value={Number(m.time_sec) || 0} onChange={(e) => store().updateMarker(id, { time_sec: Number(e.target.value) })} />
                <button type="button" className="snipline-icon-button" title={t("snipline.marker.delete")} aria-label={t("snipline.marker.delete")} onClick={() => store().deleteMarker(id)}>
                  <Trash2 size={14} aria-hidden />
                </button>
              </li>
            );
          })}
        </ul>
      </aside>
    </div>
  );
}
