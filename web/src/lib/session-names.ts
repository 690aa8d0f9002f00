// Names of per-demo session view state.
import { removeStored } from "./storage";
import { StorageKeys } from "./storage-keys";

export function demoSessionName(demo: { path?: unknown; id?: unknown; demo_filename?: unknown; filename?: unknown } | null | undefined, index: number): string {
  for (const value of [demo?.path, demo?.id, demo?.demo_filename, demo?.filename]) {
    if (value !== undefined && value !== null && String(value) !== "") return encodeURIComponent(String(value));
  }
  return `demo-${index}`;
}

export function removeAnalysisTab(demo: Parameters<typeof demoSessionName>[0], index: number): void {
  removeStored(`${StorageKeys.sessionPrefix}demo-analysis:${demoSessionName(demo, index)}:tab`, "session");
}
