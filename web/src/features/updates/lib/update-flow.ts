// What the frame does with update checks: keeps the shown record, decides when the
// dialog shows, and releases a waiting start-up once the check is over.
import { createUpdateController, type UpdateController, type UpdaterSource } from "./update-controller";
import { normalizeAppVersion } from "./normalize-app-version";
import { isForcedLock, type UpdateInfo, type UpdateReport } from "./update-types";

export interface UpdateFlowSource extends UpdaterSource {
  getVersion(): Promise<string>;
}

export interface UpdateDialogState {
  open: boolean;
  titleKey: string;
  info: UpdateInfo;
}

export interface UpdateFlowDeps {
  bridge: UpdateFlowSource | null;
  saveCheckTime: (iso: string) => Promise<unknown>;
  now?: () => Date;
}

export const DEV_MODE_ERROR = "dev-mode";

const initialInfo = (): UpdateInfo => ({
  status: "checking",
  current_version: "",
  latest_version: null,
  release_notes: "",
  release_notes_en: "",
  update_mode: "normal",
  progress: null,
  error: "",
});

export class UpdateFlow {
  private state: UpdateDialogState = { open: false, titleKey: "app.checkUpdate", info: initialInfo() };
  private listeners = new Set<() => void>();
  private controller: UpdateController | null = null;
  private manual = false;
  private dismissed = false;
  private releaseWaiter: (() => void) | null = null;

  constructor(private readonly deps: UpdateFlowDeps) {}

  snapshot = (): UpdateDialogState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(patch: Partial<UpdateDialogState>): void {
    this.state = { ...this.state, ...patch };
    this.listeners.forEach((l) => l());
  }

  private release(): void {
    const release = this.releaseWaiter;
    this.releaseWaiter = null;
    release?.();
  }

  private show(): void {
    this.set({ open: true, titleKey: this.manual ? "app.checkUpdate" : "app.updateFound" });
  }

  private hide(): void {
    this.set({ open: false });
  }

  private saveCheckTime(): void {
    const now = this.deps.now?.() ?? new Date();
    this.deps.saveCheckTime(now.toISOString()).catch(() => undefined);
  }

  fetchUpdateInfo = async ({ manual = false, awaitDismiss = false }: { manual?: boolean; awaitDismiss?: boolean } = {}): Promise<void> => {
    const bridge = this.deps.bridge;
    if (!bridge) {
      if (manual) {
        this.set({ open: true, titleKey: "app.checkUpdate", info: { ...initialInfo(), status: "error", error: DEV_MODE_ERROR } });
      }
      return;
    }
    this.manual = manual;
    this.dismissed = false;
    let current = "";
    try {
      current = normalizeAppVersion(await bridge.getVersion());
    } catch {
      current = "";
    }
    this.controller?.cancel();
    const controller: UpdateController = createUpdateController(bridge, (r) => {
      if (this.controller === controller) this.onReport(r);
    });
    this.controller = controller;
    this.release();
    this.set({ info: { ...initialInfo(), current_version: current } });
    if (manual) this.set({ open: true, titleKey: "app.checkUpdate" });

    const waiter = awaitDismiss ? new Promise<void>((resolve) => (this.releaseWaiter = resolve)) : null;
    void controller.start();
    if (waiter) await waiter;
  };

  private onReport(report: UpdateReport): void {
    const merged: UpdateInfo = { ...this.state.info };
    for (const [key, value] of Object.entries(report)) {
      if (value !== undefined) (merged as unknown as Record<string, unknown>)[key] = value;
    }
    this.set({ info: merged });
    switch (report.status) {
      case "checking":
        if (this.manual) this.show();
        break;
      case "available":
      case "downloading":
      case "downloaded":
        this.show();
        if (report.status === "available") this.saveCheckTime();
        break;
      case "cancelled":
        if (this.dismissed) {
          this.hide();
          this.release();
        } else if (this.manual) {
          this.show();
        } else {
          this.hide();
          this.release();
        }
        break;
      case "not-available":
        this.saveCheckTime();
        if (this.manual) this.show();
        else this.release();
        break;
      case "error":
        if (this.manual) this.show();
        else this.release();
        break;
    }
  }

  close = (): void => {
    const info = this.state.info;
    if (isForcedLock(info)) return;
    this.dismissed = true;
    if (info.status === "checking" || info.status === "available") this.controller?.defer();
    this.hide();
    this.release();
  };

  confirm = (): void => this.controller?.confirm();

  stop = (): void => {
    this.dismissed = false;
    this.controller?.cancel();
  };

  dispose = (): void => {
    this.controller?.cancel();
    this.controller = null;
    this.release();
  };
}
