// The clip panel: media information, transform and keyframes, source volume, content fit, crop
// and transitions of the selected clip or overlay. Its texts are shown in Chinese in both languages.
import type { Body } from "../../lib/body-utils";
import type { ContentFit } from "../../lib/project-body";
import { numberOr } from "../../../../lib/numbers";
import { clipStart } from "../../lib/clip-timing";
import { volumeAt } from "../../lib/audio-envelope";
import { clipTransformAt, keyframeNear, overlayTransformAt, timedClip } from "../../lib/keyframes";
import { directStreamUrl } from "../../lib/preview-wiring";
import { itemCapabilities } from "../../lib/clip-capabilities";
import { clipRef, type EndpointRef, overlayRef, resolvedTransitions, transitionAt } from "../../lib/transitions";
import { cropOf, cropPosition, cropSize } from "../../lib/inspector-math";
import { usesSegmentedPreview } from "../../hooks/use-segmented-preview";
import type { InspectorSelection } from "../../hooks/use-inspector-selection";
import { editorStore, useEditorStore } from "../../stores/use-editor-store";
import { CollapsibleSection, KeyframeBar, PropertySlider, TransformEditor } from "./controls";
import { MediaHeader } from "./media-header";
import { TransitionControls } from "./transition-section";

const FIT_NAMES: Record<string, string> = { contain: "适应", cover: "填满", blur: "模糊" };

export function transitionValues(body: Body, ref: EndpointRef, selectedTransitionId: string | null) {
  const selected = selectedTransitionId ? resolvedTransitions(body).find((r) => r.id === selectedTransitionId) : null;
  const incoming = transitionAt(body, ref, "in");
  const outgoing = transitionAt(body, ref, "out");
  return {
    type: selected?.type ?? outgoing?.type ?? incoming?.type ?? "cut",
    inDuration: incoming?.duration_sec ?? 0.4,
    outDuration: outgoing?.duration_sec ?? 0.4,
  };
}

