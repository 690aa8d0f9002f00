// Adds a typed entry to a list: trimmed, never empty and never twice.
export type ListEntryRefusal = "empty" | "duplicate";

// Why a typed entry is not added, or null when it is.
export function listEntryRefusal(list: readonly string[], typed: string): ListEntryRefusal | null {
  const entry = typed.trim();
  if (!entry) return "empty";
  return list.includes(entry) ? "duplicate" : null;
}

export function addListEntry(list: readonly string[], typed: string): string[] {
  return listEntryRefusal(list, typed) === null ? [...list, typed.trim()] : [...list];
}

export function removeListEntry(list: readonly string[], index: number): string[] {
  return list.filter((_, i) => i !== index);
}
