// Asks for the name, canvas size and frame rate of a new project.
import { Loader2, X } from "lucide-react";
import { type FormEvent, useEffect, useRef, useState } from "react";
import { useT } from "../../../../lib/i18n/use-t";
import { FRAME_RATE_CHOICES, MAX_FRAME_RATE, NEW_PROJECT_PRESETS, newProjectValues, validFrameRate } from "../../lib/new-project-form";
import type { NewProjectValues } from "../../lib/project-actions";
import { useDialogFocus } from "../../../../components/ui/use-dialog-focus";

export interface NewProjectDialogProps {
  open: boolean;
  onClose: () => void;
  onCreate: (values: NewProjectValues) => Promise<{ ok: boolean }>;
}

export function NewProjectDialog({ open, onClose, onCreate }: NewProjectDialogProps) {
  const t = useT();
  const panel = useRef<HTMLFormElement>(null);
  useDialogFocus(panel, open, { onEscape: onClose });
  const [name, setName] = useState("");
  const [preset, setPreset] = useState<string>("16:9");
  const [width, setWidth] = useState("1920");
  const [height, setHeight] = useState("1080");
  const [fps, setFps] = useState("60");
  const [creating, setCreating] = useState(false);
  const nameInput = useRef<HTMLInputElement | null>(null);
  useEffect(() => {
    if (!open) return;
    setName(t("snipline.project.untitled"));
    setPreset("16:9");
    setWidth("1920");
    setHeight("1080");
    setFps("60");
    setCreating(false);
    setTimeout(() => nameInput.current?.focus(), 0);
    // Reset only when the dialog opens.
  }, [open]);
  if (!open) return null;
  const fpsValid = validFrameRate(fps) !== null;
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const values = newProjectValues({ name, width, height, fps }, t("snipline.project.untitled"));
    if (!values || creating) return;
    setCreating(true);
    try {
      const result = await onCreate(values);
      if (result?.ok !== false) onClose();
    } finally {
      setCreating(false);
    }
  };
  return (
    <div className="modal-backdrop snipline-modal-backdrop" style={{ zIndex: 110 }}>
      <form noValidate className="modal-panel snipline-new-project" role="dialog" aria-modal="true" aria-label={t("snipline.project.newDialogTitle")} onSubmit={submit} ref={panel}>
        <div className="modal-header">
          <h2 className="modal-title">{t("snipline.project.newDialogTitle")}</h2>
          <button type="button" className="modal-close" aria-label={t("common.close")} onClick={onClose}>
            <X size={16} aria-hidden />
          </button>
        </div>
        <div className="modal-body snipline-form">
          <label className="snipline-field">
            <span>{t("snipline.project.nameLabel")}</span>
            <input ref={nameInput} value={name} onChange={(e) => setName(e.target.value)} aria-label={t("snipline.project.nameLabel")} />
          </label>
          <div className="snipline-field">
            <span>{t("snipline.project.canvasLabel")}</span>
            <div className="snipline-chip-row">
              {NEW_PROJECT_PRESETS.map((p) => (
                <button
                  key={p.id}
                  type="button"
                  className={`snipline-chip${preset === p.id ? " is-active" : ""}`}
                  aria-pressed={preset === p.id}
                  onClick={() => {
                    setPreset(p.id);
                    if (p.width !== null) {
                      setWidth(String(p.width));
                      setHeight(String(p.height));
                    }
                  }}
                >
                  {p.id === "custom" ? t("snipline.project.customSize") : p.id}
                </button>
              ))}
            </div>
            <div className="snipline-size-row">
              <input type="number" min={320} max={7680} aria-label={t("snipline.project.widthLabel")} value={width} onChange={(e) => { setWidth(e.target.value); setPreset("custom"); }} />
              <span>×</span>
              <input type="number" min={180} max={4320} aria-label={t("snipline.project.heightLabel")} value={height} onChange={(e) => { setHeight(e.target.value); setPreset("custom"); }} />
            </div>
          </div>
          <div className="snipline-field">
            <span>{t("snipline.project.frameRateLabel")}</span>
            <div className="snipline-chip-row">
              {FRAME_RATE_CHOICES.map((f) => (
                <button key={f} type="button" className={`snipline-chip${fps === String(f) ? " is-active" : ""}`} aria-pressed={fps === String(f)} onClick={() => setFps(String(f))}>
                  {f}
                </button>
              ))}
            </div>
            <div className="snipline-size-row">
              <input
                id="snipline-new-project-fps"
                type="number"
                min={1}
                max={MAX_FRAME_RATE}
                step={1}
                aria-label={t("snipline.project.frameRateLabel")}
                aria-invalid={!fpsValid}
                className={fpsValid ? "" : "is-invalid"}
                value={fps}
                onChange={(e) => setFps(e.target.value)}
              />
              <span className="snipline-muted">1–1000 FPS</span>
            </div>
            <p className={fpsValid ? "snipline-muted" : "snipline-error-text"}>{fpsValid ? t("snipline.project.frameRateHint") : t("snipline.project.frameRateInvalid", { max: MAX_FRAME_RATE })}</p>
          </div>
        </div>
        <div className="modal-footer">
          <button type="button" className="btn btn-secondary btn-md" onClick={onClose}>
            {t("common.cancel")}
          </button>
          <button type="submit" className="btn btn-primary btn-md" disabled={creating || !fpsValid}>
            {creating && <Loader2 size={14} className="spin" aria-hidden />}
            {t(creating ? "snipline.project.creating" : "snipline.project.createConfirm")}
          </button>
        </div>
      </form>
    </div>
  );
}