export function ClipPanel({ sel }: { sel: InspectorSelection }) {
  const selectedTransitionId = useEditorStore((s) => s.selectedTransitionId);
  const isPlaying = useEditorStore((s) => s.isPlaying);
  const { body, clip, track, overlay, media, playhead, audioTarget } = sel;
  if (!body || !media) return <p className="snipline-empty">选中时间轴片段以编辑属性</p>;
  const s = () => editorStore.getState();
  const W = numberOr(body.output?.width, 1920);
  const H = numberOr(body.output?.height, 1080);
  const projectFit = String(body.output?.canvas_fit ?? "contain");
  const localSource = clip ? Math.max(0, numberOr(clip.trim_in, 0) + (playhead - clipStart(clip))) : 0;
  const previewUrl = overlay ? (media.streamUrl ?? null) : clip && !usesSegmentedPreview(null, clip) ? directStreamUrl(clip, () => null) : null;
  const header = <MediaHeader media={media} streamUrl={previewUrl} sourceTime={localSource} isPlaying={isPlaying} />;

  if (overlay) {
    const t = overlayTransformAt(overlay, playhead);
    const values = transitionValues(body, overlayRef(overlay), selectedTransitionId);
    return (
      <div className="snipline-panel">
        {header}
        <CollapsibleSection title="变换" defaultOpen={false}>
          <TransformEditor
            transform={t}
            width={W}
            height={H}
            flipHorizontal={overlay.flip_horizontal === true}
            flipVertical={overlay.flip_vertical === true}
            onChange={(patch) => s().updateOverlayTransformAtTime(String(overlay.id), playhead, patch)}
            onMirror={(patch) => s().updateOverlay(String(overlay.id), patch)}
          />
        </CollapsibleSection>
        <CollapsibleSection title="素材过渡" defaultOpen={false}>
          <TransitionControls values={values} labels={["进入过渡（总时长 s）", "退出过渡（总时长 s）"]} />
        </CollapsibleSection>
        <MetadataSection ai={media.ai} />
      </div>
    );
  }
  if (!clip || !track) {
    return (
      <div className="snipline-panel">
        {header}
        <p className="snipline-empty">选中时间轴片段以编辑属性</p>
      </div>
    );
  }
  const isAudio = track.type === "audio";
  const caps = isAudio ? new Set() : itemCapabilities(clip, track);
  const transform = clipTransformAt(clip, playhead);
  const kfActive = !!keyframeNear(timedClip(clip), playhead);
  const target = audioTarget ?? { clip, track };
  const targetLocal = playhead - clipStart(target.clip);
  const volume = Math.min(5, Math.max(0, volumeAt(target.clip, targetLocal)));
  const volumeKf = (Array.isArray(target.clip.audio_keyframes) ? target.clip.audio_keyframes : []).some((k) => Math.abs(numberOr(k.time_sec, -9) - targetLocal) <= 0.04);
  const crop = cropOf(clip.crop);
  const fit: ContentFit = clip.content_fit && ["fill", "contain", "cover", "blur"].includes(clip.content_fit) ? clip.content_fit : "inherit";
  const values = transitionValues(body, clipRef(clip, String(track.id)), selectedTransitionId);
  const isImage = String(clip.meta?.kind ?? "") === "image";
  return (
    <div className="snipline-panel">
      {header}
      {track.type === "video" && (
        <CollapsibleSection title="变换与画面关键帧">
          <KeyframeBar
            label="画面关键帧"
            active={kfActive}
            onAdd={() => s().upsertClipKeyframe(String(clip.id), String(track.id), playhead)}
            onRemove={() => s().removeClipKeyframe(String(clip.id), String(track.id), playhead)}
            hint="把播放头移到目标时间，先添加关键帧，再修改位置、大小、缩放、旋转或透明度；前后关键帧之间会自动生成动画。"
          />
          <TransformEditor
            transform={transform}
            width={W}
            height={H}
            flipHorizontal={clip.flip_horizontal === true}
            flipVertical={clip.flip_vertical === true}
            onChange={(patch) => s().updateClipTransformAtTime(String(clip.id), String(track.id), playhead, patch)}
            onMirror={(patch) => s().updateSelectedClip(patch)}
          />
        </CollapsibleSection>
      )}
      {!isAudio && !isImage && (
        <CollapsibleSection title="视频原声与音量关键帧">
          <KeyframeBar
            label="音量关键帧"
            active={volumeKf}
            onAdd={() => s().upsertClipAudioKeyframe(String(target.clip.id), String(target.track.id), playhead)}
            onRemove={() => s().removeClipAudioKeyframe(String(target.clip.id), String(target.track.id), playhead)}
            hint="把播放头移到需要改变音量的位置，先添加关键帧，再调整下面的音量；关键帧之间会自动平滑变化。"
          />
          <PropertySlider label="当前片段原声音量 (%)" value={Math.round(volume * 100)} min={0} max={500} reset={100} onChange={(v) => s().updateClipVolumeAtTime(String(target.clip.id), String(target.track.id), playhead, v / 100)} />
          <p className="snipline-note">仅作用于当前视频片段；所在视频轨的整体原声增益请在“音频”页调整。</p>
        </CollapsibleSection>
      )}
      {caps.has("content_fit") && (
        <CollapsibleSection title="素材适配">
          <div className="snipline-chip-row">
            {(
              [
                ["fill", "拉伸"],
                ["inherit", `继承 ${FIT_NAMES[projectFit] ?? "适应"}`],
                ["contain", "适应"],
                ["cover", "填满"],
                ["blur", "模糊"],
              ] satisfies [ContentFit, string][]
            ).map(([id, label]) => (
              <button key={id} type="button" className={`snipline-chip${fit === id ? " is-active" : ""}`} aria-pressed={fit === id} onClick={() => s().updateSelectedClip({ content_fit: id })}>
                {label}
              </button>
            ))}
          </div>
        </CollapsibleSection>
      )}
      {caps.has("crop") && clip.crop && (
        <CollapsibleSection title="取景裁切">
          <PropertySlider label="宽度 %" value={Math.round(crop.width * 100)} min={5} max={100} reset={100} onChange={(v) => s().updateSelectedClip({ crop: { ...crop, ...cropSize(crop, "width", v) } })} />
          <PropertySlider label="高度 %" value={Math.round(crop.height * 100)} min={5} max={100} reset={100} onChange={(v) => s().updateSelectedClip({ crop: { ...crop, ...cropSize(crop, "height", v) } })} />
          <PropertySlider label="横向位置 %" value={Math.round(crop.x * 100)} min={0} max={Math.max(0, Math.round((1 - crop.width) * 100))} reset={0} onChange={(v) => s().updateSelectedClip({ crop: { ...crop, ...cropPosition(crop, "x", v) } })} />
          <PropertySlider label="纵向位置 %" value={Math.round(crop.y * 100)} min={0} max={Math.max(0, Math.round((1 - crop.height) * 100))} reset={0} onChange={(v) => s().updateSelectedClip({ crop: { ...crop, ...cropPosition(crop, "y", v) } })} />
        </CollapsibleSection>
      )}
      {!isAudio && (
        <CollapsibleSection title="素材过渡" defaultOpen={false}>
          <TransitionControls values={values} labels={["素材前（过渡时长）s", "素材后（过渡时长）s"]} scope cutShowsMinimum />
        </CollapsibleSection>
      )}
      <MetadataSection ai={media.ai} />
    </div>
  );
}

// The recording's AI comment, when it has one.
function MetadataSection({ ai }: { ai: unknown }) {
  if (!ai) return null;
  return (
    <CollapsibleSection title="CS2 元数据" defaultOpen={false}>
      <p>{String(ai)}</p>
    </CollapsibleSection>
  );
}
