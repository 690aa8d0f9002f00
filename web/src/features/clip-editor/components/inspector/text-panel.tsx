// The text panel: adding text and subtitles, content, layout, fonts, transitions and style
// presets. Its texts are shown in Chinese in both languages.
import { AlignCenter, AlignLeft, AlignRight, Plus, Upload } from "lucide-react";
import { useRef, useState } from "react";
import type { AssetController } from "../../hooks/use-asset-controller";
import type { InspectorSelection } from "../../hooks/use-inspector-selection";
import { metaOf, overlaysOf } from "../../lib/body-utils";
import type { AssetRecord } from "../../lib/media-records";
import type { TextStyle } from "../../lib/project-body";
import { clamp, numberOr } from "../../../../lib/numbers";
import { overlayTransformAt } from "../../lib/keyframes";
import { TEXT_FONTS, TEXT_STYLE_PRESETS, textStylePreset } from "../../lib/project-contract";
import { type PendingTextSettings, validHexColor } from "../../lib/text-settings";
import { timelineLength } from "../../lib/timeline-layout";
import { editorStore, useEditorStore } from "../../stores/use-editor-store";
import { CollapsibleSection, PropertySlider, TransformEditor } from "./controls";
import { transitionValues } from "./clip-panel";
import { overlayRef } from "../../lib/transitions";
import { TransitionControls } from "./transition-section";

const BUILTIN = TEXT_FONTS.map((f) => f.family);
const stem = (name: unknown) => String(name ?? "").replace(/\.[^.]+$/, "");

export interface TextPanelProps {
  sel: InspectorSelection;
  assets: AssetController;
  pending: PendingTextSettings;
  onPendingChange: (next: PendingTextSettings) => void;
  onShowText: () => void;
}

