// The speed panel: constant speed, segmented speed ramps, pitch, reverse and the freeze frame.
// Its texts are shown in Chinese in both languages.
import type { InspectorSelection } from "../../hooks/use-inspector-selection";
import type { TimelineClip } from "../../lib/project-body";
import { clamp, numberOr } from "../../../../lib/numbers";
import { clipDuration, freezeSeconds, sourceSpan } from "../../lib/clip-timing";
import { itemCapabilities } from "../../lib/clip-capabilities";
import { moveBoundary, presetMatches, rampFromPreset, SPEED_RAMP_PRESETS } from "../../lib/inspector-math";
import { editorStore } from "../../stores/use-editor-store";
import { CollapsibleSection, PropertySlider, Switch } from "./controls";

const SPEED_BUTTONS = [50, 75, 100, 125, 150, 200];

export function SpeedPanel({ sel }: { sel: InspectorSelection }) {
  const { clip, track } = sel;
  if (!clip || !track) return <p className="snipline-empty">选中时间轴片段以编辑属性</p>;
  const caps = itemCapabilities(clip, track);
  const s = () => editorStore.getState();
  const oneStep = (fn: () => void) => {
    s().beginPropertyEdit();
    fn();
    s().endPropertyEdit();
  };
  const update = (patch: Partial<TimelineClip>) => s().updateSelectedClip(patch);
  const S = Math.round(clamp(numberOr(clip.speed, 1), 0.25, 4) * 100);
  const trimIn = numberOr(clip.trim_in, 0);
  const d = sourceSpan(clip) || 0;
  const keyframes = (Array.isArray(clip.speed_keyframes) ? clip.speed_keyframes : [])
    .map((k) => ({ source_sec: numberOr(k.source_sec, 0), speed: numberOr(k.speed, 1) }))
    .sort((a, b) => a.source_sec - b.source_sec);
  const ramp = keyframes.length >= 2;
  const activePreset = ramp ? SPEED_RAMP_PRESETS.find((p) => presetMatches(p.points, keyframes, trimIn, d)) : null;
  const pct = (sec: number) => (d > 0 ? clamp(((sec - trimIn) / d) * 100, 0, 100) : 0);
  const setSpeed = (v: number) => update({ speed: clamp(v, 25, 400) / 100, speed_keyframes: [] });
  const setKeyframes = (kfs: { source_sec: number; speed: number }[]) => update({ speed_keyframes: [...kfs].sort((a, b) => a.source_sec - b.source_sec) });
  const visible = clipDuration(clip);
  const after = visible > 0 ? visible : d ? (100 / S) * d + freezeSeconds(clip) : null;
  return (
    <div className="snipline-panel">
      <CollapsibleSection title={ramp ? "播放方向与音调" : "固定速度"}>
        {ramp ? (
          <>
            <p>
              <strong>当前使用分段变速</strong>
            </p>
            <p className="snipline-muted">固定速度控件已隐藏，避免误操作清除分段。</p>
            <button type="button" className="btn btn-secondary btn-sm" onClick={() => oneStep(() => update({ speed_keyframes: [] }))}>
              切换为固定速度
            </button>
          </>
        ) : (
          <>
            <div className="snipline-chip-row">
              {SPEED_BUTTONS.map((v) => (
                <button key={v} type="button" className={`snipline-chip${S === v ? " is-active" : ""}`} aria-pressed={S === v} onClick={() => oneStep(() => setSpeed(v))}>
                  {v}%
                </button>
              ))}
            </div>
            <PropertySlider label="整段速度 (%)" value={S} min={25} max={400} reset={100} onChange={setSpeed} />
          </>
        )}
        {caps.has("pitch") && <Switch label="保持音调" checked={clip.preserve_pitch !== false} onChange={(on) => oneStep(() => update({ preserve_pitch: on }))} />}
        {caps.has("reverse") && <Switch label="反向播放" checked={clip.reverse === true} onChange={(on) => oneStep(() => update({ reverse: on }))} />}
      </CollapsibleSection>
      {caps.has("speed_ramp") && (
        <CollapsibleSection title="分段变速">
          <div className="snipline-chip-row">
            <button type="button" className={`snipline-chip${!ramp ? " is-active" : ""}`} aria-pressed={!ramp} onClick={() => oneStep(() => update({ speed_keyframes: [] }))}>
              固定速度
            </button>
            {SPEED_RAMP_PRESETS.map((p) => (
              <button key={p.id} type="button" className={`snipline-chip${activePreset?.id === p.id ? " is-active" : ""}`} aria-pressed={activePreset?.id === p.id} onClick={() => oneStep(() => update({ speed_keyframes: rampFromPreset(p.points, trimIn, d) }))}>
                {p.label}
              </button>
            ))}
          </div>
          <p className="snipline-note">{ramp ? "每个色块代表一段素材；同一色块内保持固定倍速，到分界点后切换下一段速度。" : "选择一个预设即可创建分段变速；它是分段切换，不是平滑曲线。"}</p>
          {ramp && (
            <>
              <p>
                <strong>{activePreset?.label ?? "自定义分段"}</strong> <span className="snipline-muted">横向长度 = 素材占比</span>
              </p>
              <div className="snipline-ramp-bar">
                {keyframes.slice(0, -1).map((k: { source_sec: number; speed: number }, i: number) => {
                  const from = pct(k.source_sec);
                  const to = pct(keyframes[i + 1].source_sec);
                  const speed = clamp(k.speed, 0.25, 4);
                  return (
                    <span key={i} className={`snipline-ramp-segment snipline-speed-ramp-segment--${i % 2 ? "odd" : "even"}`} style={{ width: `${to - from}%` }} title={`素材 ${Math.round(from)}%–${Math.round(to)}% · ${speed}x`}>
                      {speed}x
                    </span>
                  );
                })}
              </div>
              {keyframes.slice(0, -1).map((k: { source_sec: number; speed: number }, i: number) => (
                <PropertySlider
                  key={`seg-${i}`}
                  label={`第 ${i + 1} 段速度 · ${Math.round(pct(k.source_sec))}–${Math.round(pct(keyframes[i + 1].source_sec))}% 素材`}
                  value={Math.round(clamp(k.speed, 0.25, 4) * 100)}
                  min={25}
                  max={400}
                  reset={100}
                  onChange={(v) => setKeyframes(keyframes.map((x: { source_sec: number; speed: number }, j: number) => (j === i ? { ...x, speed: clamp(v / 100, 0.25, 4) } : x)))}
                />
              ))}
              {keyframes.slice(1, -1).map((k: { source_sec: number }, i: number) => (
                <PropertySlider
                  key={`b-${i}`}
                  label={`分界点 ${i + 1} · 素材位置 (%)`}
                  value={d > 0 ? Math.round(((k.source_sec - trimIn) / d) * 100) : 50}
                  min={5}
                  max={95}
                  reset={50}
                  onChange={(v) => setKeyframes(moveBoundary(keyframes, i + 1, v, trimIn, d))}
                />
              ))}
            </>
          )}
        </CollapsibleSection>
      )}
      <CollapsibleSection title="时长变化">
        <dl className="snipline-figures">
          <div>
            <dt>原始时长</dt>
            <dd>{d ? `${d.toFixed(1)}s` : "-"}</dd>
          </div>
          <div>
            <dt>调速后</dt>
            <dd>{after !== null ? `${after.toFixed(1)}s` : "-"}</dd>
          </div>
        </dl>
        <p className="snipline-note">速度、音调和反向仅作用于选中片段；导出时 FFmpeg 会通过 setpts / atempo / asetrate / reverse 处理。</p>
      </CollapsibleSection>
      {track.type !== "audio" && caps.has("freeze") && (
        <CollapsibleSection title="末帧定格">
          <PropertySlider label="定格时长 (s)" value={freezeSeconds(clip)} min={0} max={30} reset={0} step={0.1} onChange={(v) => update({ freeze_frame_sec: clamp(v, 0, 30) })} />
        </CollapsibleSection>
      )}
    </div>
  );
}
