// One action of a settings row at a time: an optional confirmation, busy while it runs, and
// its outcome or failure in the row's message line.
import { useCallback, useState } from "react";
import { formatApiError } from "../../../lib/api-error";
import { useT } from "../../../lib/i18n/use-t";

export type RowLine = { text: string; tone: "ok" | "warn" | "error" } | null;

export function useRowAction() {
  const t = useT();
  const [busy, setBusy] = useState(false);
  const [line, setLine] = useState<RowLine>(null);
  const run = useCallback(async (confirmText: string | null, action: () => Promise<string>, failure: string) => {
    if (confirmText !== null && !window.confirm(confirmText)) return;
    setBusy(true);
    setLine(null);
    try {
      setLine({ text: await action(), tone: "ok" });
    } catch (error) {
      setLine({ text: formatApiError(error, t, failure), tone: "error" });
    } finally {
      setBusy(false);
    }
  }, [t]);
  return { busy, setBusy, line, setLine, run };
}
