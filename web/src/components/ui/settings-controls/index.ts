// Shared form controls of the settings and recording parameters pages.
export * from "./layout";
export * from "./inputs";
export { PathField, type PathFieldProps } from "./path-field";
export { HelpPopover } from "./help-popover";
export { SettingsSearchContext, matchesSearch, normaliseQuery, useSettingsSearch, type SearchScope } from "./search";
