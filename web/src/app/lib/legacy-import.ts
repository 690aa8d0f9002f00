// Copies preferences of an earlier interface, handed over by the shell, into local storage.
import { StorageKeys } from "../../lib/storage-keys";

const IMPORTED_KEYS = new Set<string>([StorageKeys.theme, StorageKeys.sniplinePanelLayout, StorageKeys.sniplineLastProjectId]);

export function importableLegacyEntries(answer: unknown): [string, string][] {
  let state = answer;
  if (typeof state === "string") state = JSON.parse(state);
  if (!state || typeof state !== "object" || Array.isArray(state)) return [];
  const { version, local_storage: entries } = state as { version?: unknown; local_storage?: unknown };
  if (version !== 1 || !entries || typeof entries !== "object" || Array.isArray(entries)) return [];
  return Object.entries(entries as Record<string, unknown>).filter(
    (entry): entry is [string, string] =>
      typeof entry[1] === "string" && (IMPORTED_KEYS.has(entry[0]) || entry[0].startsWith(StorageKeys.sniplineRecoveryPrefix)),
  );
}

export interface LegacySource {
  readLegacyUiState(): Promise<unknown>;
}

// Writes each importable entry whose key is not yet stored. Every failure stops the
// import silently.
export async function importLegacyUiState(source: LegacySource | null, storage: Storage | null): Promise<void> {
  if (!source || !storage) return;
  try {
    const entries = importableLegacyEntries(await source.readLegacyUiState());
    for (const [key, value] of entries) {
      if (storage.getItem(key) !== null) continue;
      storage.setItem(key, value);
    }
  } catch {
    // nothing more is imported
  }
}
