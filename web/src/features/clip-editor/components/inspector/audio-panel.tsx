// The audio panel: master volume, the project's background music, track gain and the selected
// clip's sound. Its texts are shown in Chinese in both languages.
import { useT } from "../../../../lib/i18n/use-t";
import type { AssetController } from "../../hooks/use-asset-controller";
import type { InspectorSelection } from "../../hooks/use-inspector-selection";
import type { AudioSettings, Bgm } from "../../lib/project-body";
import { clamp, numberOr } from "../../../../lib/numbers";
import { clipStart, sourceSpan } from "../../lib/clip-timing";
import { volumeAt } from "../../lib/audio-envelope";
import { directStreamUrl } from "../../lib/preview-wiring";
import { timelineLength } from "../../lib/timeline-layout";
import { editorProjectStore } from "../../stores/use-editor-project-store";
import { editorStore } from "../../stores/use-editor-store";
import { WaveformCanvas } from "../timeline/waveform-canvas";
import { CollapsibleSection, KeyframeBar, PropertySlider, Switch } from "./controls";

// The heading of the project's background music, which the media bin's placement notice names.
export const PROJECT_MUSIC_SECTION = "工程 BGM（全局）";

export function AudioPanel({ sel, assets }: { sel: InspectorSelection; assets: AssetController }) {
  const t = useT();
  const { body, playhead, audioTarget, media } = sel;
  const s = () => editorStore.getState();
  const project = () => editorProjectStore.getState();
  const audio: Partial<AudioSettings> = body?.audio ?? {};
  const master = clamp(numberOr(audio.master_volume, 1), 0, 2);
  const bgm: Bgm | null = audio.bgm && typeof audio.bgm === "object" ? audio.bgm : null;
  const length = timelineLength(body);
  const bgmStart = clamp(numberOr(bgm?.start_sec, 0), 0, 86400);
  const startMax = Math.max(60, Math.min(86400, length), bgmStart);
  const patchBgm = (p: Partial<Bgm>) => bgm && project().patchAudio({ bgm: { ...bgm, ...p } });
  const chooseBgm = (id: string) => {
    if (!id) return project().patchAudio({ bgm: null });
    const a = assets.audioAssets.find((x) => String(x.id) === id);
    if (!a) return;
    project().patchAudio({
      bgm: {
        path: a.file_path,
        name: a.name || "BGM",
        asset_id: a.id,
        duration_sec: a.duration_sec ?? null,
        volume: numberOr(bgm?.volume, 1),
        start_sec: numberOr(bgm?.start_sec, 0),
        fade_in_sec: numberOr(bgm?.fade_in_sec, 0),
        fade_out_sec: numberOr(bgm?.fade_out_sec, 0),
        ducking_enabled: bgm?.ducking_enabled === true,
        ducking_volume: numberOr(bgm?.ducking_volume, 0.35),
      },
    });
  };
  const target = audioTarget;
  const isAudioClip = target?.track.type === "audio";
  const clipLabel = media?.title || t("snipline.inspector.selectedClip");
  const trackLabel = target ? String(target.track.name || target.track.label || t("snipline.track.fallback")) : "";
  const local = target ? playhead - clipStart(target.clip) : 0;
  const volume = target ? clamp(volumeAt(target.clip, local), 0, 5) : 1;
  const sound = !!target && target.clip.muted !== true && volume > 0;
  const setClipVolume = (v: number) => {
    if (!target) return;
    const vol = clamp(v / 100, 0, 5);
    s().updateClipVolumeAtTime(String(target.clip.id), String(target.track.id), playhead, vol);
    if (isAudioClip && (target.clip.muted === true) !== vol <= 0) s().updateClip(String(target.clip.id), String(target.track.id), { muted: vol <= 0 });
  };
  const volumeKf = !!target && (Array.isArray(target.clip.audio_keyframes) ? target.clip.audio_keyframes : []).some((k) => Math.abs(numberOr(k.time_sec, -9) - local) <= 0.04);
  const kfBar = target && (
    <KeyframeBar
      label="音量关键帧"
      active={volumeKf}
      onAdd={() => s().upsertClipAudioKeyframe(String(target.clip.id), String(target.track.id), playhead)}
      onRemove={() => s().removeClipAudioKeyframe(String(target.clip.id), String(target.track.id), playhead)}
      hint={isAudioClip ? "把播放头移到需要改变音量的位置，先添加关键帧，再调整上方的片段音量；关键帧之间会自动平滑变化。" : undefined}
    />
  );
  const fadeLimit = target ? clamp(Math.ceil(Math.max(sourceSpan(target.clip), numberOr(target.clip.fade_in_sec, 0), numberOr(target.clip.fade_out_sec, 0), 0.1)), 0.1, 10) : 10;
  return (
    <div className="snipline-panel">
      <CollapsibleSection title="主输出">
        <PropertySlider label="项目音量 (%)" value={Math.round(master * 100)} min={0} max={200} reset={100} onChange={(v) => project().patchAudio({ master_volume: clamp(v / 100, 0, 2) })} />
        <p className="snipline-note">导出时作用于整条成片：V 轨原声与音频轨(A轨)混音都会经过这一级音量。</p>
      </CollapsibleSection>
      <CollapsibleSection title={PROJECT_MUSIC_SECTION}>
        <p>
          <strong>独立的全局背景音乐</strong> <span className="snipline-badge">不占用音频轨(A轨)</span>
        </p>
        <ul className="snipline-note-list">
          <li>全工程只能设置一条，从指定开始时间播放，无需放到时间轴音频轨(A轨)。</li>
          <li>音频轨(A轨)用于可移动、裁切和叠加的配乐、语音或音效；两者导出时会同时混音。</li>
          <li>同一音频既设为 BGM 又放入音频轨(A轨)会叠加播放；音频轨(A轨)启用“独奏”时会暂时排除 BGM。</li>
        </ul>
        <select aria-label="选择全局背景音乐" value={bgm ? String(bgm.asset_id ?? "") : ""} onChange={(e) => chooseBgm(e.target.value)}>
          <option value="">不使用 BGM</option>
          {assets.audioAssets.map((a) => (
            <option key={String(a.id)} value={String(a.id)}>
              {a.name || `audio-${a.id}`}
            </option>
          ))}
        </select>
        {bgm ? (
          <>
            <p className="snipline-muted" title={String(bgm.path ?? "")}>
              {String(bgm.name ?? "")}
            </p>
            <PropertySlider label="BGM 音量 (%)" value={Math.round(clamp(numberOr(bgm.volume, 1), 0, 2) * 100)} min={0} max={200} reset={100} onChange={(v) => patchBgm({ volume: clamp(v / 100, 0, 2) })} />
            <PropertySlider label="开始时间 (s)" value={bgmStart} min={0} max={startMax} reset={0} step={0.5} onChange={(v) => patchBgm({ start_sec: clamp(v, 0, 86400) })} />
            <PropertySlider label="淡入 (s)" value={clamp(numberOr(bgm.fade_in_sec, 0), 0, 10)} min={0} max={10} reset={0} step={0.1} onChange={(v) => patchBgm({ fade_in_sec: Math.max(0, v) })} />
            <PropertySlider label="淡出 (s)" value={clamp(numberOr(bgm.fade_out_sec, 0), 0, 10)} min={0} max={10} reset={0} step={0.1} onChange={(v) => patchBgm({ fade_out_sec: Math.max(0, v) })} />
            <Switch label="原声时自动压低 BGM" checked={bgm.ducking_enabled === true} onChange={(on) => patchBgm({ ducking_enabled: on })} />
            {bgm.ducking_enabled === true && <PropertySlider label="压低后 BGM (%)" value={Math.round(clamp(numberOr(bgm.ducking_volume, 0.35), 0, 1) * 100)} min={0} max={100} reset={35} onChange={(v) => patchBgm({ ducking_volume: clamp(v / 100, 0, 1) })} />}
          </>
        ) : (
          <p className="snipline-note">上传 MP3 / WAV / M4A 后可设为全局 BGM；需要在时间轴上精确摆放、裁切或重复使用时，请改放到音频轨(A轨)。</p>
        )}
      </CollapsibleSection>
      {target && (
        <CollapsibleSection title={isAudioClip ? "音频轨(A轨)增益" : "视频轨原声增益"}>
          <PropertySlider
            label={`${trackLabel} 整轨音量 (%)`}
            value={Math.round(clamp(numberOr(target.track.volume, 1), 0, 2) * 100)}
            min={0}
            max={200}
            reset={100}
            onChange={(v) => s().updateTrack(String(target.track.id), { volume: clamp(v / 100, 0, 2) }, { recordHistory: false })}
          />
          <p className="snipline-note">{isAudioClip ? "作用于这条音频轨(A轨)内的全部音频片段，不影响其他音频轨(A轨)、视频轨原声或工程 BGM。" : "作用于这条视频轨内全部视频片段的原声，不改变单个片段音量，也不影响音频轨(A轨)或工程 BGM。"}</p>
        </CollapsibleSection>
      )}
      {target && isAudioClip && (
        <>
          <CollapsibleSection title="音频轨(A轨)片段">
            <p>
              <strong>{clipLabel}</strong> <span className="snipline-muted">音频素材 · 导出时混入主视频</span>
            </p>
            <Switch
              label="启用声音"
              checked={sound}
              onChange={(on) => {
                if (on && volume <= 0) s().updateClipVolumeAtTime(String(target.clip.id), String(target.track.id), playhead, 1);
                s().updateClip(String(target.clip.id), String(target.track.id), { muted: !on });
              }}
            />
            <PropertySlider label="片段音量 (%)" value={Math.round(volume * 100)} min={0} max={500} reset={100} onChange={setClipVolume} />
            {kfBar}
            <WaveformCanvas clip={target.clip} streamUrl={directStreamUrl(target.clip, assets.assetById)} spanStart={numberOr(target.clip.trim_in, 0)} spanEnd={numberOr(target.clip.trim_in, 0) + sourceSpan(target.clip)} />
            <p className="snipline-muted">{`作用于当前音频轨(A轨)片段 · ${clipLabel}`}</p>
          </CollapsibleSection>
          <CollapsibleSection title="淡入淡出">
            <PropertySlider label="淡入 (s)" value={numberOr(target.clip.fade_in_sec, 0)} min={0} max={fadeLimit} reset={0} step={0.1} onChange={(v) => s().updateClip(String(target.clip.id), String(target.track.id), { fade_in_sec: Math.max(0, v) })} />
            <PropertySlider label="淡出 (s)" value={numberOr(target.clip.fade_out_sec, 0)} min={0} max={fadeLimit} reset={0} step={0.1} onChange={(v) => s().updateClip(String(target.clip.id), String(target.track.id), { fade_out_sec: Math.max(0, v) })} />
            <p className="snipline-note">导出时 FFmpeg 会把淡入淡出应用在该音频片段自身，再按时间轴位置延迟混音。</p>
          </CollapsibleSection>
        </>
      )}
      {target && !isAudioClip && (
        <>
          <CollapsibleSection title="当前视频片段原声">
            <PropertySlider label="当前片段原声音量 (%)" value={Math.round(volume * 100)} min={0} max={500} reset={100} onChange={setClipVolume} />
            {kfBar}
            <p className="snipline-note">这里调整当前视频片段自身的原声，也可在“片段”页调整；最终原声音量按“片段音量 × 视频轨增益 × 项目音量”计算。</p>
          </CollapsibleSection>
          <CollapsibleSection title="音频轨(A轨)素材" defaultOpen={false}>
            <p className="snipline-note">MP3 / WAV / M4A 可从左侧本地素材拖到 A1、A2 等音频轨(A轨)；选中音频轨(A轨)片段后可调音量、静音和淡入淡出。</p>
          </CollapsibleSection>
        </>
      )}
    </div>
  );
}
