// Saving, applying and deleting the editor's style presets.
import type { PresetRecord } from "../../../lib/api/snipline";
import type { SniplineApi } from "../api/snipline-api";
import type { EditorProjectStore } from "../stores/use-editor-project-store";
import type { EditorStore } from "../stores/use-editor-store";
import { normalizeProjectBody } from "./project-schema";
import { presetBody } from "./style-presets";

export const PRESET_FAILURES = {
  load: { zh: "无法加载预设", en: "Unable to load presets" },
  save: { zh: "保存预设失败", en: "Could not save preset" },
  apply: { zh: "应用预设失败", en: "Could not apply preset" },
  delete: { zh: "删除预设失败", en: "Could not delete preset" },
} as const;

export const deletePresetQuestion = (name: string) => ({ zh: `确定删除预设“${name}”吗？`, en: `Delete preset “${name}”?` });

export type PresetOutcome<T = unknown> = { ok: true; value: T } | { ok: false; failure: keyof typeof PRESET_FAILURES };

export function createPresetActions({ api, project, editor }: { api: SniplineApi; project: EditorProjectStore; editor: EditorStore }) {
  const list = async (): Promise<PresetOutcome<PresetRecord[]>> => {
    try {
      return { ok: true, value: await api.listPresets({ limit: 200 }) };
    } catch {
      return { ok: false, failure: "load" };
    }
  };
  return {
    list,
    async save(name: string, kind = "color_grade"): Promise<PresetOutcome<PresetRecord[]> | null> {
      const clean = name.trim();
      const body = project.getState().body;
      if (!clean || !body) return null;
      try {
        await api.createPreset({ name: clean, kind, body: presetBody(kind, body, editor.getState().selectedClipId), source_project_id: project.getState().projectId ?? null });
      } catch {
        return { ok: false, failure: "save" };
      }
      return list();
    },
    async apply(presetId: unknown): Promise<PresetOutcome<string[]>> {
      const s = project.getState();
      if (!s.body) return { ok: false, failure: "apply" };
      try {
        const answer = await api.applyPreset(presetId, { project_id: s.projectId ?? null, project_body: s.body });
        if (!answer.project_body) return { ok: false, failure: "apply" };
        // The changed body is read like any other incoming body; one the editor cannot open fails the apply.
        const next = normalizeProjectBody(answer.project_body).body;
        editor.getState().mutateProject(() => next);
        return { ok: true, value: answer.warnings };
      } catch {
        return { ok: false, failure: "apply" };
      }
    },
    async remove(presetId: unknown, confirmed: boolean): Promise<PresetOutcome<PresetRecord[]> | null> {
      if (!confirmed) return null;
      try {
        await api.deletePreset(presetId);
      } catch {
        return { ok: false, failure: "delete" };
      }
      return list();
    },
  };
}
