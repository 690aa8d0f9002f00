// The recording preset: the saved defaults of every batch, edited, saved, discarded, exported
// and imported as a preset file. Shown as its own page, in the settings tab or as a dialog.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Download, Upload } from "lucide-react";
import { SettingsSection, SliderRow, SwitchRow, ChoiceRow } from "../../../components/recording/setting-rows";
import { Button } from "../../../components/ui/button";
import { ModalDialog } from "../../../components/ui/modal-dialog";
import type { TranslateFn } from "../../../lib/i18n/translate";
import {
  countChangedSettings,
  PresetError,
  presetFileName,
  readRecordingPreset,
  RECORDING_PRESET_MAX_BYTES,
  writeRecordingPreset,
  type RecordingPreset,
} from "../lib/preset-file";
import { DEFAULT_WARMUP, normalizeWarmup, validateResolution, warmupFromSaved, type Warmup } from "../../../lib/recording-settings/warmup";
import { formValuesFrom, useRecordingForm, type RecordingFormValues } from "../hooks/use-recording-form";
import { useRecordingSettingsView } from "../stores/recording-settings-view";
import { LISTED_SECTIONS } from "./recording-settings-sections";
import { RecordingSettingsView, RecordingSettingsViewSwitch } from "./recording-settings-view";
import { finiteOr } from "../../../lib/numbers";
import type { JsonObject } from "../../../lib/api/narrow";

export type SaveUi = { disabled: boolean; state: SaveState; changes: number; error: string };
type SaveState = "idle" | "saving" | "saved" | "error";

export interface RecordingParamsPageProps {
  variant: "modal" | "page" | "embedded";
  open?: boolean;
  onClose?: () => void;
  batchRecording: boolean;
  configReady: boolean;
  savedWarmupDefaults: JsonObject | null;
  onSaveAllCommonParams?: (values: JsonObject) => Promise<{ ok: boolean; error?: string }>;
  experimentalPovEnabled: boolean;
  recordingSkybox: string;
  recordingMapMaterial: string;
  recordingWeatherEffect: string;
  cs2ExtraLaunchArgs: string;
  recordInjectConsoleLines: string;
  obsTransitionEnabled?: boolean;
  obsTransitionName?: string;
  obsTransitionDurationMs?: number;
  configRefreshKey: number;
  presetPacing: JsonObject;
  setPresetPacing: (patch: JsonObject) => void;
  hydratePresetPacing: (pacing: JsonObject) => void;
  onRegisterSave?: (save: (() => Promise<boolean>) | null) => void;
  onRegisterDiscard?: (discard: (() => void) | null) => void;
  onSaveUiChange?: (ui: SaveUi) => void;
  t: TranslateFn;
}

function currentPreset(values: RecordingFormValues, pacing: JsonObject): RecordingPreset {
  return {
    recording_global_pacing: pacing,
    default_record_warmup: normalizeWarmup(values.warmup) as unknown as JsonObject,
    cs2_extra_launch_args: values.launchArgs,
    record_inject_console_lines: values.consoleLines,
    obs_transition_enabled: values.obsTransEnabled,
    obs_transition_name: values.obsTransName,
    obs_transition_duration_ms: Number(values.obsTransDurationMs),
    experimental_pov_enabled: values.povEnabled,
    recording_skybox: values.skyboxId,
    recording_map_material: values.mapMaterialId,
    recording_weather_effect: values.weatherEffectId,
  };
}

function valuesFromPreset(p: RecordingPreset): RecordingFormValues {
  return formValuesFrom({
    savedWarmup: p.default_record_warmup,
    povEnabled: p.experimental_pov_enabled,
    skybox: p.recording_skybox,
    mapMaterial: p.recording_map_material,
    weather: p.recording_weather_effect,
    transitionEnabled: p.obs_transition_enabled,
    transitionName: p.obs_transition_name,
    transitionDurationMs: p.obs_transition_duration_ms,
    defaultDurationMs: 100,
    launchArgs: p.cs2_extra_launch_args,
    consoleLines: p.record_inject_console_lines,
  });
}

