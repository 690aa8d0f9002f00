// The texts every list editor of the settings page shows.
import type { TranslateFn } from "../../../lib/i18n/translate";

export const listEditorTexts = (t: TranslateFn) => ({
  addLabel: t("settings.addItem"),
  removeLabel: (name: string) => t("settings.removeItem", { name }),
  emptyText: t("settings.listEntryEmpty"),
  duplicateText: (name: string) => t("settings.listEntryDuplicate", { name }),
});
