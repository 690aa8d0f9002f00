import axios from "axios";
import { describe, expect, it } from "vitest";
import { absoluteBackendUrl, createSniplineApi } from "./snipline-api";
import { looseBody } from "../../../test-support/loose-body";

// An HTTP client whose adapter records the request and answers with a given body.
function recordingClient(answer: unknown) {
  const seen: { method?: string; url?: string; params?: unknown; data?: unknown }[] = [];
  const client = axios.create({
    baseURL: "/api",
    adapter: async (config) => {
      seen.push({ method: config.method, url: config.url, params: config.params, data: config.data ? JSON.parse(config.data as string) : undefined });
      return { data: answer, status: 200, statusText: "OK", headers: {}, config };
    },
  });
  return { client, seen };
}

describe("editor backend client", () => {
  it("makes backend addresses absolute only on a desktop origin", () => {
    expect(absoluteBackendUrl("/api/seg/1.mp4", "http://127.0.0.1:19871")).toBe("http://127.0.0.1:19871/api/seg/1.mp4");
    expect(absoluteBackendUrl("/api/seg/1.mp4", "")).toBe("/api/seg/1.mp4");
    expect(absoluteBackendUrl("http://x/y", "http://127.0.0.1:19871")).toBe("http://x/y");
    expect(absoluteBackendUrl("", "o")).toBeNull();
  });

  it("sends preview requests with times not below zero and returns absolute segment addresses", async () => {
    const { client, seen } = recordingClient({ status: "ready", segment_url: "/api/snipline/seg/3" });
    const api = createSniplineApi(client, "http://127.0.0.1:19871");
    const answer = await api.requestAssetPreview({ assetId: "a/b", timeSec: -3 });
    expect(seen[0]).toEqual({ method: "post", url: "/snipline/assets/a%2Fb/preview/request", params: undefined, data: { time_sec: 0, look_ahead_sec: 12, priority: "interactive", retry: false } });
    expect(answer.segment_url).toBe("http://127.0.0.1:19871/api/snipline/seg/3");
  });

  it("adds the project id to asset and export lists only when given", async () => {
    const { client, seen } = recordingClient({ items: [] });
    const api = createSniplineApi(client, "");
    await api.listAssets();
    await api.listAssets({ projectId: 4 });
    await api.listExports({ projectId: 4 });
    expect(seen.map((s) => s.params)).toEqual([{ limit: 500, offset: 0 }, { limit: 500, offset: 0, project_id: 4 }, { limit: 8, offset: 0, project_id: 4 }]);
  });

  it("asks for waveform tiles through the shared client and reads their peaks", async () => {
    const { client, seen } = recordingClient({ peaks: [0.5, "x", -1], start_sec: 1, end_sec: 2 });
    const answer = await createSniplineApi(client, "").getWaveform("/snipline/assets/7/waveform?buckets=16&start_sec=1");
    expect(seen[0]).toMatchObject({ method: "get", url: "/snipline/assets/7/waveform?buckets=16&start_sec=1" });
    expect(answer).toEqual({ peaks: [0.5, 0, -1], start_sec: 1, end_sec: 2 });
  });

  it("posts presets for the whole project", async () => {
    const { client, seen } = recordingClient({ project_body: {} });
    await createSniplineApi(client, "").applyPreset(9, { project_id: 2, project_body: looseBody({ schema_version: 3 }) });
    expect(seen[0]).toMatchObject({ url: "/snipline/presets/9/apply", data: { project_id: 2, project_body: { schema_version: 3 }, scope: "project" } });
  });
});