// The page's sections as the settings page's navigation lists them: in the visual view only
// pacing and replays, which then switch the page back to its list.
export function paramsPageSections(view: "list" | "visual"): { id: string; titleKey: string }[] {
  const own = [
    { id: "rp-pacing", titleKey: "settings.preset.pacing" },
    { id: "rp-replay", titleKey: "settings.preset.replay" },
  ];
  return view === "list" ? [...own, ...LISTED_SECTIONS.map(([id, titleKey]) => ({ id: `rp-${id}`, titleKey }))] : own;
}

function PacingAndReplay({ pacing, setPacing, disabled, t }: { pacing: JsonObject; setPacing: (patch: JsonObject) => void; disabled: boolean; t: TranslateFn }) {
  const pre = finiteOr(pacing.pre_first_sec, 2);
  const post = finiteOr(pacing.post_last_sec, 1);
  const gap = finiteOr(pacing.max_gap_sec, 12);
  const write = (key: string) => (v: number) => Number.isFinite(v) && setPacing({ [key]: v });
  const victim = pacing.default_victim_pov === true;
  const killer = pacing.default_killer_pov === true;
  return (
    <>
      <SettingsSection id="rp-pacing" title={t("settings.preset.pacing")} description={t("settings.presetPacingDesc")}>
        <div className="pacing-bar" aria-hidden="true">
          <span className="pacing-pad" style={{ flex: Math.max(pre, 0.05) }}>
            {t("settings.presetPreShort")} {pre}s
          </span>
          <span className="pacing-core" style={{ flex: 6 }} title={t("settings.presetCoreDesc")}>
            {t("record.commonPacingCore")}
          </span>
          <span className="pacing-pad" style={{ flex: Math.max(post, 0.05) }}>
            {t("settings.presetPostShort")} {post}s
          </span>
        </div>
        <SliderRow id="rp-pre" title={t("settings.presetPreLabel")} description={t("settings.presetPreDesc")} value={pre} min={0} max={10} step={0.1} unit="s" disabled={disabled} onChange={write("pre_first_sec")} />
        <SliderRow id="rp-post" title={t("settings.presetPostLabel")} description={t("settings.presetPostDesc")} value={post} min={0} max={10} step={0.1} unit="s" disabled={disabled} onChange={write("post_last_sec")} />
        <SliderRow id="rp-gap" title={t("settings.presetGapLabel")} description={t("settings.presetGapDesc")} value={gap} min={2} max={150} step={0.5} unit="s" disabled={disabled} onChange={write("max_gap_sec")} />
      </SettingsSection>
      <SettingsSection id="rp-replay" title={t("settings.preset.replay")} description={t("settings.presetReplayDesc")}>
        <SwitchRow id="rp-victim" title={t("record.commonVictimPovTitle")} description={t("settings.presetVictimDesc")} checked={victim} disabled={disabled} onChange={(v) => setPacing({ default_victim_pov: v })} />
        <ChoiceRow<boolean>
          title={t("settings.presetReplayTiming")}
          value={pacing.default_pov_interleaved === true}
          disabled={disabled || !victim}
          options={[
            { value: true, label: t("settings.presetReplayEach") },
            { value: false, label: t("settings.presetReplayAfterAll") },
          ]}
          onChange={(v) => setPacing({ default_pov_interleaved: v })}
        />
        <SliderRow title={`${t("settings.presetHoldLabel")} · ${t("settings.presetPreShort")}`} value={finiteOr(pacing.victim_pov_pre_sec, 1.5)} min={0} max={5} step={0.1} unit="s" disabled={disabled || !victim} onChange={write("victim_pov_pre_sec")} />
        <SliderRow title={`${t("settings.presetHoldLabel")} · ${t("settings.presetPostShort")}`} value={finiteOr(pacing.victim_pov_post_sec, 1.5)} min={0} max={5} step={0.1} unit="s" disabled={disabled || !victim} onChange={write("victim_pov_post_sec")} />
        <SwitchRow id="rp-killer" title={t("record.commonKillerPovTitle")} description={t("settings.presetKillerDesc")} checked={killer} disabled={disabled} onChange={(v) => setPacing({ default_killer_pov: v })} />
        <SliderRow title={`${t("settings.presetHoldLabel")} · ${t("settings.presetPreShort")}`} value={finiteOr(pacing.killer_pov_pre_sec, 1.5)} min={0} max={5} step={0.1} unit="s" disabled={disabled || !killer} onChange={write("killer_pov_pre_sec")} />
        <SliderRow title={`${t("settings.presetHoldLabel")} · ${t("settings.presetPostShort")}`} value={finiteOr(pacing.killer_pov_post_sec, 1.5)} min={0} max={5} step={0.1} unit="s" disabled={disabled || !killer} onChange={write("killer_pov_post_sec")} />
      </SettingsSection>
    </>
  );
}

