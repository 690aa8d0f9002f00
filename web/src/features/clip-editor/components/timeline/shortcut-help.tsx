// The shortcut help opened from the timeline's tool row.
import { X } from "lucide-react";
import { useT } from "../../../../lib/i18n/use-t";
import { useRef } from "react";
import { useDialogFocus } from "../../../../components/ui/use-dialog-focus";

const H = "snipline.timeline.help.";

export const HELP_ROWS: [string, string | null][] = [
  ["playPause", null],
  ["split", "S"],
  ["splitAll", "Shift+S"],
  ["delete", "Delete"],
  ["rippleDelete", "Ctrl+Delete"],
  ["trimStart", "Q"],
  ["trimEnd", "W"],
  ["duplicate", "Ctrl+D"],
  ["addMarker", "M"],
  ["deleteMarker", "Shift+M"],
  ["jumpMarker", "Alt+[ / Alt+]"],
  ["transformKeyframe", "Alt+K / Alt+Shift+K"],
  ["audioKeyframe", "Alt+V / Alt+Shift+V"],
  ["slip", null],
  ["selectSide", "Alt+Shift+← / →"],
  ["zoom", null],
  ["undoRedo", "Ctrl+Z / Ctrl+Y"],
];

const KEY_TEXTS: Record<string, string> = { playPause: `${H}playPauseKeys`, slip: `${H}slipKeys`, zoom: `${H}zoomKeys` };

export function ShortcutHelp({ onClose }: { onClose: () => void }) {
  const t = useT();
  const panel = useRef<HTMLDivElement>(null);
  useDialogFocus(panel, true, { onEscape: onClose });
  return (
    <div className="modal-backdrop snipline-modal-backdrop" style={{ zIndex: 100 }} onPointerDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="modal-panel snipline-help" role="dialog" aria-modal="true" aria-label={t(`${H}title`)} ref={panel}>
        <div className="modal-header">
          <div className="modal-titles">
            <h2 className="modal-title">{t(`${H}title`)}</h2>
            <div className="modal-subtitle">{t(`${H}subtitle`)}</div>
          </div>
          <button type="button" className="modal-close" aria-label={t(`${H}close`)} title={t(`${H}close`)} onClick={onClose}>
            <X size={16} aria-hidden />
          </button>
        </div>
        <div className="modal-body">
          <dl className="snipline-help-rows">
            {HELP_ROWS.map(([id, keys]) => (
              <div key={id} className="snipline-help-row">
                <dt>{t(`${H}${id}`)}</dt>
                <dd>
                  <kbd>{keys ?? t(KEY_TEXTS[id])}</kbd>
                </dd>
              </div>
            ))}
          </dl>
          {(["marker", "keyframe", "killAxis"] as const).map((n) => (
            <p key={n} className="snipline-note">
              <strong>{t(`${H}${n}Term`)}</strong> {t(`${H}${n}Note`)}
            </p>
          ))}
        </div>
      </div>
    </div>
  );
}
