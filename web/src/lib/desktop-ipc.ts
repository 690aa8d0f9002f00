// The page-to-shell channel the desktop shell injects into every page it hosts.
// `invoke` runs a framework plugin command ("plugin:<name>|<command>") or one of the
// shell's own commands; `listen` subscribes to a window event and resolves to an
// unsubscribe function.
export const DESKTOP_IPC_GLOBAL = "__CS2_DESKTOP_IPC__";

export type IpcEventHandler = (payload: unknown) => void;

export interface DesktopIpc {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: IpcEventHandler): Promise<() => void>;
}

// Window events the bridge follows.
export const WINDOW_RESIZED_EVENT = "window:resized";
