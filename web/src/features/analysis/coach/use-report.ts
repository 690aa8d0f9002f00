// Requests a backend report for the open demo when shown, when the demo changes and on
// refresh; an answer for a superseded request is dropped.
import { useEffect, useRef, useState } from "react";
import { apiClient } from "../../../lib/api-client";

export type ReportState<T> = { status: "idle" | "loading" | "ready" | "error"; report: T | null; error: unknown };

// `read` turns the answer into the report; it is a module-level reader, so it is not a
// dependency of the request.
export function useReport<T>(path: string, body: Record<string, unknown> | null, read: (answer: unknown) => T): [ReportState<T>, () => void] {
  const [state, setState] = useState<ReportState<T>>({ status: "idle", report: null, error: null });
  const [reload, setReload] = useState(0);
  const request = useRef(0);
  const key = body ? JSON.stringify(body) : "";
  useEffect(() => {
    const n = ++request.current;
    if (!body) {
      setState({ status: "error", report: null, error: new Error("no demo path") });
      return;
    }
    setState({ status: "loading", report: null, error: null });
    apiClient
      .post(path, body)
      .then((r) => n === request.current && setState({ status: "ready", report: read(r.data), error: null }))
      .catch((error) => n === request.current && setState({ status: "error", report: null, error }));
    // the body is compared through its JSON text
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [path, key, reload]);
  return [state, () => setReload((r) => r + 1)];
}
