// The 2D replay tab: round choice, the round's replay from the shared store, the playback
// clock with smooth or stepped sampling, seek controls with the event timeline, the round
// clock, overlay switches and the three panels (team A, map, team B).
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { ChevronLeft, ChevronRight, Loader2, Pause, Play, RotateCcw } from "lucide-react";
import { useLocaleStore } from "../../../../lib/i18n/locale-store";
import { localizeItemName } from "../../../../lib/items/weapon-catalog";
import { formatApiError } from "../../../../lib/api-error";
import { useT } from "../../../../lib/i18n/use-t";
import { writeStored } from "../../../../lib/storage";
import { StorageKeys } from "../../../../lib/storage-keys";
import type { RosterEntry } from "../../../../lib/workspace-types";
import { useSessionState } from "../../hooks/use-session-state";
import type { NormalizedWorkspace } from "../../overview/normalize-workspace";
import type { EffectTrack } from "../area-effects/effect-layers";
import type { ReplayFrameView, ReplayFrames } from "../lib/binary-replay";
import { bombStateAt } from "../lib/bomb-state";
import { displayRate, frameIndexAt, interpolatedFrameAtTime, positionAtTime, strideForSpeed, timeAtPosition } from "../lib/frame-sampling";
import { mapHasLayers, normalizeMapName, type MapTransform } from "../lib/map-geometry";
import { PlaybackClock, PlayheadStore } from "../lib/playback-clock";
import { roundClockText, roundReplayEndTick, roundReplayEvents } from "../lib/round-window";
import type { ReplayEvent, ReplayRound } from "../lib/replay-types";
import { liveStatistics, roundKillStars, utilityExposure } from "../lib/team-stats";
import { replayCacheKey, useReplayCacheStore } from "../stores/replay-cache-store";
import { useReplayRound } from "../hooks/use-replay-round";
import { DockRow } from "./dock-row";
import { ReplayMapView, type Layers } from "./replay-map-view";
import { TeamPanel } from "./team-panel";

interface Props {
  workspace: NormalizedWorkspace;
  demoPath: string;
  demoRoster: RosterEntry[];
  teamAName: string;
  teamBName: string;
  initialRound: number | null;
  onRoundChange: (round: number) => void;
}

const SPEEDS = [0.5, 1, 2, 4];
const ALL_LAYERS: Layers = { traces: true, kills: true, grenades: true, utilityAreas: true, shots: true };
const GRID_MS = 15.625;

export function replayRoster(ws: NormalizedWorkspace, demoRoster: RosterEntry[]): { name: string; team_key: "a" | "b"; steam_id64?: string }[] {
  if (ws.players.length) return ws.players.map((p) => ({ name: p.name, team_key: p.team_key, steam_id64: typeof p.steam_id64 === "string" ? p.steam_id64 : undefined }));
  const half = Math.ceil(demoRoster.length / 2);
  return demoRoster.map((e, i) => {
    const r = typeof e === "string" ? { name: e } : e;
    const team = Number(r.team_number ?? r.team_num ?? r.team);
    return { name: String(r.name ?? r.player_name ?? ""), team_key: team === 3 ? "b" : i < half ? "a" : "b", steam_id64: typeof r.steam_id64 === "string" ? r.steam_id64 : undefined };
  });
}

const HAS_CHINESE = /[\u4e00-\u9fff]/;

function eventText(t: ReturnType<typeof useT>, e: ReplayEvent, locale: string): string {
  const item = (v: unknown) => String(localizeItemName(String(v ?? ""), locale) ?? "");
  const who = (v: unknown) => (typeof v === "string" && v.trim() ? v : t("analysis.replay.unknownPlayer"));
  const bomber = (v: unknown) => (typeof v === "string" && v.trim() ? v : t("analysis.replay.player"));
  switch (e.type) {
    case "kill":
      return t("analysis.replay.killEvent", { actor: who(e.actor), weapon: item(e.weapon), target: who(e.target), headshot: e.is_headshot ? t("analysis.replay.headshotSuffix") : "" });
    case "grenade":
      return t("analysis.replay.grenadeEvent", { actor: who(e.actor), grenade: item(e.kind) });
    case "plant":
      return t("analysis.replay.plantEvent", { actor: bomber(e.actor), site: String(e.site ?? "") });
    case "bomb_pickup":
      return t("analysis.replay.pickupEvent", { actor: bomber(e.actor) });
    case "bomb_drop":
      return t("analysis.replay.dropEvent", { actor: bomber(e.actor) });
    case "defuse":
      return t("analysis.replay.defuseEvent", { actor: bomber(e.actor) });
    case "explode":
      return t("analysis.replay.explodeEvent");
    default:
      return t("analysis.replay.matchEvent");
  }
}

