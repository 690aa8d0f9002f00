// Where the path field's browse button takes a path from, in order: the detect call (only
// while the field is blank), the backend's file picker, the desktop file dialog; null when
// none gave a path and the page's own file input has to ask.
export interface PathChoiceSteps {
  current: string;
  detect?: () => Promise<string | undefined>;
  filePicker: () => Promise<string | undefined>;
  desktopDialog?: () => Promise<string | undefined>;
}

const usable = (v: unknown): v is string => typeof v === "string" && v.trim() !== "";

export async function choosePath({ current, detect, filePicker, desktopDialog }: PathChoiceSteps): Promise<string | null> {
  if (current.trim() === "" && detect) {
    try {
      const found = await detect();
      if (usable(found)) return found;
    } catch {
      // not found: ask the picker
    }
  }
  try {
    const picked = await filePicker();
    if (usable(picked)) return picked;
  } catch {
    // no picker on this backend
  }
  if (desktopDialog) {
    try {
      const chosen = await desktopDialog();
      return usable(chosen) ? chosen : "";
    } catch (error) {
      console.error("Desktop dialog error:", error);
      return "";
    }
  }
  return null;
}
