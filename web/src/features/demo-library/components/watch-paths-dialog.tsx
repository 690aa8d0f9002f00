import { useEffect, useRef, useState } from "react";
import { CheckCircle2, FolderPlus, Trash2, XCircle } from "lucide-react";
import { Button } from "../../../components/ui/button";
import { ModalDialog } from "../../../components/ui/modal-dialog";
import type { DesktopBridge } from "../../../lib/desktop-bridge";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { inspectWatchPath, type WatchPathInspection } from "../api/inspect-watch-path";
import type { ScanResult } from "../api/scan-demos";
import { normalizeWatchPath } from "../lib/display-rules";
import { formatApiError } from "../../../lib/api-error";

export const WATCH_DEPTHS = [0, 1, 2, 3, 5, 10];

export interface WatchConfig {
  demoWatchPaths: string[];
  setDemoWatchPaths: (paths: string[]) => void;
  demoWatchScanDepth: number;
  setDemoWatchScanDepth: (depth: number) => void;
  handleSaveConfig: (partial: Record<string, unknown>) => Promise<boolean>;
}

type Inspection = WatchPathInspection | "inspecting";

interface Props {
  open: boolean;
  onClose: () => void;
  config: WatchConfig;
  bridge: DesktopBridge | null;
  scanning: boolean;
  onScan: () => Promise<ScanResult | null>;
  onReviewPending: () => void;
  t: TranslateFn;
}

function errorText(error: unknown, t: TranslateFn): string {
  return formatApiError(error, t, t("library.watchPathsInspectFail"));
}

export function WatchPathsDialog({ open, onClose, config, bridge, scanning, onScan, onReviewPending, t }: Props) {
  const [manual, setManual] = useState("");
  const [manualError, setManualError] = useState("");
  const [inspections, setInspections] = useState<Record<string, Inspection>>({});
  const [scanResult, setScanResult] = useState<ScanResult | null>(null);
  const adding = useRef(false);
  const depth = Math.min(32, Math.max(0, config.demoWatchScanDepth));

  const inspect = async (path: string, maxDepth: number): Promise<WatchPathInspection> => {
    const key = normalizeWatchPath(path);
    setInspections((s) => ({ ...s, [key]: "inspecting" }));
    let result: WatchPathInspection;
    try {
      result = await inspectWatchPath(path.trim(), maxDepth);
    } catch (error) {
      result = { valid: false, error: errorText(error, t) };
    }
    setInspections((s) => ({ ...s, [key]: result }));
    return result;
  };

  useEffect(() => {
    if (!open) return;
    setManual("");
    setManualError("");
    setScanResult(null);
    config.demoWatchPaths.forEach((p) => void inspect(p, depth));
    // inspecting again only when the dialog opens
  }, [open]);

  const changeDepth = async (next: number) => {
    config.setDemoWatchScanDepth(next);
    await config.handleSaveConfig({ demo_watch_scan_depth: next });
    config.demoWatchPaths.forEach((p) => void inspect(p, next));
  };

  const add = async (path: string) => {
    if (adding.current || !path.trim()) return;
    adding.current = true;
    try {
      setManualError("");
      const result = await inspect(path, depth);
      if (!result.valid) {
        setManualError(result.error || t("library.watchPathsInspectFail"));
        return;
      }
      const stored = result.path || path.trim();
      const exists = config.demoWatchPaths.some((p) => normalizeWatchPath(p) === normalizeWatchPath(stored));
      const list = exists ? config.demoWatchPaths : [...config.demoWatchPaths, stored];
      const ok = await config.handleSaveConfig({ demo_watch_paths: list, demo_watch_scan_depth: depth });
      if (ok) {
        config.setDemoWatchPaths(list);
        setManual("");
      }
    } finally {
      adding.current = false;
    }
  };

  const pick = async () => {
    if (!bridge) return;
    const chosen = await bridge.chooseDirectory(config.demoWatchPaths[0] ?? "", t("library.watchPathsPickerTitle"));
    if (chosen) await add(chosen);
  };

  const remove = async (path: string) => {
    const list = config.demoWatchPaths.filter((p) => p !== path);
    if (await config.handleSaveConfig({ demo_watch_paths: list, demo_watch_scan_depth: depth })) config.setDemoWatchPaths(list);
  };

  return (
    <ModalDialog open={open} onClose={onClose} title={t("library.watchPathsTitle")} closeLabel={t("common.close")} maxWidth="2xl" fillHeight={false} zIndex={100}>
      <div className="watch-dialog" data-testid="watch-dialog">
        <p className="hint">{t("library.watchPathsHint")}</p>
        <ul className="watch-list">
          {config.demoWatchPaths.map((p) => {
            const ins = inspections[normalizeWatchPath(p)];
            return (
              <li key={p} data-testid="watch-path">
                <span className="watch-path mono">{p}</span>
                {ins === "inspecting" && <span className="spinner" aria-hidden="true" />}
                {ins && ins !== "inspecting" && ins.valid && (
                  <span className="watch-ok">
                    <CheckCircle2 size={14} /> {t("library.watchPathsFound", { demos: ins.demo_count ?? 0, zips: ins.zip_count ?? 0 })}
                  </span>
                )}
                {ins && ins !== "inspecting" && !ins.valid && (
                  <span className="text-error">
                    <XCircle size={14} /> {ins.error}
                  </span>
                )}
                <button type="button" className="icon-button icon-danger" aria-label={t("library.watchPathsRemove")} title={t("library.watchPathsRemove")} onClick={() => remove(p)}>
                  <Trash2 size={14} />
                </button>
              </li>
            );
          })}
        </ul>
        <div className="watch-add">
          <input
            data-testid="watch-manual"
            value={manual}
            placeholder={t("library.watchPathsManualPlaceholder")}
            onChange={(e) => setManual(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") void add(manual);
            }}
          />
          <Button size="sm" onClick={() => add(manual)} data-testid="watch-add">
            {t("library.watchPathsAdd")}
          </Button>
          {bridge && (
            <Button size="sm" variant="secondary" onClick={pick}>
              <FolderPlus size={14} /> {t("library.watchPathsPick")}
            </Button>
          )}
        </div>
        {manualError && <p className="text-error" data-testid="watch-error">{manualError}</p>}
        <div className="watch-footer">
          <label className="field-inline">
            <span>{t("library.watchPathsDepth")}</span>
            <select value={depth} onChange={(e) => void changeDepth(Number(e.target.value))}>
              {WATCH_DEPTHS.map((d) => (
                <option key={d} value={d}>
                  {d === 0 ? t("library.watchPathsDepthRoot") : t("library.watchPathsDepthLevel", { n: d })}
                </option>
              ))}
            </select>
          </label>
          <Button
            size="sm"
            disabled={config.demoWatchPaths.length === 0 || scanning}
            onClick={async () => setScanResult(await onScan())}
          >
            {t("library.watchPathsScanNow")}
          </Button>
        </div>
        {scanResult && (
          <div className="watch-scan-result">
            {t("library.watchPathsScanResult", { scanned: scanResult.scanned ?? 0, pending: scanResult.discovered_count ?? 0 })}
            {(scanResult.discovered_count ?? 0) > 0 && (
              <Button size="sm" variant="secondary" onClick={onReviewPending}>
                {t("library.watchPathsReviewPending")}
              </Button>
            )}
          </div>
        )}
      </div>
    </ModalDialog>
  );
}
