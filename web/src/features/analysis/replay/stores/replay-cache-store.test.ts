import { beforeEach, describe, expect, it, vi } from "vitest";
import { encodeReplayStream } from "../../../../../tests/support/replay-stream.mjs";
import { parseReplayBinary } from "../lib/binary-replay";

const api = vi.hoisted(() => ({ binary: vi.fn(), effects: vi.fn() }));
vi.mock("../api/fetch-replay", () => ({ fetchReplayBinary: api.binary, fetchReplayEffects: api.effects }));

const { MAX_READY_ENTRIES, replayCacheKey, sourceOfCache, useReplayCacheStore } = await import("./replay-cache-store");

const body = { path: "C:\\d\\m.dem", map_name: "de_mirage", start_tick: 1000, end_tick: 9000, tick_rate: 64, fps: 32, pov_player_name: null, pov_steamid64: null };
const replay = (metadata: Record<string, unknown> = {}) =>
  parseReplayBinary(encodeReplayStream({ sampleTicks: [1, 2], rows: [{ tick: 1, name: "a", team_num: 2 }], metadata: { fps: 32, ...metadata } }));

beforeEach(() => {
  api.binary.mockReset();
  api.effects.mockReset();
  useReplayCacheStore.setState({ entries: new Map(), activeKey: null, camerasByMap: new Map(), playbackSuspendEpoch: 0 });
});

