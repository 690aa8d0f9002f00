import type { AxiosAdapter, InternalAxiosRequestConfig } from "axios";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryStorage } from "../../test-support/memory-storage";

interface Sent {
  method?: string;
  url?: string;
  data?: unknown;
  locale?: unknown;
}

// Loads a fresh locale store with the given storage, installer global and backend answers.
async function loadStore({ stored = {}, install, fail = false }: { stored?: Record<string, string>; install?: unknown; fail?: boolean } = {}) {
  vi.resetModules();
  const storage = new MemoryStorage();
  for (const [k, v] of Object.entries(stored)) storage.setItem(k, v);
  Object.defineProperty(globalThis, "localStorage", { value: storage, configurable: true });
  Object.defineProperty(globalThis, "window", { value: { __CS2_INSTALL_LOCALE__: install }, configurable: true });
  const { apiClient } = await import("../api-client");
  const sent: Sent[] = [];
  const adapter: AxiosAdapter = async (config: InternalAxiosRequestConfig) => {
    sent.push({ method: config.method, url: config.url, data: config.data ? JSON.parse(config.data) : undefined, locale: config.headers.get("X-CS2-Quorvis-Locale") });
    if (fail) throw Object.assign(new Error("backend down"), { config });
    return { data: {}, status: 200, statusText: "OK", headers: {}, config };
  };
  apiClient.defaults.adapter = adapter;
  const { useLocaleStore } = await import("./locale-store");
  return { store: useLocaleStore, storage, sent };
}

describe("locale store", () => {
  beforeEach(() => vi.spyOn(console, "info").mockImplementation(() => undefined));
  afterEach(() => {
    delete (globalThis as { localStorage?: Storage }).localStorage;
    delete (globalThis as { window?: unknown }).window;
    vi.restoreAllMocks();
  });

  it("starts from the stored setting and hydrates from the backend's", async () => {
    const { store, storage } = await loadStore({ stored: { "cs2-quorvis.locale": "en" } });
    expect(store.getState()).toMatchObject({ locale: "en", effectiveLocale: "en", hydrated: false });
    await store.getState().hydrate("de");
    expect(store.getState()).toMatchObject({ locale: "auto", hydrated: true });
    expect(storage.getItem("cs2-quorvis.locale")).toBe("auto");
  });

  it("applies a pending installer choice, saves it and remembers it once saved", async () => {
    const { store, storage, sent } = await loadStore({ install: { id: "en-1", locale: "en" } });
    expect(store.getState().locale).toBe("en");
    await store.getState().hydrate("zh");
    expect(sent).toEqual([{ method: "put", url: "config", data: { locale: "en" }, locale: "en" }]);
    expect(storage.getItem("cs2-quorvis.applied-install")).toBe("en-1");
    expect(store.getState()).toMatchObject({ locale: "en", persistenceError: null });
  });

  it("marks the installer choice applied without a save when the backend already holds it", async () => {
    const { store, storage, sent } = await loadStore({ install: { id: "zh-9", locale: "zh" } });
    await store.getState().hydrate("zh");
    expect(sent).toEqual([]);
    expect(storage.getItem("cs2-quorvis.applied-install")).toBe("zh-9");
  });

  it("keeps a failed installer save pending and reports it", async () => {
    const { store, storage } = await loadStore({ install: { id: "en-1", locale: "en" }, fail: true });
    await store.getState().hydrate("zh");
    expect(store.getState().locale).toBe("en");
    expect(store.getState().persistenceError).toBeInstanceOf(Error);
    expect(storage.getItem("cs2-quorvis.applied-install")).toBeNull();
  });

  it("restores the previous setting when saving a new one fails", async () => {
    const { store, storage, sent } = await loadStore({ stored: { "cs2-quorvis.locale": "zh" }, fail: true });
    await expect(store.getState().setLocale("en")).rejects.toThrow("backend down");
    expect(sent[0]).toMatchObject({ data: { locale: "en" }, locale: "en" });
    expect(store.getState()).toMatchObject({ locale: "zh", effectiveLocale: "zh" });
    expect(store.getState().persistenceError).toBeInstanceOf(Error);
    expect(storage.getItem("cs2-quorvis.locale")).toBe("zh");
  });
});
