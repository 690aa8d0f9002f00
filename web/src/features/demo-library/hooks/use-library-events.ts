// Follows the library event stream: every "library" event asks for a reload 600 ms later
// (a newer event restarts the delay); a failed stream is reopened after 4000 ms, and once it is
// open again the library is reloaded: what changed while it was down (a backend started again
// meanwhile) sent no event this page could hear.
import { useEffect, useRef } from "react";
import { demoStreamUrl } from "../../../lib/api-urls";

export const LIBRARY_EVENT_DEBOUNCE_MS = 600;
export const LIBRARY_STREAM_RETRY_MS = 4000;

export function useLibraryEvents(onChange: () => void): void {
  const latest = useRef(onChange);
  latest.current = onChange;

  useEffect(() => {
    if (typeof EventSource === "undefined") return;
    let source: EventSource | null = null;
    let reloadTimer: number | undefined;
    let retryTimer: number | undefined;
    let stopped = false;
    let lost = false;

    const open = () => {
      if (stopped) return;
      source = new EventSource(demoStreamUrl());
      source.onopen = () => {
        if (!lost) return;
        lost = false;
        latest.current();
      };
      source.addEventListener("library", () => {
        window.clearTimeout(reloadTimer);
        reloadTimer = window.setTimeout(() => latest.current(), LIBRARY_EVENT_DEBOUNCE_MS);
      });
      source.onerror = () => {
        lost = true;
        source?.close();
        source = null;
        window.clearTimeout(retryTimer);
        retryTimer = window.setTimeout(open, LIBRARY_STREAM_RETRY_MS);
      };
    };
    open();
    return () => {
      stopped = true;
      source?.close();
      window.clearTimeout(reloadTimer);
      window.clearTimeout(retryTimer);
    };
  }, []);
}
