// Test routes of the clip editor (Snipline).
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { sniplineAsset } from "./editor-fixtures.mjs";
import { exportJobPoller } from "./montage-routes.mjs";

const CLIP_WEBM = readFileSync(fileURLToPath(new URL("../fixtures/media/clip.webm", import.meta.url)));
const FONT = readFileSync(fileURLToPath(new URL("../../public/fonts/Inter-Regular.otf", import.meta.url)));

export function editorRoutes(state) {
  const jobAt = exportJobPoller(state);
  return [
    ["GET", /^\/api\/snipline\/projects$/, () => [200, { items: Object.values(state.sniplineProjects).map(({ id, name, updated_at }) => ({ id, name, updated_at })) }]],
    ["GET", /^\/api\/snipline\/projects\/(\d+)$/, ({ match }) => {
      const project = state.sniplineProjects[match[1]];
      return project ? [200, project] : [404, { detail: "project not found" }];
    }],
    ["POST", /^\/api\/snipline\/projects$/, ({ body }) => {
      const id = state.nextSniplineId++;
      state.sniplineProjects[id] = { id, name: body?.name, body: body?.body ?? { schema_version: 3 }, updated_at: "2026-12-01T09:00:00" };
      return [200, state.sniplineProjects[id]];
    }],
    ["GET", /^\/api\/snipline\/assets$/, () => [200, { items: state.sniplineAssets, total: state.sniplineAssets.length }]],
    ["POST", /^\/api\/snipline\/assets\/validate$/, () => [200, { items: state.sniplineUnavailable }]],
    ["POST", /^\/api\/snipline\/assets\/link$/, ({ body }) => {
      const items = (body?.paths ?? []).map((path) => {
        const name = String(path).split(/[\\/]/).pop();
        const ext = name.split(".").pop().toLowerCase();
        const kind = ["mp3", "wav", "m4a", "ogg"].includes(ext) ? "audio" : ["png", "jpg", "webp", "gif"].includes(ext) ? "image" : ["ttf", "otf", "woff2"].includes(ext) ? "font" : "video";
        return sniplineAsset(state.nextSniplineAssetId++, { name, kind, file_path: path });
      });
      state.sniplineAssets = [...state.sniplineAssets, ...items];
      return [200, { items }];
    }],
    ["POST", /^\/api\/snipline\/assets\/link-recording$/, ({ body }) => {
      const clip = state.recordedClips.find((c) => c.id === Number(body?.recording_id));
      if (!clip) return [404, { detail: "recording not found" }];
      const asset = sniplineAsset(state.nextSniplineAssetId++, { name: `clip_${clip.id}.mp4`, file_path: clip.output_path, duration_sec: clip.duration_sec, fps: clip.fps, origin_type: "quorvis_recording", origin_ref: clip.id, origin_metadata: clip });
      state.sniplineAssets = [...state.sniplineAssets, asset];
      return [200, asset];
    }],
    ["POST", /^\/api\/snipline\/assets\/(\d+)\/relink$/, ({ match, body }) => {
      const asset = state.sniplineAssets.find((a) => a.id === Number(match[1]));
      if (!asset) return [404, { detail: "asset not found" }];
      Object.assign(asset, { file_path: body?.path, source_status: "available" });
      return [200, asset];
    }],
    ["DELETE", /^\/api\/snipline\/assets\/(\d+)$/, ({ match }) => {
      state.sniplineAssets = state.sniplineAssets.filter((a) => a.id !== Number(match[1]));
      return [200, {}];
    }],
    ["GET", /^\/api\/snipline\/assets\/(\d+)\/metadata$/, ({ match }) => [200, state.sniplineAssets.find((a) => a.id === Number(match[1])) ?? {}]],
    ["GET", /^\/api\/snipline\/assets\/(\d+)\/stream$/, () => [200, CLIP_WEBM]],
    ["POST", /^\/api\/snipline\/assets\/(\d+)\/preview\/request$/, ({ match, body }) => {
      const index = Math.floor(Number(body?.time_sec ?? 0) / 4);
      return [200, { status: "ready", requested_segment: index, segment_start_sec: index * 4, segment_end_sec: index * 4 + 4, segment_url: `/api/snipline/assets/${match[1]}/segments/${index}.webm` }];
    }],
    ["GET", /^\/api\/snipline\/assets\/(\d+)\/segments\/(\d+)\.webm$/, () => [200, CLIP_WEBM]],
    ["GET", /^\/api\/snipline\/assets\/(\d+)\/preview\/audio$/, () => [200, CLIP_WEBM]],
    ["GET", /^\/api\/recorded-clips\/(\d+)\/stream$/, () => [200, CLIP_WEBM]],
    ["GET", /^\/api\/(snipline\/assets|recorded-clips)\/(\d+)\/waveform$/, ({ query }) => {
      const n = Number(query.get("buckets") || 64);
      return [200, { peaks: Array.from({ length: n }, (_, i) => Math.abs(Math.sin(i / 3))), start_sec: Number(query.get("start_sec") || 0), end_sec: Number(query.get("end_sec") || 3) }];
    }],
    ["PATCH", /^\/api\/recorded-clips\/(\d+)\/duration$/, () => [200, {}]],
    ["POST", /^\/api\/snipline\/export\/start$/, ({ body }) => {
      const id = `s${state.nextSniplineAssetId++}`;
      state.montageExportJobs[id] = { polls: 0, base: { export_id: id, output_path: body?.output_path } };
      return [200, { export_id: id, status: "queued", stage: "queued", progress: 0, output_path: body?.output_path }];
    }],
    ["GET", /^\/api\/snipline\/exports\/([\w-]+)$/, ({ match }) => {
      const job = jobAt(match[1]);
      return job ? [200, job] : [404, { detail: "not found" }];
    }],
    ["POST", /^\/api\/snipline\/exports\/([\w-]+)\/cancel$/, ({ match }) => {
      const job = state.montageExportJobs[match[1]];
      if (!job) return [404, { detail: "not found" }];
      state.montageExportScript = ["cancelled"];
      job.polls = 0;
      return [200, { ...job.base, status: "cancelling" }];
    }],
    ["GET", /^\/api\/snipline\/exports$/, () => [200, { items: state.sniplineExports, total: state.sniplineExports.length }]],
    ["POST", /^\/api\/config\/detect-encoder$/, () => [200, state.sniplineEncoder]],
    ["GET", /^\/api\/snipline\/presets$/, () => [200, { items: state.sniplinePresets }]],
    ["POST", /^\/api\/snipline\/presets\/(\d+)\/apply$/, ({ body }) => [200, { project_body: body?.project_body, warnings: state.sniplinePresetWarnings ?? [] }]],
    ["POST", /^\/api\/snipline\/projects\/batch-delete$/, ({ body }) => {
      const ids = (body?.ids ?? []).map(String);
      for (const id of ids) delete state.sniplineProjects[id];
      return [200, { deleted: ids.length }];
    }],
    ["DELETE", /^\/api\/snipline\/projects\/(\d+)$/, ({ match }) => {
      delete state.sniplineProjects[match[1]];
      return [200, {}];
    }],
    ["GET", /^\/api\/snipline\/proxy-cache$/, () => [200, state.sniplineProxyCache]],
    ["GET", /^\/api\/snipline\/projects\/(\d+)\/snapshots$/, ({ match }) => [200, { items: (state.sniplineSnapshots?.[match[1]] ?? []).map(({ body, ...row }) => row) }]],
    ["POST", /^\/api\/snipline\/projects\/(\d+)\/snapshots\/([\w-]+)\/restore$/, ({ match }) => {
      const project = state.sniplineProjects[match[1]];
      const snapshot = (state.sniplineSnapshots?.[match[1]] ?? []).find((s) => String(s.id) === match[2]);
      if (!project || !snapshot) return [404, { detail: "snapshot not found" }];
      Object.assign(project, { body: snapshot.body, updated_at: "2026-12-01T11:00:00" });
      return [200, project];
    }],
    ["POST", /^\/api\/snipline\/projects\/(\d+)\/project-file\/export$/, ({ match, body }) => {
      const project = state.sniplineProjects[match[1]];
      if (!project) return [404, { detail: "project not found" }];
      const filename = `${project.name || "project"}.snipline`;
      const folder = String(body?.destination ?? "");
      return [200, { saved_path: folder ? `${folder}\\${filename}` : "", download_url: `/api/snipline/projects/${match[1]}/project-file/download`, filename }];
    }],
    ["GET", /^\/api\/snipline\/projects\/(\d+)\/project-file\/download$/, ({ match }) => {
      const project = state.sniplineProjects[match[1]];
      return project ? [200, { format: "snipline-project", version: 1, name: project.name, body: project.body }] : [404, { detail: "project not found" }];
    }],
    ["POST", /^\/api\/snipline\/projects\/project-file\/import$/, ({ parts }) => {
      const file = parts.find((p) => p.name === "file");
      if (!file) return [422, { detail: "file is required" }];
      const id = state.nextSniplineId++;
      state.sniplineProjects[id] = { id, name: String(file.filename ?? "imported").replace(/\.snipline$/, ""), body: { schema_version: 3 }, updated_at: "2026-12-01T09:00:00" };
      return [200, state.sniplineProjects[id]];
    }],
    ["POST", /^\/api\/snipline\/assets\/generated$/, ({ parts, query }) => {
      const file = parts.find((p) => p.name === "file");
      if (!file) return [422, { detail: "file is required" }];
      const duration = Number(query.get("client_duration_sec"));
      const asset = sniplineAsset(state.nextSniplineAssetId++, { name: file.filename || "generated.webm", file_path: `D:\\Snipline\\generated\\${file.filename || "generated.webm"}`, origin_type: "generated", ...(Number.isFinite(duration) && duration > 0 ? { duration_sec: duration } : {}) });
      state.sniplineAssets = [...state.sniplineAssets, asset];
      return [200, asset];
    }],
    ["GET", /^\/api\/snipline\/fonts\/([^/]+)$/, () => [200, FONT]],
    ["POST", /^\/api\/snipline\/presets$/, ({ body }) => {
      const preset = { id: state.nextSniplineAssetId++, name: body?.name, kind: body?.kind, body: body?.body, source_project_id: body?.source_project_id ?? null, created_at: "2026-12-01T09:00:00" };
      state.sniplinePresets = [preset, ...state.sniplinePresets];
      return [200, preset];
    }],
    ["DELETE", /^\/api\/snipline\/presets\/(\d+)$/, ({ match }) => {
      const before = state.sniplinePresets.length;
      state.sniplinePresets = state.sniplinePresets.filter((p) => p.id !== Number(match[1]));
      return before === state.sniplinePresets.length ? [404, { detail: "preset not found" }] : [200, {}];
    }],
    ["PATCH", /^\/api\/snipline\/proxy-cache\/settings$/, ({ body }) => {
      state.sniplineProxyCache = { ...state.sniplineProxyCache, resolution: Number(body?.resolution) || state.sniplineProxyCache.resolution };
      return [200, state.sniplineProxyCache];
    }],
    ["POST", /^\/api\/snipline\/proxy-cache\/regenerate$/, () => {
      state.sniplineProxyCache = { ...state.sniplineProxyCache, proxy_bytes: 0, proxy_files: 0 };
      return [200, state.sniplineProxyCache];
    }],
    ["POST", /^\/api\/snipline\/proxy-cache\/cleanup$/, () => {
      const removed = { removed_files: state.sniplineProxyCache.orphan_files, removed_bytes: state.sniplineProxyCache.orphan_bytes };
      state.sniplineProxyCache = { ...state.sniplineProxyCache, orphan_bytes: 0, orphan_files: 0 };
      return [200, { ...state.sniplineProxyCache, ...removed }];
    }],

    ["PATCH", /^\/api\/snipline\/projects\/(\d+)$/, ({ match, body }) => {
      const project = state.sniplineProjects[match[1]];
      if (!project) return [404, { detail: "project not found" }];
      Object.assign(project, { name: body?.name, body: body?.body, updated_at: "2026-12-01T10:00:00" });
      return [200, project];
    }],
  ];
}
