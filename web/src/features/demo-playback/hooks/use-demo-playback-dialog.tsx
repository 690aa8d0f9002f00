// Enhanced in-game playback of a demo: preflight, the options dialog, the play request, and a
// status dialog that follows the session until the game files are verified as restored.
import { useCallback, useEffect, useRef, useState } from "react";
import { CheckCircle2, Loader2, Play, ShieldAlert, XCircle } from "lucide-react";
import { PlayerAliasEditor } from "../../../components/player-alias-editor/player-alias-editor";
import { SkyboxSelect } from "../../../components/recording/skybox-select";
import { ChoiceRow } from "../../../components/recording/setting-rows";
import { Button } from "../../../components/ui/button";
import { ModalDialog } from "../../../components/ui/modal-dialog";
import { apiClient } from "../../../lib/api-client";
import { readPlaybackPreflight, readPlaybackSessionId, readPlaybackStatus, type PlaybackSessionStatus } from "../../../lib/api/recording";
import { readSkyboxes } from "../../../lib/api/settings";
import { errorCodeText, isServiceUnreachable, parseErrorDetail, unavailableReason } from "../../../lib/api-error";
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { ProgressSetter } from "../../../lib/progress";
import { useT } from "../../../lib/i18n/use-t";
import { hasInvalidAliases, aliasMaps, EMPTY_ALIASES, type AliasValue } from "../../../lib/player-aliases";
import {
  applyMapAppearance,
  combinedMapAppearance,
  isLegacyRainMaterial,
  MAP_APPEARANCE_LABEL_KEYS,
  MAP_APPEARANCES,
  normalizeMapMaterial,
  normalizeSkybox,
  normalizeWeatherEffect,
  type MapAppearance,
  type MapMaterial,
  type SkyboxItem,
  type WeatherEffect,
} from "../../../lib/recording-settings/map-appearance";
import { type JsonObject, isRecord } from "../../../lib/api/narrow";


type Blocked = "" | "path" | "busy" | "running";
interface Target {
  id: unknown;
  path: string | null;
  label: string;
}
type SessionStatus = PlaybackSessionStatus;

// A positive numeric library id, else none (the demo is then played by its path).
function libraryId(id: unknown): number | undefined {
  const n = id === null || id === undefined || id === "" ? NaN : Number(id);
  return Number.isFinite(n) && n > 0 ? n : undefined;
}
const BLOCK_CODES: Record<string, Blocked> = { DEMO_PLAYBACK_CS2_RUNNING: "running", DEMO_PLAYBACK_BUSY: "busy", DEMO_PLAYBACK_CS2_PATH_MISSING: "path" };

export function playbackErrorText(error: unknown, t: TranslateFn): string {
  if (isServiceUnreachable(error)) return t("api.serviceNotRunning");
  const detail = (error as { response?: { data?: { detail?: unknown } } })?.response?.data?.detail;
  const parsed = parseErrorDetail(detail);
  const coded = errorCodeText(parsed.code, t, parsed.params);
  if (coded) return coded;
  if (typeof detail === "string" && detail.trim()) return detail.trim();
  if (Array.isArray(detail)) return detail.map((d) => (isRecord(d) && d.msg !== undefined ? String(d.msg) : String(d))).join("；");
  return (error as Error)?.message || "unknown error";
}

export function playbackBody(opts: { path?: string | null; aliases: Record<string, string>; skybox: string; material: string; weather: string; povEnabled?: boolean; radarMode?: number }): JsonObject {
  let material: MapMaterial = normalizeMapMaterial(opts.material);
  let weather: WeatherEffect = normalizeWeatherEffect(opts.weather);
  if (isLegacyRainMaterial(opts.material)) {
    material = "default";
    weather = "rain";
  }
  const enabled = opts.povEnabled !== false;
  const pov_hud: JsonObject = { enabled, radar_mode: opts.radarMode === -1 ? -1 : 0, teamcounter_numeric: false, skybox_id: normalizeSkybox(opts.skybox) };
  if (enabled) {
    Object.assign(pov_hud, {
      input_hud_enabled: true,
      input_hud_position: "bottom_center",
      input_hud_display_mode: "hybrid",
      input_hud_scale_percent: 100,
      input_audio_enabled: false,
      input_audio_volume_percent: 100,
    });
  }
  const body: JsonObject = {};
  if (opts.path !== undefined) body.path = opts.path;
  if (Object.keys(opts.aliases).length) body.player_aliases = opts.aliases;
  body.pov_hud = pov_hud;
  body.map_material = { id: material };
  body.weather_effect = { id: weather };
  return body;
}

