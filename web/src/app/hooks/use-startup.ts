// Start-up: poll the configuration until the backend answers, then the update check
// (desktop build) and the configuration quick check.
import { useEffect, useRef, useState } from "react";
import { apiClient } from "../../lib/api-client";
import { readConfig, settingsApi, type QuickCheck } from "../../lib/api/settings";
import { isDesktop } from "../../lib/boot-env";

export const CONFIG_POLL_MS = 1000;

interface Deps {
  onConfig: (config: Record<string, unknown>) => void;
  fetchUpdateInfo: (options: { manual: boolean; awaitDismiss: boolean }) => Promise<void>;
}

export function useStartup({ onConfig, fetchUpdateInfo }: Deps) {
  const [backendReady, setBackendReady] = useState(false);
  const [startupInitDone, setStartupInitDone] = useState(false);
  const [phase, setPhase] = useState<"update" | "config" | null>(null);
  const [initialQuickCheckStatus, setQuickCheck] = useState<QuickCheck | null>(null);
  const deps = useRef({ onConfig, fetchUpdateInfo });
  deps.current = { onConfig, fetchUpdateInfo };

  useEffect(() => {
    let stopped = false;
    let timer: number | undefined;
    const poll = async () => {
      try {
        const { data } = await apiClient.get("config");
        if (stopped) return;
        deps.current.onConfig(readConfig(data));
        setBackendReady(true);
      } catch {
        if (!stopped) timer = window.setTimeout(poll, CONFIG_POLL_MS);
      }
    };
    void poll();
    return () => {
      stopped = true;
      window.clearTimeout(timer);
    };
  }, []);

  const started = useRef(false);
  useEffect(() => {
    if (!backendReady || started.current) return;
    started.current = true;
    void (async () => {
      if (isDesktop) {
        setPhase("update");
        try {
          await deps.current.fetchUpdateInfo({ manual: false, awaitDismiss: true });
        } catch {
          // an update check never blocks the start-up
        }
      }
      setPhase("config");
      try {
        setQuickCheck(await settingsApi.getQuickCheck());
      } catch {
        setQuickCheck(null);
      }
      setPhase(null);
      setStartupInitDone(true);
    })();
  }, [backendReady]);

  return { backendReady, startupInitDone, phase, initialQuickCheckStatus };
}