export function TextPanel({ sel, assets, pending, onPendingChange, onShowText }: TextPanelProps) {
  const selectedOverlayTrackId = useEditorStore((s) => s.selectedOverlayTrackId);
  const selectedTransitionId = useEditorStore((s) => s.selectedTransitionId);
  const [subtitleMessage, setSubtitleMessage] = useState("");
  const [lastFamily, setLastFamily] = useState({ family: "微软雅黑", size: 48 });
  const fileInput = useRef<HTMLInputElement | null>(null);
  const s = () => editorStore.getState();
  const body = sel.body;
  const overlay = sel.overlay?.type === "text" ? sel.overlay : null;
  const text: TextStyle = overlay?.text ?? {};
  const values = overlay
    ? {
        style: String(text.preset_id ?? metaOf(overlay).textStyleId ?? pending.style),
        content: String(text.content ?? ""),
        font_family: String(text.font_family ?? lastFamily.family),
        font_file: text.font_file ?? null,
        font_size: numberOr(text.font_size, lastFamily.size),
        font_weight: numberOr(text.font_weight, 700),
        line_height: numberOr(text.line_height, 1.2),
        align: String(text.align ?? "center"),
        fill_color: text.fill_color ?? null,
      }
    : { ...pending, content: pending.text, fill_color: pending.fill_color ?? null };
  const patch = (p: Partial<TextStyle>) => {
    if (overlay) s().updateOverlayText(String(overlay.id), p);
    else {
      const next = { ...pending, ...p } as PendingTextSettings & { content?: string };
      if (p.content !== undefined) next.text = String(p.content);
      delete next.content;
      onPendingChange(next);
    }
  };
  const chooseStyle = (id: string) => {
    const preset = textStylePreset(id);
    if (overlay) {
      onPendingChange({ ...pending, style: id });
      s().updateOverlayText(String(overlay.id), { preset_id: id });
    } else onPendingChange({ ...pending, style: id, text: preset?.sample ?? pending.text });
  };
  const chooseBuiltin = (family: string) => {
    setLastFamily((l) => ({ ...l, family }));
    patch({ font_family: family, font_file: null, font_weight: family === "思源黑体 Medium" ? 500 : 700 });
  };
  const chooseProjectFont = (a: AssetRecord) => patch({ font_family: stem(a.name) || "Uploaded font", font_file: String(a.file_path ?? a.path ?? "") });
  const setSize = (v: number) => {
    const size = clamp(Math.round(v), 12, 1000);
    setLastFamily((l) => ({ ...l, size }));
    patch({ font_size: size });
  };
  const addText = () => {
    const id = s().addTextOverlay({
      text: pending.text,
      presetId: pending.style,
      atTime: sel.playhead,
      overlayTrackId: selectedOverlayTrackId,
      fontFamily: pending.font_family,
      fontFile: pending.font_file,
      fontSize: pending.font_size,
      fontWeight: pending.font_weight,
      lineHeight: pending.line_height,
      align: pending.align,
    });
    if (id) onShowText();
  };
  const importSubtitles = async (file: File | undefined) => {
    if (fileInput.current) fileInput.current.value = "";
    if (!file) return;
    setSubtitleMessage("");
    let content: string;
    try {
      content = await file.text();
    } catch {
      setSubtitleMessage("字幕文件读取失败");
      return;
    }
    const count = s().addSubtitleOverlays(content, { presetId: values.style, fontFamily: values.font_family, fontFile: values.font_file, fontSize: values.font_size });
    if (count > 0) onShowText();
    else setSubtitleMessage("未识别到有效字幕时间轴");
  };
  const hasSubtitles = overlaysOf(body).some((o) => o.type === "text" && metaOf(o).subtitle);
  const syncSubtitles = () =>
    s().applyTextPatchToSubtitles({
      preset_id: values.style,
      font_family: values.font_family,
      font_file: values.font_file ?? null,
      font_size: values.font_size,
      font_weight: values.font_weight,
      line_height: values.line_height,
      letter_spacing: 0,
      align: values.align,
      fill_color: validHexColor(values.fill_color),
    });
  const length = timelineLength(body);
  const durationMax = clamp(Math.max(60, length), 0.1, 86400);
  const displayTime = overlay ? clamp(numberOr(overlay.duration, 3), 0.1, durationMax) : 3;
  const builtin = BUILTIN.includes(values.font_family);
  const familySelect = (
    <label className="snipline-field-row">
      <span>字体</span>
      <select value={builtin ? values.font_family : "__project"} onChange={(e) => chooseBuiltin(e.target.value)} aria-label="字体">
        {!builtin && (
          <option value="__project" disabled>
            使用项目字体
          </option>
        )}
        {BUILTIN.map((f) => (
          <option key={f} value={f}>
            {f}
          </option>
        ))}
      </select>
    </label>
  );
  const sizeSlider = <PropertySlider label="字号" value={Math.round(values.font_size)} min={12} max={1000} reset={48} onChange={setSize} />;
  const fontButtons = assets.fontAssets.map((a) => (
    <button key={String(a.id)} type="button" className={`snipline-chip${values.font_file && values.font_file === a.file_path ? " is-active" : ""}`} onClick={() => chooseProjectFont(a)}>
      {stem(a.name) || "Uploaded font"}
    </button>
  ));
  const tv = overlay && body ? transitionValues(body, overlayRef(overlay), selectedTransitionId) : null;
  return (
    <div className="snipline-panel">
      <CollapsibleSection title="文字层">
        <div className="snipline-chip-row">
          <button type="button" className="btn btn-primary btn-sm" onClick={addText}>
            <Plus size={12} aria-hidden /> 添加文字
          </button>
          <button type="button" className="btn btn-secondary btn-sm" onClick={() => fileInput.current?.click()}>
            <Upload size={12} aria-hidden /> 导入字幕
          </button>
          <input ref={fileInput} type="file" hidden accept=".srt,.vtt,text/plain" data-testid="snipline-subtitle-input" onChange={(e) => void importSubtitles(e.target.files?.[0])} />
          <button type="button" className="btn btn-secondary btn-sm" disabled={!hasSubtitles} onClick={syncSubtitles}>
            同步全部字幕样式
          </button>
        </div>
        {subtitleMessage && (
          <p className="snipline-error-text" role="alert">
            {subtitleMessage}
          </p>
        )}
        <p className="snipline-note">文字会进入 T 轨，可在预览区拖动、缩放、旋转，并参与导出。</p>
      </CollapsibleSection>
      <CollapsibleSection title="文字内容">
        <textarea rows={4} className="snipline-textarea" aria-label="文字内容" style={{ fontFamily: values.font_family }} value={values.content} onChange={(e) => patch({ content: e.target.value })} />
        <div className="snipline-chip-row">
          {(
            [
              ["left", "左对齐", AlignLeft],
              ["center", "居中对齐", AlignCenter],
              ["right", "右对齐", AlignRight],
            ] as const
          ).map(([id, label, Icon]) => (
            <button key={id} type="button" className={`snipline-chip${values.align === id ? " is-active" : ""}`} aria-pressed={values.align === id} aria-label={label} title={label} onClick={() => patch({ align: id })}>
              <Icon size={12} aria-hidden />
            </button>
          ))}
        </div>
        {overlay && <PropertySlider label="素材显示时间 (s)" value={Number(displayTime.toFixed(2))} min={0.1} max={durationMax} reset={3} step={0.1} onChange={(v) => s().updateOverlay(String(overlay.id), { duration: clamp(v, 0.1, durationMax) })} />}
        {familySelect}
        {sizeSlider}
        <PropertySlider label="字重" value={values.font_weight} min={100} max={900} reset={700} step={100} onChange={(v) => patch({ font_weight: v })} />
        <PropertySlider label="行高" value={values.line_height} min={0.5} max={4} reset={1.2} step={0.05} onChange={(v) => patch({ line_height: v })} />
        <label className="snipline-field-row">
          <span>填充颜色</span>
          <input type="color" aria-label="填充颜色" value={validHexColor(values.fill_color) ?? "#ffffff"} onChange={(e) => patch({ fill_color: e.target.value.toLowerCase() })} />
        </label>
        <p className="snipline-note">在左侧“本地上传”导入 TTF / OTF / WOFF2 后，可在下方项目字体中选择并参与导出。</p>
        {fontButtons.length > 0 && <div className="snipline-chip-row">{fontButtons}</div>}
      </CollapsibleSection>
      {overlay && (
        <CollapsibleSection title="变换" defaultOpen={false}>
          <TransformEditor
            transform={overlayTransformAt(overlay, sel.playhead)}
            width={numberOr(body?.output?.width, 1920)}
            height={numberOr(body?.output?.height, 1080)}
            flipHorizontal={overlay.flip_horizontal === true}
            flipVertical={overlay.flip_vertical === true}
            onChange={(p) => s().updateOverlayTransformAtTime(String(overlay.id), sel.playhead, p)}
            onMirror={(p) => s().updateOverlay(String(overlay.id), p)}
          />
        </CollapsibleSection>
      )}
      <CollapsibleSection title="字体">
        {familySelect}
        {sizeSlider}
        <div className="snipline-inline">
          <strong>项目字体</strong>
          {values.font_file && (
            <button type="button" className="btn btn-ghost btn-sm" onClick={() => chooseBuiltin("微软雅黑")}>
              使用系统字体
            </button>
          )}
        </div>
        {fontButtons.length ? <div className="snipline-chip-row">{fontButtons}</div> : <p className="snipline-note">在左侧“本地上传”导入 TTF / OTF / WOFF2 后，可在这里分配给文字层并参与导出。</p>}
      </CollapsibleSection>
      {overlay && tv && (
        <CollapsibleSection title="素材过渡" defaultOpen={false}>
          <TransitionControls values={tv} labels={["进入过渡（总时长 s）", "退出过渡（总时长 s）"]} max={Math.max(0.05, Math.min(10, 2 * displayTime))} />
          <p className="snipline-note">与视频、图片共用同一过渡事件；连接相邻素材时，总时长以剪辑点为中心左右各占一半。</p>
        </CollapsibleSection>
      )}
      <CollapsibleSection title="风格预设" defaultOpen={false}>
        <div className="snipline-style-grid">
          {TEXT_STYLE_PRESETS.map((p) => (
            <button key={p.id} type="button" className={`snipline-style-card${values.style === p.id ? " is-active" : ""}`} aria-pressed={values.style === p.id} style={{ background: p.background }} onClick={() => chooseStyle(p.id)}>
              <span className="snipline-style-preview" style={{ color: p.fill }}>
                {p.sample}
              </span>
              <span className="snipline-style-label">{p.label}</span>
            </button>
          ))}
        </div>
      </CollapsibleSection>
    </div>
  );
}
