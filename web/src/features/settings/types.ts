// What the settings page takes from the application frame.
import type { ReactNode } from "react";
import type { QuickCheck } from "../../lib/api/settings";
import type { PlayerConfigMembers } from "../../lib/config-backup-status";
import type { DesktopBridge } from "../../lib/desktop-bridge";
import type { TranslateFn } from "../../lib/i18n/translate";
import type { SettingsForm } from "./hooks/use-settings-form";


// The embedded recording parameters page reports its own save state and registers its
// save and discard with the settings page.
export interface EmbeddedRecordingState {
  changes: number;
  saving: boolean;
  saved: boolean;
  error: string;
  save: () => void;
  discard: () => void;
  sections: { id: string; label: string }[];
}

export interface EmbeddedRecordingProps {
  embedded: true;
  onStateChange: (state: EmbeddedRecordingState) => void;
  // Switches the embedded page to its list view before a section is scrolled to.
  listViewRequest: number;
}

export interface BackgroundChoice {
  label: string;
  value: string;
}

export interface SettingsPageProps {
  t: TranslateFn;
  bridge: DesktopBridge | null;
  setLocale: (value: string) => Promise<unknown>;
  hydrateLocale: (value: unknown) => void;
  formatSize: (bytes: unknown) => string;
  playerConfig: PlayerConfigMembers;
  backgrounds: readonly BackgroundChoice[];
  background: string;
  setBackground: (value: string) => void;
  renderRecordingPage?: (props: EmbeddedRecordingProps) => ReactNode;
  notifySkyboxReset: () => void;
  // What this installation cannot provide (the start-up quick check's words).
  unavailable?: QuickCheck["unavailable"];
}

export interface TabProps {
  t: TranslateFn;
  form: SettingsForm;
  unavailable?: QuickCheck["unavailable"];
}

export type { PlayerConfigMembers };
