// Rows of the batch error dialog, made from the backend's failure records.
import type { FailureRecord } from "./workspace-types";

export interface FailureRow {
  id: string | number;
  filename: string;
  reason: string;
}

export function failureRows(records: FailureRecord[], prefix: string, reasonOf: (r: FailureRecord) => string): FailureRow[] {
  return records.map((r, i) => ({
    id: r.id !== undefined && r.id !== null && r.id !== "" ? r.id : `${prefix}-${i}`,
    filename: typeof r.filename === "string" && r.filename.trim() !== "" ? r.filename : "Demo",
    reason: reasonOf(r),
  }));
}
