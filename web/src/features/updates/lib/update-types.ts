export type UpdateStatus = "checking" | "available" | "downloading" | "downloaded" | "not-available" | "cancelled" | "error";
export type UpdateMode = "force" | "normal";

export interface UpdateInfo {
  status: UpdateStatus;
  current_version: string;
  latest_version: string | null;
  release_notes: string;
  release_notes_en: string;
  update_mode: UpdateMode;
  progress: { percent: number } | null;
  error: string;
}

export type UpdateReport = Partial<UpdateInfo> & { status: UpdateStatus };

export const FORCED_LOCK_STATUSES: readonly UpdateStatus[] = ["available", "downloading", "downloaded"];

export function isForcedLock(info: Pick<UpdateInfo, "status" | "update_mode">): boolean {
  return info.update_mode === "force" && FORCED_LOCK_STATUSES.includes(info.status);
}
