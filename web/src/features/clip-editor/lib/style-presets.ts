// Bodies of the style presets the editor saves: colour grade, transition rhythm and packaging bundle.
import { type Body, clipsOf, deepClone, findClip, overlaysOf, tracksOf } from "./body-utils";
import type { ColorAdjust, TextStyle } from "./project-body";
import { clamp, numberOr } from "../../../lib/numbers";
import { resolvedTransitions, transitionSpec } from "./transitions";
import { isRecord } from "../../../lib/api/narrow";

export const PRESET_KINDS = [
  { id: "color_grade", zh: "调色预设", en: "Color grade" },
  { id: "transition_rhythm", zh: "转场节奏", en: "Transition rhythm" },
  { id: "packaging_bundle", zh: "组合包装", en: "Packaging bundle" },
] as const;

const adj = (v: unknown) => clamp(numberOr(v, 0), -100, 100);

function gradeOf(color: ColorAdjust | null | undefined) {
  return {
    brightness: adj(color?.brightness),
    contrast: adj(color?.contrast),
    saturation: adj(color?.saturation),
    filter_preset: color?.filter_preset ?? null,
    apply_to: "v1_main",
  };
}

function v1Color(body: Body): ColorAdjust | null {
  const v1 = tracksOf(body).find((t) => t.id === "v1" && !t.hidden);
  const recordings = clipsOf(v1).filter((c) => c.source_type === "recorded_clip");
  const withColor = recordings.find((c) => isRecord(c.color));
  return withColor?.color ?? recordings[0]?.color ?? null;
}

export function colorGradeBody(body: Body, selectedClipId: string | null = null) {
  const selected = selectedClipId ? findClip(body, selectedClipId)?.clip : null;
  return gradeOf(isRecord(selected?.color) ? selected.color : v1Color(body));
}

export function transitionRhythmBody(body: Body) {
  const first = resolvedTransitions(body).find((r) => r.from?.kind === "clip" && r.to?.kind === "clip");
  const spec = transitionSpec(first?.type ?? "fade", first?.duration_sec ?? 0.4);
  return { default_type: spec.type, default_duration_sec: spec.duration_sec, flash_every_n: null, flash_type: "flash" };
}

export function packagingBundleBody(body: Body) {
  const text = overlaysOf(body).find((o) => o?.type === "text");
  const t: TextStyle = isRecord(text?.text) ? text.text : {};
  const fill = typeof t.fill_color === "string" && /^#[0-9a-f]{6}$/i.test(t.fill_color) ? t.fill_color.toLowerCase() : null;
  const text_styles = text
    ? [
        {
          preset_id: t.preset_id ?? null,
          font_family: t.font_family || "微软雅黑",
          font_file: t.font_file ?? null,
          font_size: clamp(numberOr(t.font_size, 48), 12, 1000),
          font_weight: clamp(numberOr(t.font_weight, 700), 100, 900),
          line_height: clamp(numberOr(t.line_height, 1.2), 0.5, 4),
          letter_spacing: 0,
          align: t.align && ["left", "center", "right"].includes(t.align) ? t.align : "center",
          fill_color: fill,
          content_template: t.content || "{{player_name}}",
        },
      ]
    : [];
  return {
    color_grade: gradeOf(v1Color(body)),
    transition_rhythm: transitionRhythmBody(body),
    text_styles,
    audio_mix: { master_volume: clamp(numberOr(body.audio?.master_volume, 1), 0, 2), bgm: isRecord(body.audio?.bgm) ? deepClone(body.audio.bgm) : null },
  };
}

export function presetBody(kind: string, body: Body, selectedClipId: string | null) {
  if (kind === "transition_rhythm") return transitionRhythmBody(body);
  if (kind === "packaging_bundle") return packagingBundleBody(body);
  return colorGradeBody(body, selectedClipId);
}