export function RecordingParamsPage(props: RecordingParamsPageProps) {
  const { t, variant, configReady, batchRecording } = props;
  const visible = variant !== "modal" || Boolean(props.open);
  const fromProps = useCallback(
    (): RecordingFormValues =>
      formValuesFrom({
        savedWarmup: props.savedWarmupDefaults,
        povEnabled: props.experimentalPovEnabled,
        skybox: props.recordingSkybox,
        mapMaterial: props.recordingMapMaterial,
        weather: props.recordingWeatherEffect,
        transitionEnabled: props.obsTransitionEnabled,
        transitionName: props.obsTransitionName,
        transitionDurationMs: props.obsTransitionDurationMs,
        defaultDurationMs: 100,
        launchArgs: props.cs2ExtraLaunchArgs,
        consoleLines: props.recordInjectConsoleLines,
      }),
    [props.savedWarmupDefaults, props.experimentalPovEnabled, props.recordingSkybox, props.recordingMapMaterial, props.recordingWeatherEffect, props.obsTransitionEnabled, props.obsTransitionName, props.obsTransitionDurationMs, props.cs2ExtraLaunchArgs, props.recordInjectConsoleLines],
  );
  const form = useRecordingForm(fromProps(), t, visible);
  const { setValues: setFormValues, setResolutionError } = form;
  const view = useRecordingSettingsView((s) => s.view);
  const [saveState, setSaveState] = useState<SaveState>("idle");
  const [errorText, setErrorText] = useState("");
  const [message, setMessage] = useState<{ tone: "ok" | "error"; text: string } | null>(null);
  const [baseline, setBaseline] = useState<{ preset: RecordingPreset; values: RecordingFormValues } | null>(null);
  const appliedKey = useRef<number | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const stateRef = useRef({ values: form.values, pacing: props.presetPacing, saving: false });
  stateRef.current = { values: form.values, pacing: props.presetPacing, saving: saveState === "saving" };

  useEffect(() => {
    if (!configReady || !visible || appliedKey.current === props.configRefreshKey) return;
    appliedKey.current = props.configRefreshKey;
    const values = fromProps();
    form.setValues(values);
    setMessage(null);
    setErrorText("");
    setBaseline({ preset: currentPreset(values, props.presetPacing), values });
    // A reload happens only for a new refresh key.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [configReady, visible, props.configRefreshKey]);

  const preset = useMemo(() => {
    try {
      return currentPreset(form.values, props.presetPacing);
    } catch {
      return null;
    }
  }, [form.values, props.presetPacing]);
  const changes = baseline && preset ? countChangedSettings(preset, baseline.preset) : 0;

  const save = useCallback(async (): Promise<boolean> => {
    const { values, pacing, saving } = stateRef.current;
    if (!props.onSaveAllCommonParams || !configReady || batchRecording || saving) return false;
    const r = validateResolution(values.warmup);
    if (!r.ok) {
      const msg = t(r.messageKey, r.messageParams);
      setResolutionError(msg);
      setErrorText(msg);
      return false;
    }
    setSaveState("saving");
    const started = { preset: currentPreset(values, pacing), values };
    let answer: { ok: boolean; error?: string };
    try {
      answer = await props.onSaveAllCommonParams(started.preset as unknown as JsonObject);
    } catch (error) {
      answer = { ok: false, error: (error as Error)?.message };
    }
    if (answer.ok) {
      setSaveState("saved");
      setErrorText("");
      setBaseline(started);
      setTimeout(() => setSaveState((s) => (s === "saved" ? "idle" : s)), 2000);
      return true;
    }
    setSaveState("error");
    setErrorText(answer.error ?? t("app.saveFailed"));
    return false;
  }, [props.onSaveAllCommonParams, configReady, batchRecording, t, setResolutionError]);

  const applyPreset = useCallback(
    (p: RecordingPreset) => {
      props.hydratePresetPacing(p.recording_global_pacing);
      setFormValues(valuesFromPreset(p));
    },
    [props.hydratePresetPacing, setFormValues],
  );

  const discard = useCallback(() => {
    if (!baseline) return;
    props.hydratePresetPacing(baseline.preset.recording_global_pacing);
    setFormValues(baseline.values);
    setMessage(null);
  }, [baseline, props.hydratePresetPacing, setFormValues]);

  const { onRegisterSave, onRegisterDiscard, onSaveUiChange } = props;
  useEffect(() => {
    onRegisterSave?.(save);
    return () => onRegisterSave?.(null);
  }, [onRegisterSave, save]);
  useEffect(() => {
    onRegisterDiscard?.(discard);
    return () => onRegisterDiscard?.(null);
  }, [onRegisterDiscard, discard]);
  const saveDisabled = !configReady || saveState === "saving" || batchRecording;
  useEffect(() => {
    onSaveUiChange?.({ disabled: saveDisabled, state: saveState, changes, error: errorText });
  }, [onSaveUiChange, saveDisabled, saveState, changes, errorText]);

  const exportPreset = () => {
    const r = validateResolution(form.values.warmup);
    if (!r.ok) {
      setMessage({ tone: "error", text: t(r.messageKey, r.messageParams) });
      return;
    }
    try {
      const now = new Date();
      const file = writeRecordingPreset(currentPreset(form.values, props.presetPacing), now);
      readRecordingPreset(JSON.parse(JSON.stringify(file)), DEFAULT_WARMUP);
      const blob = new Blob([JSON.stringify(file, null, 2)], { type: "application/json;charset=utf-8" });
      const url = URL.createObjectURL(blob);
      const a = document.createElement("a");
      a.href = url;
      a.download = presetFileName(now);
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(url), 0);
      setMessage({ tone: "ok", text: t("record.presetExported") });
    } catch (error) {
      setMessage({ tone: "error", text: t("record.presetExportFailed", { error: presetErrorText(error, t) }) });
    }
  };

  const importPreset = async (file: File | undefined) => {
    if (!file) return;
    if (file.size > RECORDING_PRESET_MAX_BYTES) {
      setMessage({ tone: "error", text: t("record.presetImportFailed", { error: t("record.presetFileTooLarge") }) });
      return;
    }
    try {
      const p = readRecordingPreset(JSON.parse(await file.text()), warmupFromSaved(props.savedWarmupDefaults));
      const r = validateResolution(p.default_record_warmup as Partial<Warmup>);
      if (!r.ok) throw new Error(t(r.messageKey, r.messageParams));
      applyPreset(p);
      setMessage({ tone: "ok", text: t("record.presetImported") });
    } catch (error) {
      setMessage({ tone: "error", text: t("record.presetImportFailed", { error: presetErrorText(error, t) }) });
    }
  };

  const sections = form.sectionProps({ idPrefix: "rp", visible, batchRecording, saveDisabled: saveState === "saving" });
  const header = (
    <header className="page-header params-header">
      <div>
        <h1 className="page-title">{t("settings.tabRecording")}</h1>
        <p className="page-subtitle">{t("settings.pageDescRecording")}</p>
      </div>
      <div className="toolbar">
        <RecordingSettingsViewSwitch t={t} />
        <input ref={fileInput} type="file" accept="application/json,.json" hidden data-testid="preset-file-input" onChange={(e) => {
          void importPreset(e.target.files?.[0]);
          e.target.value = "";
        }} />
        <Button variant="secondary" size="sm" title={t("record.presetShareDesc")} disabled={!configReady || batchRecording} onClick={() => fileInput.current?.click()}>
          <Upload size={14} /> {t("settings.presetImportBtn")}
        </Button>
        <Button variant="secondary" size="sm" title={t("record.presetShareDesc")} disabled={!configReady} onClick={exportPreset} data-testid="preset-export">
          <Download size={14} /> {t("settings.presetExportBtn")}
        </Button>
      </div>
    </header>
  );
  const content = (
    <div className="params-content">
      {message && (
        <p className={message.tone === "ok" ? "rec-alert rec-alert-ok" : "rec-alert rec-alert-error"} data-testid="preset-message">
          {message.text}
        </p>
      )}
      {!configReady ? (
        <p className="hint">{t("record.commonLoadingConfig")}</p>
      ) : (
        <>
          {view === "list" && <PacingAndReplay pacing={props.presetPacing} setPacing={props.setPresetPacing} disabled={batchRecording} t={t} />}
          <RecordingSettingsView
            sections={sections}
            values={form.values}
            onAnyHudChange={(anyhud) => form.patchWarmup({ anyhud })}
            onSaveAnyHud={save}
            anyHudSaveDisabled={saveDisabled || !props.onSaveAllCommonParams}
            disabled={batchRecording || saveState === "saving"}
            t={t}
          />
        </>
      )}
    </div>
  );
  const saveLabel = t(saveState === "saving" ? "record.commonSaving" : saveState === "saved" ? "record.commonSaved" : "record.commonSaveBtn");
  if (variant === "embedded") {
    return (
      <div className="params-embedded" data-testid="params-embedded">
        {header}
        {content}
      </div>
    );
  }
  if (variant === "modal") {
    return (
      <ModalDialog open={Boolean(props.open)} onClose={props.onClose} zIndex={95} maxWidth="6xl" title={t("record.commonTitle")} closeLabel={t("common.close")} footer={<Button onClick={props.onClose}>{t("record.commonDone")}</Button>}>
        {header}
        {content}
      </ModalDialog>
    );
  }
  return (
    <div className="params-page" data-testid="params-page">
      <div className="params-scroll">
        <div className="params-column">
          {header}
          {content}
        </div>
      </div>
      <footer className="params-footer">
        <span className={saveState === "error" ? "text-error" : "hint"} data-testid="params-footer-text">
          {saveState === "error" ? errorText : changes > 0 ? t("settings.unsavedCount", { n: changes }) : t("record.commonSaveFooterDesc")}
        </span>
        <Button variant="secondary" onClick={discard} disabled={!changes || saveDisabled}>
          {t("record.commonDiscard")}
        </Button>
        <Button onClick={() => void save()} disabled={saveDisabled} data-testid="params-save">
          {saveLabel}
        </Button>
      </footer>
    </div>
  );
}

function presetErrorText(error: unknown, t: TranslateFn): string {
  if (error instanceof PresetError) return t("record.presetInvalidField", { field: error.field });
  return (error as Error)?.message || String(error);
}
