// Set-up of one recording session: the saved recording settings once more, changeable for
// this run or saved as the preset, plus display-name aliases for the queued demos.
import { useEffect, useState } from "react";
import { Clapperboard, Save } from "lucide-react";
import { PlayerAliasEditor } from "../../../components/player-alias-editor/player-alias-editor";
import { Button } from "../../../components/ui/button";
import { ModalDialog } from "../../../components/ui/modal-dialog";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { hasInvalidAliases, aliasMaps, EMPTY_ALIASES, type AliasDemo, type AliasValue } from "../../../lib/player-aliases";
import { normalizeMapMaterial, normalizeSkybox, normalizeWeatherEffect } from "../../../lib/recording-settings/map-appearance";
import { buildConsoleCommands } from "../../../lib/recording-settings/session-output";
import { flashbangOpacity, knownAspect, normalizeInputHudPosition, normalizeVoiceMode, normalizeWarmup, type Warmup } from "../../../lib/recording-settings/warmup";
import { formValuesFrom, useRecordingForm, type RecordingFormValues } from "../hooks/use-recording-form";
import { useSectionScrollSpy } from "../hooks/use-section-scroll-spy";
import { useRecordingSettingsView } from "../stores/recording-settings-view";
import { LISTED_SECTIONS } from "./recording-settings-sections";
import { RecordingSettingsView, RecordingSettingsViewSwitch } from "./recording-settings-view";

export type SaveSettings = (values: Record<string, unknown>) => Promise<{ ok: boolean; error?: string }>;

export interface RecordingSessionDialogProps {
  open: boolean;
  onClose: () => void;
  onConfirm: (output: Record<string, unknown>) => void;
  onSaveSettings?: SaveSettings;
  aliasDemos: AliasDemo[];
  defaultOverrides: Record<string, unknown> | null;
  experimentalPovEnabled: boolean;
  recordingSkybox?: string;
  recordingMapMaterial?: string;
  recordingWeatherEffect?: string;
  cs2ExtraLaunchArgs?: string;
  recordInjectConsoleLines?: string;
  initObsTransEnabled?: boolean;
  initObsTransName?: string;
  initObsTransDurationMs?: number;
  batchRecording?: boolean;
  t: TranslateFn;
}

const SECTIONS = LISTED_SECTIONS.map(([id, titleKey]) => [`rw-${id}`, titleKey] as const);

const sizeOrNull = (v: unknown) => {
  const s = String(v ?? "").trim();
  if (!s) return null;
  const n = Number.parseInt(s, 10);
  return Number.isFinite(n) ? n : null;
};

export function buildSessionOutput(values: RecordingFormValues, aliases: Record<string, Record<string, string>>): Record<string, unknown> {
  const w = values.warmup;
  const pov = values.povEnabled;
  return {
    player_aliases_by_demo: aliases,
    anyhud: w.anyhud ?? null,
    cl_draw_only_deathnotices: Boolean(w.cl_draw_only_deathnotices),
    hud_showtargetid_hide: Boolean(w.hud_showtargetid_hide),
    hide_clan_tags: w.hide_clan_tags !== false,
    persistent_killfeed: Boolean(w.persistent_killfeed),
    tv_nochat: Boolean(w.tv_nochat),
    spec_show_xray: w.spec_show_xray ? 1 : 0,
    fov_cs_debug: w.apply_fov ? (typeof w.fov_cs_debug === "number" && Number.isFinite(w.fov_cs_debug) ? w.fov_cs_debug : 90) : null,
    viewmodel_fov_68: Boolean(w.viewmodel_fov_68),
    third_person_camera: Boolean(w.third_person_camera),
    spectator_flashbang_opacity: flashbangOpacity(w, pov),
    hide_demo_playback_ui: Boolean(w.hide_demo_playback_ui),
    hide_grenade_trajectory_pip: Boolean(w.hide_grenade_trajectory_pip),
    resolution_width: sizeOrNull(w.resolution_width),
    resolution_height: sizeOrNull(w.resolution_height),
    aspect_ratio: knownAspect(w.aspect_ratio) || null,
    pov_radar_mode: 0,
    pov_teamcounter_numeric: Boolean(w.pov_teamcounter_numeric),
    pov_voice_mode: normalizeVoiceMode(w.pov_voice_mode),
    console_cmds: buildConsoleCommands({ ...w, spec_show_xray: Boolean(w.spec_show_xray), experimental_pov_enabled: pov }),
    obs_transition_enabled: values.obsTransEnabled,
    obs_transition_name: values.obsTransName,
    obs_transition_duration_ms: values.obsTransDurationMs,
    input_hud_enabled: w.input_hud_enabled !== false,
    input_hud_position: normalizeInputHudPosition(w.input_hud_position),
    input_hud_display_mode: "hybrid",
    input_audio_enabled: w.input_audio_enabled === true,
    combat_stats_hud_enabled: w.combat_stats_hud_enabled !== false,
    experimental_pov_enabled: pov,
    recording_skybox: normalizeSkybox(values.skyboxId),
    recording_map_material: normalizeMapMaterial(values.mapMaterialId),
    recording_weather_effect: normalizeWeatherEffect(values.weatherEffectId),
    session_cs2_extra_launch_args: values.launchArgs,
    session_record_inject_console_lines: values.consoleLines,
  };
}

