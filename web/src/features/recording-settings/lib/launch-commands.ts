// Launch arguments and console lines as the command editor lists them.
export const BUILTIN_LAUNCH_ARGS = ["-console", "-novid", "-insecure", "-worldwide", "-allow_third_party_software"];
export const MAX_LAUNCH_ENTRIES = 32;
export const MAX_CONSOLE_LINES = 60;

export function launchEntries(text: string): string[] {
  if (!text || !text.trim()) return [];
  if (/[\r\n]/.test(text)) return text.split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
  return [text.trim()];
}

export function consoleEntries(text: string): string[] {
  return (text ?? "").split(/\r?\n/).map((l) => l.trim()).filter(Boolean);
}

export function countActiveConsoleLines(text: string): number {
  return consoleEntries(text).filter((l) => !l.startsWith("//") && !l.startsWith("#")).length;
}