describe("replay cache", () => {
  it("builds the cache key from the fingerprint, else the path", () => {
    expect(replayCacheKey({ path: "C:\\d\\m.dem", round: 7, startTick: 1000, endTick: 9000, fps: 32 })).toBe("C:\\d\\m.dem|v13|r7|t1000-9000|f32|tv1");
    expect(replayCacheKey({ fingerprint: "abc", path: "x", round: 1, startTick: 0, endTick: 5, fps: 32, transformVersion: 2 })).toBe("abc|v13|r1|t0-5|f32|tv2");
    expect(replayCacheKey({ round: 1, startTick: 0, endTick: 5, fps: 32 }).startsWith("unknown|")).toBe(true);
  });

  it.each([
    ["memory_hit", "memory"],
    ["disk_hit", "disk"],
    ["parquet_hit", "disk"],
    ["parquet_binary_hit", "binary"],
    ["fresh", "parsed"],
  ])("reads the frames cache %s as source %s", (frames, source) => {
    expect(sourceOfCache({ frames })).toBe(source);
  });

  it("joins two loads of one key into one request and serves the next call from memory", async () => {
    let release!: (v: unknown) => void;
    api.binary.mockReturnValue(new Promise((r) => (release = r)));
    const statusA = vi.fn();
    const statusB = vi.fn();
    const store = useReplayCacheStore.getState();
    const a = store.ensureReplay("k", body, { onStatus: statusA });
    const b = useReplayCacheStore.getState().ensureReplay("k", body, { onStatus: statusB });
    expect(a).toBe(b);
    expect(api.binary).toHaveBeenCalledTimes(1);
    expect(statusA.mock.calls).toEqual([[{ source: "parsed", shared: false }]]);
    expect(statusB.mock.calls).toEqual([[{ source: "loading", shared: true }]]);
    release(replay({ cache: { frames: "parquet_binary_hit" } }));
    const [ra, rb] = await Promise.all([a, b]);
    expect(ra).toBe(rb);
    expect(statusA).toHaveBeenLastCalledWith({ source: "binary", cache: { frames: "parquet_binary_hit" } });
    const entry = useReplayCacheStore.getState().getEntry("k")!;
    expect(entry).toMatchObject({ status: "ready", source: "binary", fps: 32 });
    expect(entry.sizeBytes).toBeGreaterThan(ra.frames.binaryByteLength!);
    const statusC = vi.fn();
    await useReplayCacheStore.getState().ensureReplay("k", body, { onStatus: statusC });
    expect(api.binary).toHaveBeenCalledTimes(1);
    expect(statusC).toHaveBeenCalledWith({ source: "binary", cache: { frames: "parquet_binary_hit" } });
  });

  it("fetches pending effects with the same body and merges them before storing", async () => {
    api.binary.mockResolvedValue(replay({ effects_pending: true, cache: { frames: "memory_hit", effects: "pending" } }));
    api.effects.mockResolvedValue({ effect_tracks: [{ id: "s1" }], effect_capabilities: { smoke_voxels: true } });
    const order: string[] = [];
    const result = await useReplayCacheStore.getState().ensureReplay("k", body, {
      onStatus: (s) => order.push(s.source),
      onEffects: (merged) => {
        order.push("effects");
        expect(useReplayCacheStore.getState().getEntry("k")!.status).toBe("loading");
        expect(merged.effect_tracks).toEqual([{ id: "s1" }]);
      },
    });
    expect(api.effects).toHaveBeenCalledWith(body);
    expect(order).toEqual(["parsed", "effects_loading", "effects", "memory"]);
    expect(result.cache).toEqual({ frames: "memory_hit", effects: "sidecar_ready" });
    expect(useReplayCacheStore.getState().getEntry("k")!.effectCapabilities).toEqual({ smoke_voxels: true });
  });

  it("stores a failure as an error entry with the answer's detail and keeps the active key", async () => {
    useReplayCacheStore.setState({ activeKey: "other" });
    api.binary.mockRejectedValue(Object.assign(new Error("Request failed"), { response: { data: { detail: "回放文件损坏" } } }));
    await expect(useReplayCacheStore.getState().ensureReplay("k", body)).rejects.toThrow("Request failed");
    expect(useReplayCacheStore.getState().getEntry("k")).toMatchObject({ status: "error", error: "回放文件损坏", frames: null, sizeBytes: 0 });
    expect(useReplayCacheStore.getState().activeKey).toBe("k");
    // a later ask starts a new load over the error entry
    api.binary.mockResolvedValue(replay());
    await useReplayCacheStore.getState().ensureReplay("k", body);
    expect(useReplayCacheStore.getState().getEntry("k")!.status).toBe("ready");
  });

  it("evicts the oldest ready entries past 64 but never the active one", () => {
    const ready = (at: number, size = 10) => ({ status: "ready", lastAccessAt: at, sizeBytes: size, frames: [] }) as never;
    const fill = (n: number) => new Map(Array.from({ length: n }, (_, i) => [`k${i}`, ready(i + 1)]));
    useReplayCacheStore.setState({ entries: fill(MAX_READY_ENTRIES + 1), activeKey: "k0" });
    useReplayCacheStore.getState().evictIfNeeded();
    expect(useReplayCacheStore.getState().entries.size).toBe(MAX_READY_ENTRIES + 1);

    useReplayCacheStore.setState({ entries: fill(MAX_READY_ENTRIES + 2), activeKey: "k5" });
    useReplayCacheStore.getState().evictIfNeeded();
    expect([...useReplayCacheStore.getState().entries.keys()].slice(0, 2)).toEqual(["k2", "k3"]);

    const big = new Map([["old", ready(1, 100_000_000)], ["mid", ready(2, 100_000_000)], ["new", ready(3, 10)]]);
    useReplayCacheStore.setState({ entries: big, activeKey: "new" });
    useReplayCacheStore.getState().evictIfNeeded();
    expect([...useReplayCacheStore.getState().entries.keys()]).toEqual(["mid", "new"]);
  });

  it("keeps cameras per trimmed, lower-cased map name with numeric fallbacks", () => {
    const store = useReplayCacheStore.getState();
    store.setCamera("  ", { fitScale: 2 });
    expect(useReplayCacheStore.getState().camerasByMap.size).toBe(0);
    store.setCamera(" De_Mirage ", { fitScale: 0, userZoom: 2, offsetX: Number.NaN, offsetY: 4 });
    expect(useReplayCacheStore.getState().getCamera("de_mirage")).toEqual({ fitScale: 1, userZoom: 2, offsetX: 0, offsetY: 4 });
    expect(useReplayCacheStore.getState().getCamera("")).toBeNull();
    store.requestSuspendPlayback();
    expect(useReplayCacheStore.getState().playbackSuspendEpoch).toBe(1);
  });
});
