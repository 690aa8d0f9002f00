// Constants computed once when the page boots: desktop detection and the backend address.
import type { DesktopIpc } from "./desktop-ipc";
import { DESKTOP_IPC_GLOBAL } from "./desktop-ipc";

function desktopIpc(): DesktopIpc | null {
  if (typeof window === "undefined") return null;
  const ipc = (window as unknown as Record<string, unknown>)[DESKTOP_IPC_GLOBAL];
  return ipc && typeof ipc === "object" ? (ipc as DesktopIpc) : null;
}

export const ipc: DesktopIpc | null = desktopIpc();
export const isDesktop = ipc !== null;
export const DESKTOP_BACKEND_ORIGIN = "http://127.0.0.1:19871";
export const backendOrigin = isDesktop ? DESKTOP_BACKEND_ORIGIN : "";
export const backendDisplayAddress = isDesktop
  ? "127.0.0.1:19871"
  : "127.0.0.1:8000 (development proxy: /api on this page's server)";
export const APP_VERSION = "2.9.2";

export function logBootLine(): void {
  const protocol = typeof location === "undefined" ? "" : location.protocol;
  console.info(`[API Init] Protocol: ${protocol}, IsDesktop: ${isDesktop}, BaseURL: ${backendOrigin}`);
}
