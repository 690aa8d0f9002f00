export const sniplineEditor = {
  "snipline.ffmpegGateDefaultMessage": "Snipline exports need a working FFmpeg. Detect or download it in Settings.",
  "snipline.project.schemaUnsupported": "This project uses a retired Snipline schema. The current version does not migrate or open it. Delete it or create a new project.",
  "snipline.project.legacyFieldsUnsupported": "This project still contains retired fields and will not be converted automatically. Create a new project using the current schema.",
  "snipline.recovery.title": "Unsaved project changes found",
  "snipline.recovery.text": "Snipline may not have closed normally. Restore the emergency draft saved on this device, or continue with the latest database autosave.",
  "snipline.recovery.restore": "Restore unsaved changes",
  "snipline.recovery.discard": "Use saved version",
  "snipline.status.loading": "Loading…",
  "snipline.status.saving": "Saving…",
  "snipline.status.dirty": "Unsaved changes",
  "snipline.status.saved": "Saved",
};
