// The player configuration backup status as the backend reports it; the interface adds
// `fetch_failed` with a message when the status could not be read.
export interface ConfigBackupStatus {
  restore_required?: boolean;
  cs2_running?: boolean;
  process_error?: string;
  backup_dir?: string;
  native_recovery?: { required?: boolean };
  message?: string;
  fetch_failed?: boolean;
}

export interface PlayerConfigMembers {
  configBackupStatus: ConfigBackupStatus | null;
  configBackupLoading: boolean;
  refreshConfigBackupStatus: () => Promise<ConfigBackupStatus | null>;
  handleRestorePlayerConfig: () => Promise<void>;
  handleOpenConfigBackupDir: () => Promise<void>;
}
