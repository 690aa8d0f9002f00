// The only way page code reaches the desktop shell. Null outside the desktop build.
import { ipc as bootIpc } from "./boot-env";
import { WINDOW_RESIZED_EVENT, type DesktopIpc } from "./desktop-ipc";
import { tNow } from "./i18n/use-t";

export type UpdateEvent =
  | { event: "Started"; data?: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: unknown };

// One found update, as the updater plugin hands it over.
export interface UpdateHandle {
  version: string;
  body?: string | null;
  rawJson?: Record<string, unknown> | null;
  download(onEvent: (event: UpdateEvent) => void): Promise<void>;
  install(): Promise<void>;
  close(): Promise<void>;
}

export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: { name: string; extensions: string[] }[];
  properties?: string[];
}

export interface DesktopBridge {
  minimize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  startDragging(): Promise<void>;
  isMaximized(): Promise<boolean>;
  onMaximizeChange(callback: (maximized: boolean) => void): () => void;
  getVersion(): Promise<string>;
  checkForUpdate(): Promise<UpdateHandle | null>;
  relaunch(): Promise<void>;
  readLegacyUiState(): Promise<unknown>;
  resolveDroppedFilePaths(files: ArrayLike<unknown>): Promise<string[]>;
  writeClipboardText(text?: string): Promise<void>;
  launchCs2Inspect(hex?: string): Promise<void>;
  showOpenDialog(options: OpenDialogOptions): Promise<{ canceled: boolean; filePaths: string[] }>;
  chooseDemoFiles(): Promise<string[]>;
  chooseDirectory(defaultPath?: string, title?: string): Promise<string>;
  showItemInFolder(path: unknown): Promise<boolean>;
  openExternal(address: string): Promise<void>;
}

const DROPPED_FILES_GLOBAL = "__SNIPLINE_DROPPED_FILES__";

function droppedFilesMap(): Record<string, unknown> {
  const g = globalThis as unknown as Record<string, Record<string, unknown> | undefined>;
  if (!g[DROPPED_FILES_GLOBAL]) g[DROPPED_FILES_GLOBAL] = Object.create(null) as Record<string, unknown>;
  return g[DROPPED_FILES_GLOBAL]!;
}

function asPaths(value: unknown): string[] {
  if (Array.isArray(value)) return value.filter((v): v is string => typeof v === "string");
  if (typeof value === "string") return [value];
  return [];
}

export function createDesktopBridge(ipc: DesktopIpc): DesktopBridge {
  const win = (command: string) => () => ipc.invoke(`plugin:window|${command}`, { label: "main" }).then(() => undefined);
  let dropCounter = 0;

  const bridge: DesktopBridge = {
    minimize: win("minimize"),
    toggleMaximize: win("toggle_maximize"),
    close: win("close"),
    startDragging: win("start_dragging"),
    isMaximized: async () => Boolean(await ipc.invoke("plugin:window|is_maximized", { label: "main" })),
    onMaximizeChange: (callback) => {
      let active = true;
      let unlisten: (() => void) | null = null;
      ipc
        .listen(WINDOW_RESIZED_EVENT, () => {
          bridge.isMaximized().then((m) => active && callback(m), () => undefined);
        })
        .then((fn) => (active ? (unlisten = fn) : fn()), () => undefined);
      return () => {
        active = false;
        unlisten?.();
      };
    },
    getVersion: async () => String(await ipc.invoke("plugin:app|version")),
    checkForUpdate: async () => {
      const found = (await ipc.invoke("plugin:updater|check")) as
        | { rid: number; version: string; body?: string | null; rawJson?: Record<string, unknown> | null }
        | null
        | undefined;
      if (!found) return null;
      const rid = found.rid;
      return {
        version: found.version,
        body: found.body ?? null,
        rawJson: found.rawJson ?? null,
        download: (onEvent) => ipc.invoke("plugin:updater|download", { rid, onEvent }).then(() => undefined),
        install: () => ipc.invoke("plugin:updater|install", { rid }).then(() => undefined),
        close: () => ipc.invoke("plugin:resources|close", { rid }).then(() => undefined),
      };
    },
    relaunch: () => ipc.invoke("plugin:process|restart").then(() => undefined),
    readLegacyUiState: () => ipc.invoke("read_legacy_ui_state"),
    resolveDroppedFilePaths: async (files) => {
      if (!files || files.length === 0) return [];
      dropCounter += 1;
      const token = `${Date.now().toString(36)}_${dropCounter.toString(36)}`;
      const map = droppedFilesMap();
      map[token] = files;
      try {
        const answer = await ipc.invoke("resolve_dropped_file_paths", { token });
        return Array.isArray(answer) ? (answer as string[]) : [];
      } finally {
        delete map[token];
      }
    },
    writeClipboardText: (text) => ipc.invoke("plugin:clipboard-manager|write_text", { text: text ?? "" }).then(() => undefined),
    launchCs2Inspect: (hex) => ipc.invoke("launch_cs2_inspect", { hex: hex ?? "" }).then(() => undefined),
    showOpenDialog: async (options) => {
      const properties = options.properties ?? [];
      const answer = await ipc.invoke("plugin:dialog|open", {
        options: {
          title: options.title,
          defaultPath: options.defaultPath,
          filters: options.filters,
          directory: properties.includes("openDirectory"),
          multiple: properties.includes("multiSelections"),
        },
      });
      const filePaths = asPaths(answer);
      return { canceled: filePaths.length === 0, filePaths };
    },
    chooseDemoFiles: async () => {
      try {
        const result = await bridge.showOpenDialog({
          title: tNow("app.desktop.selectDemo"),
          filters: [{ name: "CS2 Demo", extensions: ["dem"] }],
          properties: ["openFile", "multiSelections"],
        });
        return result.canceled ? [] : result.filePaths;
      } catch {
        return [];
      }
    },
    chooseDirectory: async (defaultPath, title) => {
      try {
        const trimmed = (defaultPath ?? "").trim();
        const result = await bridge.showOpenDialog({
          title: title ?? tNow("app.desktop.selectFolder"),
          ...(trimmed ? { defaultPath: trimmed } : {}),
          properties: ["openDirectory"],
        });
        return result.canceled ? "" : result.filePaths[0] ?? "";
      } catch {
        return "";
      }
    },
    showItemInFolder: async (path) => {
      if (typeof path !== "string" || path.trim() === "") return false;
      try {
        await ipc.invoke("plugin:opener|reveal_item_in_dir", { paths: [path.trim()] });
        return true;
      } catch {
        return false;
      }
    },
    openExternal: (address) => ipc.invoke("plugin:opener|open_url", { url: address }).then(() => undefined),
  };
  return bridge;
}

export const desktopBridge: DesktopBridge | null = bootIpc ? createDesktopBridge(bootIpc) : null;
