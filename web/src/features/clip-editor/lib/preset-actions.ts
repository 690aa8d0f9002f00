// Saving, applying and deleting the editor's style presets.
import type { SniplineApi } from "../api/snipline-api";
import type { EditorProjectStore } from "../stores/use-editor-project-store";
import type { EditorStore } from "../stores/use-editor-store";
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
  const list = async (): Promise<PresetOutcome<Record<string, unknown>[]>> => {
    try {
      const answer = await api.listPresets({ limit: 200 });
      return { ok: true, value: Array.isArray(answer?.items) ? answer.items : [] };
    } catch {
      return { ok: false, failure: "load" };
    }
  };
  return {
    list,
    async save(name: string, kind = "color_grade"): Promise<PresetOutcome<Record<string, unknown>[]> | null> {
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
        if (!answer?.project_body || typeof answer.project_body !== "object") return { ok: false, failure: "apply" };
        editor.getState().mutateProject(() => answer.project_body);
        const warnings = Array.isArray(answer.warnings) ? answer.warnings : [];
        return { ok: true, value: warnings.map((w: unknown) => (w && typeof w === "object" ? String((w as Record<string, unknown>).message ?? "") : String(w))).filter(Boolean) };
      } catch {
        return { ok: false, failure: "apply" };
      }
    },
    async remove(presetId: unknown, confirmed: boolean): Promise<PresetOutcome<Record<string, unknown>[]> | null> {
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
