// Side information of the paths tab: demo cache, clip-editor storage, replay cache and the
// data folder. Failures are only logged; the sections then show "—" or zero.
import { useCallback, useEffect, useState } from "react";
import { apiClient } from "../../../lib/api-client";

export interface DemoCacheInfo {
  path?: string;
  default_path?: string;
  custom?: boolean;
  file_count?: number;
  baseline_count?: number;
  total_bytes?: number;
  demo_cached?: number;
  demo_total?: number;
}
export interface SniplineStorageInfo {
  path?: string;
  default_path?: string;
  size_bytes?: number;
  custom?: boolean;
}
export interface ReplayCacheInfo {
  path?: string;
  files?: number;
  bytes?: number;
}
export interface DataDirInfo {
  path?: string;
  size_str?: string;
  logs_path?: string;
}

function load<T>(path: string, set: (v: T) => void): Promise<void> {
  return apiClient.get(path).then(
    ({ data }) => set((data ?? {}) as T),
    (error) => console.warn(`Loading ${path} failed`, error),
  );
}

export function useStorageInfo() {
  const [demoCache, setDemoCache] = useState<DemoCacheInfo | null>(null);
  const [snipline, setSnipline] = useState<SniplineStorageInfo | null>(null);
  const [replayCache, setReplayCache] = useState<ReplayCacheInfo | null>(null);
  const [dataDir, setDataDir] = useState<DataDirInfo | null>(null);

  const reloadDemoCache = useCallback(() => load<DemoCacheInfo>("demo-cache", setDemoCache), []);
  const reloadSnipline = useCallback(() => load<SniplineStorageInfo>("snipline/storage", setSnipline), []);
  const reloadReplayCache = useCallback(() => load<ReplayCacheInfo>("demo/replay/cache", setReplayCache), []);
  const reloadDataDir = useCallback(() => load<DataDirInfo>("config/data-dir-info", setDataDir), []);

  useEffect(() => {
    void reloadReplayCache();
    void reloadDemoCache();
    void reloadSnipline();
    void reloadDataDir();
  }, [reloadReplayCache, reloadDemoCache, reloadSnipline, reloadDataDir]);

  return { demoCache, setDemoCache, snipline, setSnipline, replayCache, dataDir, reloadDemoCache, reloadSnipline, reloadReplayCache, reloadDataDir };
}

export type StorageInfo = ReturnType<typeof useStorageInfo>;
