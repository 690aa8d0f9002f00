// The player configuration members the frame shares with its pages.
import type { ConfigBackupStatus } from "./api/recording";

export type { ConfigBackupStatus } from "./api/recording";

export interface PlayerConfigMembers {
  configBackupStatus: ConfigBackupStatus | null;
  configBackupLoading: boolean;
  refreshConfigBackupStatus: () => Promise<ConfigBackupStatus | null>;
  handleRestorePlayerConfig: () => Promise<void>;
  handleOpenConfigBackupDir: () => Promise<void>;
}
