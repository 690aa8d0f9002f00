// The frame's status notification: a text plus display options.
export interface ProgressOptions {
  loading?: boolean;
  autoDismissMs?: number;
  isError?: boolean;
  queueLink?: boolean;
}

export type ProgressSetter = (text: string | ((previous: string) => string), options?: ProgressOptions | null) => void;

const ACTIVITY_WORDS = ["正在", "探测中", "检测中", "上传中", "解析中", "扫描中", "载入中", "导播中", "恢复中", "删除中", "保存中"];

export function isActivityText(text: string, options: ProgressOptions | null, demoParsing: boolean): boolean {
  if (demoParsing) return true;
  if (typeof options?.loading === "boolean") return options.loading;
  const trimmed = text.trim();
  return trimmed.endsWith("…") || trimmed.endsWith("...") || ACTIVITY_WORDS.some((w) => trimmed.includes(w));
}
