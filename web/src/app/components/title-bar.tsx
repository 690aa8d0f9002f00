import { useEffect, useState } from "react";
import { Copy, Minus, Square, X } from "lucide-react";
import type { DesktopBridge } from "../../lib/desktop-bridge";
import type { TranslateFn } from "../../lib/i18n/translate";

function run(action: () => Promise<unknown>) {
  action().catch((error) => console.warn("Desktop window action failed", error));
}

export function TitleBar({ bridge, t }: { bridge: DesktopBridge | null; t: TranslateFn }) {
  const [maximized, setMaximized] = useState(false);
  useEffect(() => {
    if (!bridge) return;
    let active = true;
    bridge.isMaximized().then((m) => active && setMaximized(m), (e) => console.warn("Desktop window action failed", e));
    const unsubscribe = bridge.onMaximizeChange(setMaximized);
    return () => {
      active = false;
      unsubscribe();
    };
  }, [bridge]);

  return (
    <header className="title-bar" data-drag-region="true" onMouseDown={(e) => {
      if (bridge && e.button === 0 && e.target === e.currentTarget) run(() => bridge.startDragging());
    }}>
      <div className="title-bar-drag" />
      {bridge && (
        <div className="window-buttons">
          <button type="button" className="window-button" aria-label={t("nav.minimize")} title={t("nav.minimize")} onClick={() => run(() => bridge.minimize())}>
            <Minus size={14} />
          </button>
          <button
            type="button"
            className="window-button"
            aria-label={maximized ? t("nav.restore") : t("nav.maximize")}
            title={maximized ? t("nav.restore") : t("nav.maximize")}
            onClick={() => run(() => bridge.toggleMaximize())}
          >
            {maximized ? <Copy size={12} /> : <Square size={12} />}
          </button>
          <button type="button" className="window-button window-close" aria-label={t("nav.close")} title={t("nav.close")} onClick={() => run(() => bridge.close())}>
            <X size={15} />
          </button>
        </div>
      )}
    </header>
  );
}