export function settingsToSave(values: RecordingFormValues): Record<string, unknown> {
  return {
    default_record_warmup: normalizeWarmup(values.warmup as Warmup),
    experimental_pov_enabled: values.povEnabled,
    recording_skybox: values.skyboxId,
    recording_map_material: values.mapMaterialId,
    recording_weather_effect: values.weatherEffectId,
    cs2_extra_launch_args: values.launchArgs,
    record_inject_console_lines: values.consoleLines,
    obs_transition_enabled: values.obsTransEnabled,
    obs_transition_name: values.obsTransName,
    obs_transition_duration_ms: values.obsTransDurationMs,
  };
}

export function RecordingSessionDialog(props: RecordingSessionDialogProps) {
  const { open, t } = props;
  const initial = () => {
    const v = formValuesFrom({
      savedWarmup: props.defaultOverrides,
      povEnabled: props.experimentalPovEnabled,
      skybox: props.recordingSkybox,
      mapMaterial: props.recordingMapMaterial,
      weather: props.recordingWeatherEffect,
      transitionEnabled: props.initObsTransEnabled,
      transitionName: props.initObsTransName,
      transitionDurationMs: props.initObsTransDurationMs,
      defaultDurationMs: 200,
      launchArgs: props.cs2ExtraLaunchArgs ?? "",
      consoleLines: props.recordInjectConsoleLines ?? "",
    });
    v.warmup = { ...v.warmup, input_hud_display_mode: "hybrid", input_audio_enabled: false };
    return v;
  };
  const form = useRecordingForm(initial(), t, open);
  const [aliases, setAliases] = useState<AliasValue>(EMPTY_ALIASES);
  const [aliasesReady, setAliasesReady] = useState(false);
  const [status, setStatus] = useState("");
  const [saving, setSaving] = useState(false);
  const view = useRecordingSettingsView((s) => s.view);
  const spy = useSectionScrollSpy(SECTIONS.map((s) => s[0]), open && view === "list");

  useEffect(() => {
    if (!open) return;
    form.setValues(initial());
    setAliases(EMPTY_ALIASES);
    setAliasesReady(false);
    form.setResolutionError("");
    setStatus("");
    setSaving(false);
  }, [open]);

  const saveSettings = async (): Promise<boolean> => {
    const msg = form.checkNow();
    if (msg) {
      setStatus(msg);
      return false;
    }
    if (!props.onSaveSettings) return false;
    setSaving(true);
    try {
      const answer = await props.onSaveSettings(settingsToSave(form.values));
      setStatus(answer?.ok === true ? t("record.settingsRemembered") : answer?.error || t("app.saveFailed"));
      return answer?.ok === true;
    } catch (error) {
      setStatus((error as Error)?.message || t("app.saveFailed"));
      return false;
    } finally {
      setSaving(false);
    }
  };

  const aliasBlocked = aliases.enabled && (!aliasesReady || hasInvalidAliases(aliases));
  const start = async () => {
    if (saving || aliasBlocked) return;
    if (form.checkNow()) return;
    const output = buildSessionOutput(form.values, aliasMaps(aliases));
    if (props.onSaveSettings && !(await saveSettings())) return;
    props.onConfirm(output);
  };

  const sections = form.sectionProps({
    idPrefix: "rw",
    visible: open,
    batchRecording: props.batchRecording,
    saveDisabled: saving,
    obsTransitionDefaultDuration: 200,
    experimentalContent: (
      <PlayerAliasEditor demos={props.aliasDemos} value={aliases} onChange={setAliases} onReadyChange={setAliasesReady} disabled={saving} layout="rows" />
    ),
  });

  const settingsView = (
    <RecordingSettingsView
      sections={sections}
      values={form.values}
      aliases={aliases}
      onAnyHudChange={(anyhud) => form.patchWarmup({ anyhud })}
      onSaveAnyHud={saveSettings}
      anyHudSaveDisabled={saving || !props.onSaveSettings}
      disabled={Boolean(props.batchRecording) || saving}
      t={t}
    />
  );

  return (
    <ModalDialog
      open={open}
      onClose={props.onClose}
      closable={!saving}
      maxWidth="6xl"
      zIndex={110}
      icon={<Clapperboard size={18} />}
      title={t("record.sessionTitle")}
      subtitle={t("record.sessionSubtitle")}
      headerRight={<RecordingSettingsViewSwitch t={t} />}
      closeLabel={t("common.close")}
      contentClassName="session-body"
      footer={
        <div className="session-footer">
          <span className={status ? "session-status" : "hint"} data-testid="session-status">
            {status || t("record.sessionFooterHint")}
          </span>
          <Button variant="secondary" onClick={props.onClose} disabled={saving}>
            {t("common.cancel")}
          </Button>
          <Button variant="secondary" onClick={() => void saveSettings()} disabled={saving || !props.onSaveSettings}>
            <Save size={14} /> {t("record.sessionSave")}
          </Button>
          <Button onClick={() => void start()} disabled={saving || aliasBlocked || Boolean(form.resolutionError)} data-testid="session-start">
            {t(saving ? "record.commonSaving" : "record.sessionStart")}
          </Button>
        </div>
      }
    >
      <fieldset className="session-form" disabled={saving}>
        {view === "list" ? (
          <div className="session-layout">
            <nav className="section-nav">
              {SECTIONS.map(([id, key]) => (
                <button type="button" key={id} className={spy.activeSection === id ? "section-nav-active" : ""} onClick={() => spy.jumpToSection(id)}>
                  {t(key)}
                </button>
              ))}
            </nav>
            <div className="session-scroll" ref={spy.scrollRef}>
              {settingsView}
            </div>
          </div>
        ) : (
          settingsView
        )}
      </fieldset>
    </ModalDialog>
  );
}
