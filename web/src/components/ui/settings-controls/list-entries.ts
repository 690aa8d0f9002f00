// Adds a typed entry to a list: trimmed, never empty and never twice.
export function addListEntry(list: readonly string[], typed: string): string[] {
  const entry = typed.trim();
  if (!entry || list.includes(entry)) return [...list];
  return [...list, entry];
}

export function removeListEntry(list: readonly string[], index: number): string[] {
  return list.filter((_, i) => i !== index);
}
