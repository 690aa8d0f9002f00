// Confirmation before frame blending is switched on; the confirm button waits three seconds.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useT } from "../../../lib/i18n/use-t";
import { Button } from "../button";
import { ModalDialog } from "../modal-dialog";

const K = (key: string) => `tweenforge.enableDialog.${key}`;
const STRATEGY_FPS = [60, 90, 120, 144, 180, 240];
const BENCHMARKS = ["benchmark5070Ti", "benchmark5070", "benchmark6600Xt", "benchmark9070Xt"];
export const CONFIRM_DELAY_SECONDS = 3;

export interface TweenforgeEnableDialogProps {
  open: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function TweenforgeEnableDialog({ open, onConfirm, onCancel }: TweenforgeEnableDialogProps) {
  const t = useT();
  const [remaining, setRemaining] = useState(CONFIRM_DELAY_SECONDS);
  const [showStrategy, setShowStrategy] = useState(false);
  const button = useRef<HTMLButtonElement | null>(null);
  const [place, setPlace] = useState<{ top: number; left: number; width: number; below: boolean } | null>(null);

  useEffect(() => {
    if (!open) return;
    setRemaining(CONFIRM_DELAY_SECONDS);
    const started = Date.now();
    const timer = window.setInterval(() => {
      const left = CONFIRM_DELAY_SECONDS - Math.floor((Date.now() - started) / 1000);
      setRemaining(Math.max(0, left));
      if (left <= 0) window.clearInterval(timer);
    }, 200);
    return () => window.clearInterval(timer);
  }, [open]);

  useLayoutEffect(() => {
    if (!showStrategy || !button.current) return;
    const r = button.current.getBoundingClientRect();
    const width = Math.min(620, Math.max(280, window.innerWidth - 32));
    const below = window.innerHeight - r.bottom >= 330;
    const left = Math.min(Math.max(16, r.left), window.innerWidth - width - 16);
    setPlace({ top: below ? r.bottom + 6 : r.top - 6, left, width, below });
  }, [showStrategy]);

  if (!open) return null;
  const items = [1, 2, 3, 4, 5, 6, 7, 8];
  return (
    <ModalDialog
      open
      onClose={onCancel}
      title={t(K("title"))}
      maxWidth="2xl"
      fillHeight={false}
      zIndex={130}
      footer={
        <>
          <Button variant="secondary" onClick={onCancel}>
            {t(K("cancel"))}
          </Button>
          <Button onClick={onConfirm} disabled={remaining > 0} data-testid="tweenforge-confirm">
            {remaining > 0 ? t(K("confirmCountdown"), { seconds: remaining }) : t(K("confirm"))}
          </Button>
        </>
      }
    >
      <ol className="tweenforge-notes">
        {items.map((n) =>
          n === 2 ? (
            <li key={n}>
              {t(K("item2Prefix"))}
              <strong>{t(K("item2Emphasis"))}</strong>
            </li>
          ) : (
            <li key={n}>{n === 7 ? <strong>{t(K("item7"))}</strong> : t(K(`item${n}`))}</li>
          ),
        )}
      </ol>
      <div className="tweenforge-benchmarks">
        <div className="tweenforge-benchmark-title">{t(K("benchmarkTitle"))}</div>
        <ul>
          {BENCHMARKS.map((b) => (
            <li key={b}>{t(K(b))}</li>
          ))}
        </ul>
      </div>
      <button
        ref={button}
        type="button"
        className="tweenforge-strategy-button"
        onMouseEnter={() => setShowStrategy(true)}
        onMouseLeave={() => setShowStrategy(false)}
        onFocus={() => setShowStrategy(true)}
        onBlur={() => setShowStrategy(false)}
      >
        {t(K("strategyButton"))}
      </button>
      {showStrategy && place && (
        <div
          className="tweenforge-strategy"
          role="tooltip"
          style={{ position: "fixed", left: place.left, width: place.width, ...(place.below ? { top: place.top } : { top: place.top, transform: "translateY(-100%)" }) }}
        >
          <div className="tweenforge-strategy-title">{t(K("strategyTitle"))}</div>
          <p>{t(K("strategyIntro"))}</p>
          <table>
            <thead>
              <tr>
                <th>{t(K("strategySourceHeader"))}</th>
                <th>{t(K("strategyStandardHeader"))}</th>
                <th>{t(K("strategyFastHeader"))}</th>
              </tr>
            </thead>
            <tbody>
              {STRATEGY_FPS.map((fps) => (
                <tr key={fps}>
                  <td>{fps} fps</td>
                  <td>{t(K(`strategyStandard${fps}`))}</td>
                  <td>{t(K(`strategyFast${fps}`))}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <p>{t(K("strategyFootnote"))}</p>
          <p>{t(K("strategyFastNote"))}</p>
        </div>
      )}
    </ModalDialog>
  );
}