const NO_FRAMES: ReplayFrames = [];

export default function ReplayPlayer({ workspace: ws, demoPath, demoRoster, teamAName, teamBName, initialRound, onRoundChange }: Props) {
  const t = useT();
  const locale = useLocaleStore((s) => s.effectiveLocale);
  const rounds = ws.rounds as unknown as ReplayRound[];
  const tickRate = Number(ws.tick_rate) || 64;
  const mapName = normalizeMapName(ws.map_name);
  const roster = useMemo(() => replayRoster(ws, demoRoster), [ws, demoRoster]);
  const base = `demo-replay:${encodeURIComponent(demoPath || String(ws.demo_fingerprint ?? "") || String(ws.map_name ?? "") || "unknown")}`;
  const [storedRound, setStoredRound] = useSessionState<number | null>(`${base}:round`, null);
  const [speed, setSpeed] = useSessionState<number>(`${base}:speed`, 1, (v) => SPEEDS.includes(v as number));
  const [floor, setFloor] = useSessionState<string>(`${base}:map-layer`, "upper", (v) => v === "upper" || v === "lower");
  const [labelMode, setLabelMode] = useSessionState<"number" | "id">(`${base}:label-mode`, "number", (v) => v === "number" || v === "id");
  const [layersStored, setLayers] = useSessionState<Layers>(`${base}:layers`, ALL_LAYERS, (v) => typeof v === "object" && v !== null);
  const layers = { ...ALL_LAYERS, ...layersStored };
  const positionKey = `${StorageKeys.sessionPrefix}demo-replay:${base.slice("demo-replay:".length)}:position`;
  const suspendEpoch = useReplayCacheStore((s) => s.playbackSuspendEpoch);
  const ensureReplay = useReplayCacheStore((s) => s.ensureReplay);
  const getEntry = useReplayCacheStore((s) => s.getEntry);
  const touch = useReplayCacheStore((s) => s.touch);

  const [frames, setFrames] = useState<ReplayFrames>(NO_FRAMES);
  const [tracks, setTracks] = useState<EffectTrack[]>([]);
  const [capabilities, setCapabilities] = useState<Record<string, unknown> | null>(null);
  const [transform, setTransform] = useState<MapTransform | null>(null);
  const [fps, setFps] = useState(32);
  const [status, setStatus] = useState<"empty" | "loading" | "ready" | "error">("empty");
  const [statusText, setStatusText] = useState("");
  const [sourceText, setSourceText] = useState("");
  const [error, setError] = useState("");
  const [playing, setPlaying] = useState(false);
  const [position, setPosition] = useState(0);
  const [frameIndex, setFrameIndex] = useState(0);
  const playhead = useRef(new PlayheadStore()).current;
  const clock = useRef(new PlaybackClock());

  const { round, chooseRound, savedPosition } = useReplayRound({
    source: ws,
    rounds,
    initialRound,
    storedRound,
    positionKey,
    onRoundChange: (n) => {
      onRoundChange(n);
      setStoredRound(n);
    },
  });
  const roundIndex = round ? rounds.indexOf(round) : -1;

  const events = useMemo(() => (round ? roundReplayEvents(round, tickRate) : []), [round, tickRate]);
  const hasLayers = mapHasLayers(mapName, transform ?? (ws.map_transform as MapTransform | undefined) ?? null);
  const shownFloor = hasLayers ? floor : "upper";
  const stride = strideForSpeed(speed);

  // The round's replay from the shared store.
  const first = roster[0];
  useEffect(() => {
    if (!round || !demoPath) return;
    let current = true;
    const start = Number(round.freeze_end_tick || round.start_tick || 0);
    const end = roundReplayEndTick(round, rounds, ws, tickRate);
    const key = replayCacheKey({ path: demoPath, round: round.round_number ?? 0, startTick: start, endTick: end, fps: 32 });
    const body = { path: demoPath, map_name: mapName, start_tick: start, end_tick: end, tick_rate: tickRate, fps: 32, pov_player_name: first?.name || null, pov_steamid64: first?.steam_id64 || null };
    setFrames(NO_FRAMES);
    setTransform(null);
    setFps(32);
    setPosition(0);
    setFrameIndex(0);
    setPlaying(false);
    setError("");
    setSourceText("");
    const ready = getEntry(key);
    const install = (r: { frames: ReplayFrames; map_transform: Record<string, unknown> | null; fps: number; effect_tracks: unknown[]; effect_capabilities: Record<string, unknown> | null; cache?: Record<string, unknown> | null }, source?: string) => {
      if (!current) return;
      setFrames(r.frames);
      setTracks(r.effect_tracks as EffectTrack[]);
      setCapabilities(r.effect_capabilities);
      setTransform((r.map_transform as MapTransform) ?? (ws.map_transform as MapTransform) ?? null);
      setFps(Math.max(1, Number(r.fps) || 32));
      const restore = savedPosition.current && savedPosition.current.roundNumber === round.round_number ? savedPosition.current.position : 0;
      savedPosition.current = null;
      const p = Math.min(Math.max(0, restore), Math.max(0, r.frames.length - 1));
      setPosition(p);
      setFrameIndex(Math.floor(p));
      setStatus("ready");
      const cacheFrames = r.cache?.frames;
      setSourceText(
        source === "memory"
          ? t("analysis.replay.fromMemory")
          : cacheFrames === "parquet_binary_hit" || source === "binary"
            ? t("analysis.replay.fromBinaryCache")
            : cacheFrames === "parquet_hit"
              ? t("analysis.replay.fromMatchCache")
              : cacheFrames === "disk_hit" || source === "disk"
                ? t("analysis.replay.fromLocalCache")
                : "",
      );
    };
    if (ready?.status === "ready" && ready.frames) {
      touch(key);
      install({ frames: ready.frames, map_transform: ready.mapTransform, fps: ready.fps ?? 32, effect_tracks: ready.effectTracks ?? [], effect_capabilities: ready.effectCapabilities, cache: ready.cache }, ready.source ?? "memory");
      return () => {
        current = false;
      };
    }
    setStatus("loading");
    if (ready?.status === "loading") setStatusText(t("analysis.replay.waitingShared"));
    else {
      setTracks([]);
      setStatusText(t("analysis.replay.loadingTrajectories"));
    }
    let lastSource: string | undefined;
    ensureReplay(key, body, {
      onStatus: (s) => {
        if (!current) return;
        if ("shared" in s && s.shared) setStatusText(t("analysis.replay.waitingShared"));
        else if (s.source === "effects_loading") setStatusText(t("analysis.replay.loadingEffects"));
        else if (s.source === "parsed" && "shared" in s) setStatusText(t("analysis.replay.loadingTrajectories"));
        else lastSource = s.source;
      },
      onEffects: (merged) => {
        if (!current) return;
        setTracks(merged.effect_tracks as EffectTrack[]);
        setCapabilities(merged.effect_capabilities);
      },
    })
      .then((r) => install(r, lastSource))
      .catch((err) => {
        if (!current) return;
        // The answer's words, unless the interface is English and they are Chinese.
        const text = formatApiError(err, t);
        setError(text && !(locale === "en" && HAS_CHINESE.test(text)) ? text : t("analysis.replay.loadFailed"));
        setStatus("error");
      });
    return () => {
      current = false;
    };
    // a replay is fetched for the request's own inputs only; the texts, the locale and the
    // installer are read when the answer arrives and must not fetch it again
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [demoPath, mapName, rounds, round?.round_number, tickRate, ws.demo_end_tick, roster]);

  const frameList = frames;
  const lastTime = frameList.length ? frameList[frameList.length - 1].time_sec : 0;

  // One routine for every seek.
  const seek = useCallback(
    (p: number, pause = false) => {
      const n = frameList.length;
      const pos = Math.min(Math.max(0, p), Math.max(0, n - 1));
      const seconds = timeAtPosition(frameList, pos);
      const mixed = interpolatedFrameAtTime(frameList, seconds, 1);
      playhead.set({ position: pos, seconds, tick: mixed?.tick ?? 0, sampleIndex: Math.floor(pos) });
      clock.current.seek(seconds);
      setPosition(pos);
      setFrameIndex(Math.floor(pos));
      if (pause) setPlaying(false);
    },
    [frameList, playhead],
  );
  useEffect(() => {
    if (!playing) seek(position);
    // new frames put the paused playhead back on them; a seek itself moves the position, so
    // following it here would seek again for every seek
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [frames]);

  // Playback loop.
  useEffect(() => {
    if (!playing || frameList.length < 2) return;
    const c = new PlaybackClock();
    const snap = playhead.getSnapshot();
    c.seek(Number.isFinite(snap.seconds) && snap.seconds > 0 ? snap.seconds : timeAtPosition(frameList, position));
    c.setRate(speed, performance.now());
    c.play(performance.now());
    clock.current = c;
    let grid = performance.now();
    let lastSample = -1;
    let raf = 0;
    const step = (now: number) => {
      if (stride === 1) {
        if (now < grid) {
          raf = requestAnimationFrame(step);
          return;
        }
        while (grid <= now) grid += GRID_MS;
      }
      const d = c.getPlayheadSeconds(now);
      const i = frameIndexAt(frameList, d, "time");
      const p = i - (i % stride);
      if (stride === 1) {
        const a = frameList[i];
        const b = frameList[Math.min(frameList.length - 1, i + 1)];
        const span = b.time_sec - a.time_sec;
        const f = span > 0 ? Math.min(1, Math.max(0, (d - a.time_sec) / span)) : 0;
        playhead.set({ position: i + f, seconds: d, tick: a.tick + (b.tick - a.tick) * f, sampleIndex: i });
      } else if (p !== lastSample) playhead.set({ position: p, seconds: frameList[p].time_sec, tick: frameList[p].tick, sampleIndex: p });
      if (p !== lastSample) {
        lastSample = p;
        setFrameIndex(p);
      }
      if (d >= lastTime - 0.0001) {
        const end = frameList.length - 1;
        playhead.set({ position: end, seconds: lastTime, tick: frameList[end].tick, sampleIndex: end });
        setPosition(end);
        setFrameIndex(end);
        setPlaying(false);
        return;
      }
      raf = requestAnimationFrame(step);
    };
    raf = requestAnimationFrame(step);
    return () => {
      cancelAnimationFrame(raf);
      c.pause(performance.now());
      const s = playhead.getSnapshot();
      setPosition(s.position);
      setFrameIndex(s.sampleIndex);
    };
    // the loop starts from the position it was paused at and hands the position back when it
    // stops; restarting it for the positions it writes would loop for ever
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [playing, frames, speed, stride]);

  // Any signal to suspend playback pauses.
  useEffect(() => setPlaying(false), [suspendEpoch]);

  // The position is kept for the round when the tab is left.
  const latest = useRef({ round: round?.round_number, position: 0 });
  latest.current = { round: round?.round_number, position: playhead.getSnapshot().position || position };
  useEffect(
    () => () => {
      const saved = savedPosition.current;
      const value = saved && saved.roundNumber === latest.current.round ? saved : { roundNumber: latest.current.round, position: Math.max(0, latest.current.position) };
      if (value.roundNumber !== undefined) writeStored(positionKey, JSON.stringify(value), "session");
    },
    [positionKey],
  );

  const currentTick = frameList[Math.min(frameIndex, Math.max(0, frameList.length - 1))]?.tick ?? Number(round?.freeze_end_tick ?? round?.start_tick ?? 0);
  const sampleFrame = frames[Math.min(frameIndex, Math.max(0, frames.length - 1))] as ReplayFrameView | undefined;
  const samplePlayers = sampleFrame?.players ?? [];
  const hideTick = frameList.length ? frameList[frameList.length - 1].tick : 0;
  const bomb = round ? bombStateAt(events, currentTick, samplePlayers, round.bomb_initial_carrier, transform) : null;
  const live = useMemo(() => liveStatistics(rounds, Number(round?.round_number ?? 0), currentTick, roster), [rounds, round, currentTick, roster]);
  const stars = useMemo(() => roundKillStars(events, currentTick, roster), [events, currentTick, roster]);
  const exposure = useMemo(() => utilityExposure(samplePlayers, tracks, currentTick, hideTick), [samplePlayers, tracks, currentTick, hideTick]);

  if (!rounds.length) return <div className="empty-state" data-testid="replay-empty">{t("analysis.replay.noRounds")}</div>;

  const markerFraction = (e: ReplayEvent) => {
    const tick = Number(e.tick ?? 0);
    if (frameList.length > 1) {
      const i = frameList.findIndex((f) => f.tick >= tick);
      return (i === -1 ? frameList.length - 1 : i) / (frameList.length - 1);
    }
    const start = Number(round?.freeze_end_tick || round?.start_tick || 0);
    const end = roundReplayEndTick(round!, rounds, ws, tickRate);
    return Math.min(1, Math.max(0, end > start ? (tick - start) / (end - start) : 0));
  };
  const seekToEvent = (e: ReplayEvent) => {
    const i = frameList.findIndex((f) => f.tick >= Number(e.tick ?? 0));
    seek(i === -1 ? frameList.length - 1 : i);
  };
  const nowSeconds = () => (playing ? clock.current.getPlayheadSeconds(performance.now()) : timeAtPosition(frameList, position));
  const jump = (delta: number) => seek(positionAtTime(frameList, Math.min(lastTime, Math.max(0, nowSeconds() + delta))));
  const rate = displayRate(fps, stride);
  const teamA = roster.filter((r) => r.team_key === "a").slice(0, 5);
  const teamB = roster.filter((r) => r.team_key === "b").slice(0, 5);
  const markers = events.filter((e) => e.type === "kill" || e.type === "grenade" || e.type === "plant");

  const map = round && (
    <div className="replay-map-panel">
      {status === "loading" && (
        <div className="replay-status" data-testid="replay-status">
          <Loader2 size={16} className="spin" /> {statusText}
        </div>
      )}
      {status === "error" && <div className="replay-status text-error" role="alert" data-testid="replay-error">{error}</div>}
      {status === "ready" && !frames.length && <div className="replay-status">{t("analysis.replay.noFrames")}</div>}
      {/* only a replay that arrived without one lacks the transform: before it arrives there is
          nothing to project yet, and the loading status says so */}
      {status === "ready" && frames.length > 0 && !transform && (
        <div className="replay-notice" data-testid="replay-no-transform">
          {t("analysis.replay.noTransform")}
        </div>
      )}
      <ReplayMapView
        playhead={playhead}
        frames={frames}
        playing={playing}
        frameIndex={frameIndex}
        stride={stride}
        mapName={mapName}
        hasLayers={hasLayers}
        floor={shownFloor}
        transform={status === "ready" ? transform : null}
        round={round}
        events={events}
        tickRate={tickRate}
        roster={roster}
        labelMode={labelMode}
        layers={layers}
        tracks={tracks}
        capabilities={capabilities}
        floorSwitch={
          hasLayers ? (
            <div className="segmented">
              {(["upper", "lower"] as const).map((f) => (
                <button key={f} type="button" className={shownFloor === f ? "btn-toggled" : ""} onClick={() => setFloor(f)}>
                  {f === "upper" ? t("analysis.replay.floorUpper") : t("analysis.replay.floorLower")}
                </button>
              ))}
            </div>
          ) : null
        }
      />
    </div>
  );

  return (
    <div className="replay-player" data-testid="replay-player">
      <div className="replay-controls">
        <button type="button" className="icon-button" aria-label={t("analysis.replay.prevRound")} disabled={status === "loading" || roundIndex <= 0} onClick={() => chooseRound(rounds[roundIndex - 1].round_number!)}>
          <ChevronLeft size={16} />
        </button>
        <select value={round?.round_number} onChange={(e) => chooseRound(Number(e.target.value))} data-testid="replay-round-select" aria-label={t("analysis.replay.round")}>
          {rounds.map((r) => (
            <option key={r.round_number} value={r.round_number}>
              {t("analysis.replay.roundOption", { n: r.round_number ?? 0, a: r.team_a_score_after ?? 0, b: r.team_b_score_after ?? 0 })}
            </option>
          ))}
        </select>
        <button type="button" className="icon-button" aria-label={t("analysis.replay.nextRound")} disabled={status === "loading" || roundIndex >= rounds.length - 1} onClick={() => chooseRound(rounds[roundIndex + 1].round_number!)}>
          <ChevronRight size={16} />
        </button>
        <button type="button" className="btn btn-primary btn-sm" disabled={!frames.length} onClick={() => setPlaying((p) => !p)} data-testid="replay-play" aria-label={playing ? t("analysis.replay.pause") : t("analysis.replay.play")}>
          {playing ? <Pause size={14} /> : <Play size={14} />}
        </button>
        <button type="button" className="btn btn-ghost btn-sm" disabled={!frames.length} onClick={() => jump(-5)}>
          −5s
        </button>
        <button type="button" className="btn btn-ghost btn-sm" disabled={!frames.length} onClick={() => jump(5)} data-testid="replay-forward">
          +5s
        </button>
        <div className="replay-timeline">
          <input
            type="range"
            min={0}
            max={Math.max(0, frames.length - 1)}
            step={0.01}
            value={playing ? frameIndex : position}
            onChange={(e) => seek(Number(e.target.value))}
            data-testid="replay-slider"
            aria-label={t("analysis.replay.timeline")}
          />
          <div className="replay-markers">
            {markers.map((e, i) => (
              <button
                key={i}
                type="button"
                className={`replay-marker replay-marker-${e.type}`}
                style={{ left: `${markerFraction(e) * 100}%` }}
                title={`${typeof e.time_text === "string" && e.time_text ? e.time_text : "--:--"} ${eventText(t, e, locale)}`}
                onClick={() => seekToEvent(e)}
              />
            ))}
          </div>
        </div>
        <button type="button" className="icon-button" aria-label={t("analysis.replay.restart")} onClick={() => seek(0, true)}>
          <RotateCcw size={14} />
        </button>
        <span className="replay-clock mono" data-testid="replay-clock">
          {round ? roundClockText(round, currentTick, tickRate) : "0:00"}
        </span>
        <span className="mono muted" data-testid="replay-tick">{`Tick ${Math.round(currentTick)} · ${rate} Hz`}</span>
        <div className="replay-toggles">
          {(
            [
              ["traces", t("analysis.replay.layerTraces")],
              ["kills", t("analysis.replay.layerKills")],
              ["shots", t("analysis.replay.layerShots")],
              ["grenades", t("analysis.replay.layerGrenades")],
              ["utilityAreas", t("analysis.replay.layerAreas")],
            ] as [keyof Layers, string][]
          ).map(([k, label]) => (
            <label key={k} className="field-inline">
              <input type="checkbox" checked={layers[k]} onChange={(e) => setLayers({ ...layers, [k]: e.target.checked })} />
              {label}
            </label>
          ))}
        </div>
        <div className="segmented">
          <button type="button" className={labelMode === "number" ? "btn-toggled" : ""} onClick={() => setLabelMode("number")}>
            {t("analysis.replay.labelNumber")}
          </button>
          <button type="button" className={labelMode === "id" ? "btn-toggled" : ""} onClick={() => setLabelMode("id")}>
            ID
          </button>
        </div>
        <select value={speed} onChange={(e) => setSpeed(Number(e.target.value))} aria-label={t("analysis.replay.speed")} data-testid="replay-speed">
          {SPEEDS.map((s) => (
            <option key={s} value={s}>{`${s}×`}</option>
          ))}
        </select>
        {sourceText && <span className="muted replay-source">{sourceText}</span>}
      </div>
      <DockRow
        storageKey="analysis-replay-board"
        separatorLabel={t("analysis.replay.resize")}
        panels={[
          {
            id: "team-a-hud",
            minPx: 120,
            weight: 300,
            content: <TeamPanel title={teamAName} teamKey="a" side={round?.team_a_side} roster={teamA} players={samplePlayers} bombCarrier={bomb?.status === "carried" ? bomb.carrier : ""} live={live} stars={stars} exposure={exposure} />,
          },
          { id: "radar", minPx: 210, weight: 680, content: map },
          {
            id: "team-b-hud",
            minPx: 120,
            weight: 300,
            content: <TeamPanel title={teamBName} teamKey="b" side={round?.team_b_side} roster={teamB} players={samplePlayers} bombCarrier={bomb?.status === "carried" ? bomb.carrier : ""} live={live} stars={stars} exposure={exposure} />,
          },
        ]}
      />
    </div>
  );
}
