// The recording settings as a list of sections or as the visual HUD preview, and the switch
// between the two.
import { lazy, Suspense, type ReactNode } from "react";
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { AliasValue } from "../../../lib/player-aliases";
import type { AnyHudLayout } from "../../../lib/recording-settings/anyhud";
import { useRecordingSettingsView } from "../stores/recording-settings-view";
import type { RecordingFormValues } from "../hooks/use-recording-form";
import { CompactOutputControls, RecordingSettingsSections, type SectionsProps } from "./recording-settings-sections";

const RecordingSettingsPreview = lazy(() => import("../preview/recording-settings-preview"));

export function RecordingSettingsViewSwitch({ t }: { t: TranslateFn }) {
  const view = useRecordingSettingsView((s) => s.view);
  const setView = useRecordingSettingsView((s) => s.setView);
  return (
    <div className="segmented" role="radiogroup" data-testid="settings-view-switch">
      {(["list", "visual"] as const).map((v) => (
        <button type="button" role="radio" aria-checked={view === v} key={v} className={view === v ? "segment-active" : ""} onClick={() => setView(v)}>
          {t(v === "list" ? "record.settingsViewList" : "record.settingsViewVisual")}
        </button>
      ))}
    </div>
  );
}

export function RecordingSettingsView({
  sections,
  values,
  aliases,
  onAnyHudChange,
  onSaveAnyHud,
  anyHudSaveDisabled,
  disabled,
  t,
}: {
  sections: SectionsProps;
  values: RecordingFormValues;
  aliases?: AliasValue;
  onAnyHudChange: (layout: AnyHudLayout | null) => void;
  onSaveAnyHud: () => Promise<boolean>;
  anyHudSaveDisabled: boolean;
  disabled: boolean;
  t: TranslateFn;
}): ReactNode {
  const view = useRecordingSettingsView((s) => s.view);
  if (view === "list") return <RecordingSettingsSections {...sections} />;
  const previewSections: SectionsProps = { ...sections, idPrefix: "preview", cameraSliders: true, separateSceneEffects: true, compactPovRows: true, includeOutput: false };
  return (
    <fieldset className="visual-settings" disabled={disabled}>
      <Suspense fallback={<p className="hint">{t("record.settingsViewLoading")}</p>}>
        <RecordingSettingsPreview
          recording={{
            warmup: values.warmup,
            povEnabled: values.povEnabled,
            skyboxId: values.skyboxId,
            mapMaterialId: values.mapMaterialId,
            weatherEffectId: values.weatherEffectId,
            transition: { enabled: values.obsTransEnabled, name: values.obsTransName, durationMs: values.obsTransDurationMs },
            launchArgs: values.launchArgs,
            consoleLines: values.consoleLines,
            aliases,
          }}
          controls={(tab: string) => <RecordingSettingsSections {...previewSections} onlySection={tab} />}
          outputControls={<CompactOutputControls p={sections} />}
          onAnyHudChange={onAnyHudChange}
          onSaveAnyHud={onSaveAnyHud}
          anyHudSaveDisabled={anyHudSaveDisabled}
          t={t}
        />
      </Suspense>
    </fieldset>
  );
}