function playMock(t: TranslateFn) {
  const rows: [string, string][] = [
    [t("playDemo.mockHudMode"), "POV HUD"],
    [t("playDemo.mockInputHud"), t("record.warmupInputHudPlacement.bottom_center")],
    [t("playDemo.mockVoice"), t("pov.voiceMode.team")],
    [t("playDemo.mockRounds"), "R1 – R24"],
  ];
  return (
    <div className="play-mock" aria-hidden="true">
      <div className="play-mock-head">
        <strong>{t("playDemo.previewTitle")}</strong>
        <span className="rec-chip rec-chip-cyan">{t("playDemo.povTitle")}</span>
      </div>
      {rows.map(([k, v]) => (
        <div key={k} className="play-mock-row">
          <span>{k}</span>
          <span>{v}</span>
        </div>
      ))}
      <div className="play-mock-teams">
        {Array.from({ length: 10 }, (_, i) => (
          <span key={i} className={i < 5 ? "ct" : "t"}>
            Player{i + 1}
          </span>
        ))}
      </div>
      <div className="play-mock-bar">
        <span style={{ width: "38%" }} />
      </div>
      <p className="hint">{t("playDemo.previewHint")}</p>
    </div>
  );
}

// `notify` is the frame's status notification: the launch's outcome is reported there.
export function useDemoPlaybackDialog(notify: ProgressSetter) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const [target, setTarget] = useState<Target | null>(null);
  const [checking, setChecking] = useState(false);
  const [blocked, setBlocked] = useState<Blocked>("");
  // The backend's words when playback is not offered on this system at all.
  const [unavailable, setUnavailable] = useState<string | null>(null);
  const [error, setError] = useState("");
  const [launching, setLaunching] = useState<"" | "advanced">("");
  const [skybox, setSkybox] = useState("default");
  const [material, setMaterial] = useState<MapMaterial>("default");
  const [weather, setWeather] = useState<WeatherEffect>("default");
  const [aliases, setAliases] = useState<AliasValue>(EMPTY_ALIASES);
  const [aliasesReady, setAliasesReady] = useState(false);
  const [catalog, setCatalog] = useState<SkyboxItem[]>([]);
  const [session, setSession] = useState<{ sessionId: string; status: SessionStatus } | null>(null);
  const [pollError, setPollError] = useState("");
  const launchingRef = useRef(false);

  const preflight = useCallback(async () => {
    setChecking(true);
    setBlocked("");
    setUnavailable(null);
    setError("");
    try {
      const { data } = await apiClient.get("demo/playback/preflight");
      const d = readPlaybackPreflight(data);
      setUnavailable(d.unavailable ?? null);
      setBlocked(d.cs2_path_configured === false ? "path" : d.cs2_running === true ? "running" : d.playback_active === true ? "busy" : "");
      setSkybox(normalizeSkybox(d.recording_skybox));
      setMaterial("default");
      setWeather("default");
      setCatalog(readSkyboxes(d.skyboxes));
    } catch (e) {
      setError(playbackErrorText(e, t));
    } finally {
      setChecking(false);
    }
  }, [t]);

  const requestPlayDemo = useCallback(
    ({ id = null, path = null, label = "Demo" }: { id?: unknown; path?: string | null; label?: string } = {}) => {
      setTarget({ id, path, label });
      setOpen(true);
      setError("");
      setSkybox("default");
      setMaterial("default");
      setWeather("default");
      setAliases(EMPTY_ALIASES);
      setAliasesReady(false);
      setCatalog([]);
      void preflight();
    },
    [preflight],
  );

  const close = () => {
    if (launchingRef.current) return;
    setOpen(false);
    setTarget(null);
    setBlocked("");
    setError("");
  };

  const aliasBlocked = aliases.enabled && (!aliasesReady || hasInvalidAliases(aliases));
  const play = async () => {
    if (!target || launchingRef.current) return;
    if (aliasBlocked) {
      setError(t("playerAliases.invalid"));
      return;
    }
    launchingRef.current = true;
    setLaunching("advanced");
    setError("");
    try {
      const mapped = aliasMaps(aliases).playback ?? {};
      const numericId = libraryId(target.id);
      const byId = numericId !== undefined;
      if (!byId && !(target.path ?? "").trim()) throw new Error("缺少可播放的 Demo（无 id / path）");
      const body = playbackBody({ path: byId ? undefined : target.path, aliases: mapped, skybox, material, weather });
      const { data } = await apiClient.post(byId ? `demos/${numericId}/play` : "demo/play", body);
      setOpen(false);
      const label = target.label || "Demo";
      setTarget(null);
      setBlocked("");
      const sid = readPlaybackSessionId(data);
      if (sid) {
        setPollError("");
        setSession({ sessionId: sid, status: { found: true, session_id: sid, state: "running", pov_hud_enabled: true, restore: null } });
      }
      notify(t("library.playToastOk", { label }), { autoDismissMs: 4000 });
    } catch (e) {
      const code = parseErrorDetail((e as { response?: { data?: { detail?: unknown } } })?.response?.data?.detail).code;
      const refused = unavailableReason(e);
      if (refused !== null) setUnavailable(refused || playbackErrorText(e, t));
      else if (code && BLOCK_CODES[code]) setBlocked(BLOCK_CODES[code]);
      else setError(playbackErrorText(e, t));
    } finally {
      launchingRef.current = false;
      setLaunching("");
    }
  };

  const sessionId = session?.sessionId ?? null;
  const pollOnce = useCallback(async (): Promise<"done" | "again" | "error"> => {
    if (!sessionId) return "done";
    try {
      const { data } = await apiClient.get("demo/playback/status", { params: { session_id: sessionId } });
      const status = readPlaybackStatus(data);
      if (!status?.found) throw new Error(t("playDemo.restoreSessionMissing"));
      setPollError("");
      setSession((s) => (s && s.sessionId === sessionId ? { ...s, status } : s));
      return status.state === "completed" || status.state === "restore_failed" ? "done" : "again";
    } catch (e) {
      setPollError(playbackErrorText(e, t));
      return "error";
    }
  }, [sessionId, t]);

  useEffect(() => {
    if (!sessionId) return;
    let stopped = false;
    let timer = 0;
    const loop = async () => {
      const r = await pollOnce();
      if (stopped || r === "done") return;
      timer = window.setTimeout(loop, r === "error" ? 2000 : 1000);
    };
    void loop();
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [sessionId, pollOnce]);


  // The dialogs; the application root renders this once.
  const DemoPlaybackUi = (
      <>
        <ModalDialog
          open={open}
          onClose={close}
          closable={!launching}
          zIndex={150}
          maxWidth="3xl"
          icon={<Play size={18} />}
          title={t("playDemo.title")}
          subtitle={target?.label || t("playDemo.demoFallback")}
          closeLabel={t("common.close")}
          footer={
            unavailable !== null ? (
              <Button variant="secondary" onClick={close} data-autofocus>
                {t("common.close")}
              </Button>
            ) : blocked ? (
              <>
                <Button variant="secondary" onClick={close}>
                  {t("common.cancel")}
                </Button>
                {blocked !== "path" && <Button onClick={() => void preflight()}>{t("playDemo.retryCheck")}</Button>}
              </>
            ) : (
              <>
                <Button variant="secondary" onClick={close} disabled={Boolean(launching)}>
                  {t("common.cancel")}
                </Button>
                <Button onClick={() => void play()} disabled={checking || Boolean(launching) || aliasBlocked} data-testid="play-advanced">
                  <Play size={14} /> {t("playDemo.launchAdvanced")}
                </Button>
              </>
            )
          }
        >
          <div className="play-dialog" data-testid="play-dialog">
            {checking ? (
              <p className="play-wait">
                <span className="spinner" aria-hidden="true" /> {t("playDemo.checking")}
              </p>
            ) : launching ? (
              <p className="play-wait">
                <span className="spinner" aria-hidden="true" /> {t("common.preparingMapResources")}
              </p>
            ) : unavailable !== null ? (
              <div className="rec-alert rec-alert-warn" data-testid="play-unavailable" role="note">
                <strong>{t("api.notAvailableHere")}</strong>
                <span>{unavailable}</span>
              </div>
            ) : blocked ? (
              <div className="rec-alert rec-alert-warn" data-testid="play-blocked">
                <strong>{t("playDemo.blockedTitle")}</strong>
                <span>{t(blocked === "path" ? "playDemo.cs2PathMissing" : blocked === "busy" ? "playDemo.busyMessage" : "playDemo.cs2RunningMessage")}</span>
              </div>
            ) : (
              <>
                {playMock(t)}
                <PlayerAliasEditor
                  demos={target ? [{ key: "playback", id: libraryId(target.id), path: target.path ?? "", label: target.label }] : []}
                  value={aliases}
                  onChange={setAliases}
                  onReadyChange={setAliasesReady}
                  layout="rows"
                  description={t("playerAliases.hint")}
                />
                <section className="play-appearance">
                  <h4>
                    {t("playDemo.appearanceSection")} <span className="rec-chip">{t("playDemo.sessionOnly")}</span>
                  </h4>
                  <ChoiceRow<MapAppearance>
                    id="play-appearance"
                    title={t("record.mapMaterialTitle")}
                    value={combinedMapAppearance(material, weather)}
                    options={MAP_APPEARANCES.map((a) => ({ value: a, label: t(MAP_APPEARANCE_LABEL_KEYS[a]) }))}
                    onChange={(choice) => applyMapAppearance(choice, { onRecordingMapMaterialChange: setMaterial, onRecordingWeatherEffectChange: setWeather, onRecordingSkyboxChange: setSkybox })}
                  />
                  <SkyboxSelect value={skybox} onChange={(id) => setSkybox(normalizeSkybox(id))} items={catalog} weatherActive={weather !== "default"} rainHintKey="playDemo.skyboxRainSelectable" t={t} />
                </section>
                <div className="rec-alert rec-alert-warn">
                  <ShieldAlert size={14} /> <strong>{t("playDemo.safetyTitle")}</strong> <span>{t("playDemo.safetyNote")}</span>
                </div>
              </>
            )}
            {error && (
              <p className="text-error" data-testid="play-error">
                {error}
              </p>
            )}
          </div>
        </ModalDialog>
        {session && <RestoreStatusDialog status={session.status} pollError={pollError} onRecheck={() => void pollOnce()} onClose={() => setSession(null)} t={t} />}
      </>
  );

  return { requestPlayDemo, DemoPlaybackUi };
}

