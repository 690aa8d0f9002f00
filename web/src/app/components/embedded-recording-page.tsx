// The recording parameters page inside the settings page's recording tab: the settings page's
// save bar saves and discards it, and its navigation lists the page's sections.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { paramsPageSections, RecordingParamsPage, type SaveUi } from "../../features/recording-settings/components/recording-params-page";
import { useRecordingSettingsView } from "../../features/recording-settings/stores/recording-settings-view";
import type { EmbeddedRecordingProps } from "../../features/settings/types";
import { useRecordingParamsProps } from "../hooks/use-recording-params-props";
import "../../features/recording-settings/recording-settings.css";

const IDLE: SaveUi = { disabled: true, state: "idle", changes: 0, error: "" };

export function EmbeddedRecordingPage({ onStateChange, listViewRequest }: EmbeddedRecordingProps) {
  const props = useRecordingParamsProps();
  const { t } = props;
  const view = useRecordingSettingsView((s) => s.view);
  const setView = useRecordingSettingsView((s) => s.setView);
  const saveRef = useRef<(() => Promise<boolean>) | null>(null);
  const discardRef = useRef<(() => void) | null>(null);
  const [ui, setUi] = useState<SaveUi>(IDLE);

  // A section chosen in the navigation is scrolled to in the list view; switch before the
  // settings page measures it.
  const handledRequest = useRef(listViewRequest);
  useLayoutEffect(() => {
    if (handledRequest.current === listViewRequest) return;
    handledRequest.current = listViewRequest;
    setView("list");
  }, [listViewRequest, setView]);

  const registerSave = useCallback((save: (() => Promise<boolean>) | null) => void (saveRef.current = save), []);
  const registerDiscard = useCallback((discard: (() => void) | null) => void (discardRef.current = discard), []);
  const save = useCallback(() => void saveRef.current?.(), []);
  const discard = useCallback(() => discardRef.current?.(), []);

  useEffect(() => {
    onStateChange({
      changes: ui.changes,
      saving: ui.state === "saving",
      saved: ui.state === "saved",
      error: ui.state === "error" ? ui.error : "",
      save,
      discard,
      sections: paramsPageSections(view).map((s) => ({ id: s.id, label: t(s.titleKey) })),
    });
  }, [onStateChange, ui, view, save, discard, t]);

  return <RecordingParamsPage variant="embedded" {...props} onRegisterSave={registerSave} onRegisterDiscard={registerDiscard} onSaveUiChange={setUi} />;
}
