// Side information of the paths tab: demo cache, clip-editor storage, replay cache and the
// data folder. Failures are only logged; the sections then show "—" or zero. A store this
// installation does not offer (its answer, or its refusal, names why) keeps the backend's words,
// so its section says so instead.
import { useCallback, useEffect, useState } from "react";
import { unavailableReason } from "../../../lib/api-error";
import { isRecord } from "../../../lib/api/narrow";
import { settingsApi, type DataDirInfo, type DemoCacheInfo, type ReplayCacheInfo, type SniplineStorageInfo } from "../../../lib/api/settings";

export type { DataDirInfo, DemoCacheInfo, ReplayCacheInfo, SniplineStorageInfo } from "../../../lib/api/settings";

// The backend's words in an answer that stands for a store it does not offer.
const answeredReason = (value: unknown): string | null => (isRecord(value) && typeof value.unavailable === "string" ? value.unavailable : null);

function load<T>(what: string, read: () => Promise<T>, set: (v: T) => void, refused?: (reason: string | null) => void): Promise<void> {
  return read().then(
    (value) => {
      set(value);
      refused?.(answeredReason(value));
    },
    (error) => {
      const reason = unavailableReason(error);
      refused?.(reason);
      if (reason === null) console.warn(`Loading ${what} failed`, error);
    },
  );
}

export function useStorageInfo() {
  const [demoCache, setDemoCache] = useState<DemoCacheInfo | null>(null);
  const [snipline, setSnipline] = useState<SniplineStorageInfo | null>(null);
  const [replayCache, setReplayCache] = useState<ReplayCacheInfo | null>(null);
  const [dataDir, setDataDir] = useState<DataDirInfo | null>(null);
  const [demoCacheUnavailable, setDemoCacheUnavailable] = useState<string | null>(null);
  const [sniplineUnavailable, setSniplineUnavailable] = useState<string | null>(null);

  const reloadDemoCache = useCallback(() => load("demo-cache", settingsApi.getDemoCache, setDemoCache, setDemoCacheUnavailable), []);
  const reloadSnipline = useCallback(() => load("snipline/storage", settingsApi.getSniplineStorage, setSnipline, setSniplineUnavailable), []);
  const reloadReplayCache = useCallback(() => load("demo/replay/cache", settingsApi.getReplayCache, setReplayCache), []);
  const reloadDataDir = useCallback(() => load("config/data-dir-info", settingsApi.getDataDir, setDataDir), []);

  useEffect(() => {
    void reloadReplayCache();
    void reloadDemoCache();
    void reloadSnipline();
    void reloadDataDir();
  }, [reloadReplayCache, reloadDemoCache, reloadSnipline, reloadDataDir]);

  return {
    demoCache,
    setDemoCache,
    snipline,
    setSnipline,
    replayCache,
    dataDir,
    demoCacheUnavailable,
    sniplineUnavailable,
    reloadDemoCache,
    reloadSnipline,
    reloadReplayCache,
    reloadDataDir,
  };
}

export type StorageInfo = ReturnType<typeof useStorageInfo>;
