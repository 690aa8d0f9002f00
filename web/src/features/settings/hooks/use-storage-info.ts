// Side information of the paths tab: demo cache, clip-editor storage, replay cache and the
// data folder. Failures are only logged; the sections then show "—" or zero.
import { useCallback, useEffect, useState } from "react";
import { settingsApi, type DataDirInfo, type DemoCacheInfo, type ReplayCacheInfo, type SniplineStorageInfo } from "../../../lib/api/settings";

export type { DataDirInfo, DemoCacheInfo, ReplayCacheInfo, SniplineStorageInfo } from "../../../lib/api/settings";

function load<T>(what: string, read: () => Promise<T>, set: (v: T) => void): Promise<void> {
  return read().then(set, (error) => console.warn(`Loading ${what} failed`, error));
}

export function useStorageInfo() {
  const [demoCache, setDemoCache] = useState<DemoCacheInfo | null>(null);
  const [snipline, setSnipline] = useState<SniplineStorageInfo | null>(null);
  const [replayCache, setReplayCache] = useState<ReplayCacheInfo | null>(null);
  const [dataDir, setDataDir] = useState<DataDirInfo | null>(null);

  const reloadDemoCache = useCallback(() => load("demo-cache", settingsApi.getDemoCache, setDemoCache), []);
  const reloadSnipline = useCallback(() => load("snipline/storage", settingsApi.getSniplineStorage, setSnipline), []);
  const reloadReplayCache = useCallback(() => load("demo/replay/cache", settingsApi.getReplayCache, setReplayCache), []);
  const reloadDataDir = useCallback(() => load("config/data-dir-info", settingsApi.getDataDir, setDataDir), []);

  useEffect(() => {
    void reloadReplayCache();
    void reloadDemoCache();
    void reloadSnipline();
    void reloadDataDir();
  }, [reloadReplayCache, reloadDemoCache, reloadSnipline, reloadDataDir]);

  return { demoCache, setDemoCache, snipline, setSnipline, replayCache, dataDir, reloadDemoCache, reloadSnipline, reloadReplayCache, reloadDataDir };
}

export type StorageInfo = ReturnType<typeof useStorageInfo>;