function Check({ ok, label, yes, no, t }: { ok: unknown; label: string; yes: string; no: string; t: TranslateFn }) {
  const icon = ok === true ? <CheckCircle2 size={14} className="tone-ok" /> : ok === false ? <XCircle size={14} className="tone-error" /> : <Loader2 size={14} />;
  return (
    <li className="restore-check" data-testid="restore-check">
      {icon} <strong>{label}</strong> <span>{ok === true ? yes : ok === false ? no : t("playDemo.restoreUnknown")}</span>
    </li>
  );
}

function RestoreStatusDialog({ status: S, pollError, onRecheck, onClose, t }: { status: SessionStatus; pollError: string; onRecheck: () => void; onClose: () => void; t: TranslateFn }) {
  const restore = isRecord(S.restore) ? S.restore : null;
  const finished = S.state === "completed" || S.state === "restore_failed";
  const playerVerified = isRecord(S.player_config_restore) ? S.player_config_restore.verified : undefined;
  const verified = finished && restore?.verified === true && playerVerified !== false;
  const failed = finished && !verified;
  const closable = finished || Boolean(pollError);
  const mode = typeof restore?.verification_mode === "string" ? restore.verification_mode.toLowerCase() : "";
  let head: [string, string] | null = null;
  if (verified) {
    head =
      mode === "strict" && restore?.byte_verified === true
        ? ["playDemo.restoreStrictTitle", "playDemo.restoreStrictDesc"]
        : mode === "semantic"
          ? ["playDemo.restoreSemanticTitle", "playDemo.restoreSemanticDesc"]
          : mode === "none"
            ? ["playDemo.restoreNoneTitle", "playDemo.restoreNoneDesc"]
            : ["playDemo.restoreVerifiedTitle", "playDemo.restoreVerifiedDesc"];
  } else if (failed) head = ["playDemo.restoreFailedTitle", "playDemo.restoreFailedDesc"];
  const gameinfoYes = mode === "strict" ? "playDemo.gameinfoStrictRestored" : mode === "semantic" ? "playDemo.gameinfoSemanticCleaned" : mode === "none" ? "playDemo.gameinfoNoRestoreNeeded" : "playDemo.gameinfoRestored";
  const showHashes = ((verified && mode === "strict") || failed) && Boolean(restore?.expected_gameinfo_sha256 || restore?.actual_gameinfo_sha256);
  return (
    <ModalDialog
      open
      onClose={onClose}
      closable={closable}
      lockBackdrop={!closable}
      zIndex={155}
      maxWidth="xl"
      fillHeight={false}
      title={t("playDemo.restoreTitle")}
      subtitle={t("playDemo.restoreSubtitle")}
      closeLabel={t("common.close")}
      footer={
        <>
          {(failed || pollError) && (
            <Button variant="secondary" onClick={onRecheck}>
              {t("playDemo.restoreRecheck")}
            </Button>
          )}
          {closable && <Button onClick={onClose}>{t("common.close")}</Button>}
        </>
      }
    >
      <div className="restore-status" data-testid="restore-status" data-state={verified ? "verified" : failed ? "failed" : "waiting"}>
        {head ? (
          <>
            <h3 className={verified ? "tone-ok" : "tone-error"}>{t(head[0])}</h3>
            <p>{t(head[1])}</p>
          </>
        ) : (
          <>
            <p className="play-wait">
              <span className="spinner" aria-hidden="true" /> {t(S.state === "restoring" ? "playDemo.restoreChecking" : "playDemo.restoreWaiting")}
            </p>
            <p className="hint">{t("playDemo.restoreDoNotAssume")}</p>
          </>
        )}
        {restore && (
          <ul className="restore-checks">
            <Check ok={restore.gameinfo_restored} label="gameinfo.gi" yes={t(gameinfoYes)} no={t("playDemo.gameinfoNotRestored")} t={t} />
            <Check ok={restore.pov_vpk_removed} label="pov.vpk" yes={t("playDemo.vpkRemoved")} no={t("playDemo.vpkStillPresent")} t={t} />
            {isRecord(S.player_config_restore) && (
              <Check ok={S.player_config_restore.verified} label={t("playDemo.playerConfigLabel")} yes={t("playDemo.playerConfigRestored")} no={t("playDemo.playerConfigNotRestored")} t={t} />
            )}
          </ul>
        )}
        {showHashes && (
          <dl className="restore-hashes mono">
            <dt>{t("playDemo.expectedHash")}</dt>
            <dd>{String(restore?.expected_gameinfo_sha256 || "—")}</dd>
            <dt>{t("playDemo.actualHash")}</dt>
            <dd>{String(restore?.actual_gameinfo_sha256 || "—")}</dd>
          </dl>
        )}
        {pollError && (
          <p className="text-error">
            {t("playDemo.restoreStatusUnavailable")}: {pollError}
          </p>
        )}
        {typeof restore?.error === "string" && restore.error && <p className="text-error">{restore.error}</p>}
      </div>
    </ModalDialog>
  );
}
