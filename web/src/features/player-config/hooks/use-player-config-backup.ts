// App shell members of the player configuration backup; the status is read once when the
// application root starts and again on every refresh.
import { useCallback, useEffect, useRef, useState } from "react";
import { apiClient } from "../../../lib/api-client";
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { ProgressSetter } from "../../../lib/progress";
import type { ConfigBackupStatus, PlayerConfigMembers } from "../../../lib/config-backup-status";
import { openBackupDir, readBackupStatus, restorePlayerConfig } from "../lib/backup-operations";

export type PlayerConfigBackupState = PlayerConfigMembers;

export interface PlayerConfigBackupHook extends PlayerConfigBackupState {
  // Before a batch recording: a fresh status, or the last known one when it cannot be read.
  checkBeforeRecording: () => Promise<ConfigBackupStatus | null>;
}

interface Deps {
  t: TranslateFn;
  setProgressText: ProgressSetter;
  openRecordingBlocked: (message: string, code: string) => void;
  enabled: boolean;
}

export function usePlayerConfigBackup({ t, setProgressText, openRecordingBlocked, enabled }: Deps): PlayerConfigBackupHook {
  const [status, setStatus] = useState<ConfigBackupStatus | null>(null);
  const [loading, setLoading] = useState(false);
  const statusRef = useRef<ConfigBackupStatus | null>(null);

  const store = useCallback((next: ConfigBackupStatus | null) => {
    statusRef.current = next;
    setStatus(next);
    return next;
  }, []);

  const refresh = useCallback(async () => {
    setLoading(true);
    try {
      return store(await readBackupStatus(apiClient, t));
    } finally {
      setLoading(false);
    }
  }, [t, store]);

  const checkBeforeRecording = useCallback(async () => {
    const fresh = await readBackupStatus(apiClient, t);
    return fresh?.fetch_failed ? statusRef.current : store(fresh);
  }, [t, store]);

  useEffect(() => {
    if (enabled) void refresh();
    // once the backend is reachable
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [enabled]);

  const restore = useCallback(
    () => restorePlayerConfig({ client: apiClient, t, notify: setProgressText, openBlocked: openRecordingBlocked, refresh }),
    [t, setProgressText, openRecordingBlocked, refresh],
  );
  const openDir = useCallback(() => openBackupDir(apiClient, t, setProgressText), [t, setProgressText]);

  return {
    configBackupStatus: status,
    configBackupLoading: loading,
    refreshConfigBackupStatus: refresh,
    handleRestorePlayerConfig: restore,
    handleOpenConfigBackupDir: openDir,
    checkBeforeRecording,
  };
}
