// The presets drawer: save the current look as a named preset and apply or delete saved ones.
import { Loader2, Trash2, Wand2, X } from "lucide-react";
import { useCallback, useEffect, useMemo, useState, useRef } from "react";
import { hasKey } from "../../../../lib/i18n/translate";
import { useLocaleStore } from "../../../../lib/i18n/locale-store";
import { useT } from "../../../../lib/i18n/use-t";
import { sniplineApi } from "../../api/snipline-api";
import type { PresetRecord } from "../../../../lib/api/snipline";
import { createPresetActions } from "../../lib/preset-actions";
import { PRESET_KINDS } from "../../lib/style-presets";
import { editorStore } from "../../stores/use-editor-store";
import { editorProjectStore } from "../../stores/use-editor-project-store";
import { useDialogFocus } from "../../../../components/ui/use-dialog-focus";

const FAILURE_KEYS = { load: "snipline.preset.loadFailed", save: "snipline.preset.saveFailed", apply: "snipline.preset.applyFailed", delete: "snipline.preset.deleteFailed" } as const;

export function PresetsDrawer({ open, onClose }: { open: boolean; onClose: () => void }) {
  const t = useT();
  const panel = useRef<HTMLElement>(null);
  useDialogFocus(panel, open, { onEscape: onClose });
  const lang = useLocaleStore((s) => s.effectiveLocale) === "en" ? "en" : "zh";
  const presets = useMemo(() => createPresetActions({ api: sniplineApi, project: editorProjectStore, editor: editorStore }), []);
  const [items, setItems] = useState<PresetRecord[]>([]);
  const [loading, setLoading] = useState(false);
  const [name, setName] = useState("");
  const [kind, setKind] = useState<string>("color_grade");
  const [saving, setSaving] = useState(false);
  const [applying, setApplying] = useState<unknown>(null);
  const [error, setError] = useState("");
  const [warnings, setWarnings] = useState<string[]>([]);
  const reload = useCallback(async () => {
    setLoading(true);
    const result = await presets.list();
    setLoading(false);
    if (result.ok) setItems(result.value);
    else {
      setItems([]);
      setError(t(FAILURE_KEYS[result.failure]));
    }
  }, [presets, t]);
  useEffect(() => {
    if (open) void reload();
  }, [open, reload]);
  if (!open) return null;
  const kindLabel = (k: unknown) => (hasKey(lang, `snipline.preset.kind.${k}`) ? t(`snipline.preset.kind.${k}`) : String(k ?? ""));
  const save = async () => {
    if (!name.trim()) return;
    setSaving(true);
    setError("");
    const result = await presets.save(name, kind);
    setSaving(false);
    if (!result) return;
    if (result.ok) {
      setName("");
      setItems(result.value);
    } else setError(t(FAILURE_KEYS[result.failure]));
  };
  const apply = async (id: unknown) => {
    setError("");
    setWarnings([]);
    setApplying(id);
    const result = await presets.apply(id);
    setApplying(null);
    if (result.ok) setWarnings(result.value);
    else setError(t(FAILURE_KEYS[result.failure]));
  };
  const remove = async (p: PresetRecord) => {
    const result = await presets.remove(p.id, window.confirm(t("snipline.preset.deleteConfirm", { name: p.name })));
    if (!result) return;
    if (result.ok) setItems(result.value);
    else setError(t(FAILURE_KEYS[result.failure]));
  };
  return (
    <aside className="snipline-presets" role="dialog" aria-modal="true" aria-label={t("snipline.preset.title")} ref={panel}>
      <header className="snipline-presets-head">
        <div>
          <h2>{t("snipline.preset.title")}</h2>
          <p className="snipline-muted">{t("snipline.preset.subtitle")}</p>
        </div>
        <button type="button" className="modal-close" aria-label={t("common.close")} onClick={onClose}>
          <X size={16} aria-hidden />
        </button>
      </header>
      <section className="snipline-card">
        <h3>{t("snipline.preset.saveCurrent")}</h3>
        <input placeholder={t("snipline.preset.namePlaceholder")} aria-label={t("snipline.preset.namePlaceholder")} value={name} onChange={(e) => setName(e.target.value)} />
        <div className="snipline-chip-row">
          {PRESET_KINDS.map((k) => (
            <button key={k.id} type="button" className={`snipline-chip${kind === k.id ? " is-active" : ""}`} aria-pressed={kind === k.id} onClick={() => setKind(k.id)}>
              {t(`snipline.preset.kind.${k.id}`)}
            </button>
          ))}
        </div>
        <button type="button" className="btn btn-primary btn-sm" disabled={!name.trim() || saving} onClick={() => void save()}>
          {saving && <Loader2 size={12} className="spin" aria-hidden />}
          {t(saving ? "snipline.preset.saving" : "snipline.preset.saveAs")}
        </button>
      </section>
      {error && (
        <p className="snipline-alert" role="alert">
          {error}
        </p>
      )}
      {warnings.length > 0 && (
        <ul className="snipline-warnings">
          {warnings.map((w, i) => (
            <li key={i}>{w}</li>
          ))}
        </ul>
      )}
      <section className="snipline-card">
        <h3>{t("snipline.preset.savedList")}</h3>
        {loading && <Loader2 size={16} className="spin" aria-hidden />}
        {!loading && items.length === 0 && <p className="snipline-empty">{t("snipline.preset.empty")}</p>}
        <ul className="snipline-preset-list">
          {items.map((p) => (
            <li key={String(p.id)} className="snipline-preset-row">
              <span className="snipline-preset-name">{String(p.name ?? "")}</span>
              <span className="snipline-badge">{kindLabel(p.kind)}</span>
              <button type="button" className="btn btn-secondary btn-sm" disabled={applying === p.id} onClick={() => void apply(p.id)}>
                {applying === p.id ? <Loader2 size={12} className="spin" aria-hidden /> : <Wand2 size={12} aria-hidden />} {t("snipline.preset.apply")}
              </button>
              <button type="button" className="snipline-icon-button" title={t("snipline.preset.delete")} aria-label={t("snipline.preset.delete")} onClick={() => void remove(p)}>
                <Trash2 size={14} aria-hidden />
              </button>
            </li>
          ))}
        </ul>
      </section>
    </aside>
  );
}
