// Inspect in game and copy link, with the page's status messages.
import { useCallback, useMemo, useState } from "react";
import { desktopBridge } from "../../../lib/desktop-bridge";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { launchInspect, type InspectItem } from "../../../lib/inspect/inspect-link";
import { appInspectLaunchers, clipboardWriter } from "../../../lib/inspect/launch-via-backend";
import { wt } from "../lib/texts";

export type Status = { text: string; tone: "ok" | "error" } | null;

export function useInspectActions(locale: string, t: TranslateFn, setStatus: (s: Status) => void) {
  const [busy, setBusy] = useState(false);
  const writeClipboard = useMemo(() => clipboardWriter(desktopBridge, { hiddenField: false }), []);
  const inspect = useCallback(
    async (item: InspectItem) => {
      setBusy(true);
      try {
        const outcome = await launchInspect(item, appInspectLaunchers(desktopBridge, writeClipboard));
        setStatus({ text: t(outcome.status === "launched" ? "analysis.cosmetics.inspectLaunched" : "analysis.cosmetics.inspectCommandCopied"), tone: "ok" });
      } catch (error) {
        console.error("Failed to launch CS2 inspect", error);
        setStatus({ text: t("analysis.cosmetics.inspectFailed", { message: (error as Error)?.message ?? "" }), tone: "error" });
      } finally {
        setBusy(false);
      }
    },
    [t, setStatus, writeClipboard],
  );
  const copy = useCallback(
    async (link: string) => {
      try {
        await writeClipboard(link);
        setStatus({ text: wt(locale, "urlCopied"), tone: "ok" });
      } catch (error) {
        setStatus({ text: (error as Error)?.message || "Clipboard API unavailable", tone: "error" });
      }
    },
    [locale, setStatus, writeClipboard],
  );
  return { inspect, copy, busy };
}
