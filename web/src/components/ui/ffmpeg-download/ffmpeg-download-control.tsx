// One-click FFmpeg download: starts the backend's download, follows its phases and reports
// the installed path once. Also used by the export dialogs.
import { useCallback, useEffect, useRef, useState } from "react";
import { Download } from "lucide-react";
import { settingsApi } from "../../../lib/api/settings";
import { useT } from "../../../lib/i18n/use-t";
import { Button } from "../button";
import { FIRST_POLL_MS, POLL_MS, barPercent, downloadSize, hasPercent, isActivePhase, type FfmpegDownloadState } from "./download-state";
import { formatApiError, unavailableReason } from "../../../lib/api-error";

export function FfmpegDownloadControl({ onDone, compact = false }: { onDone?: (path: string) => void; compact?: boolean }) {
  const t = useT();
  const [state, setState] = useState<FfmpegDownloadState>({ phase: "idle" });
  const [failure, setFailure] = useState("");
  // The backend's words when it offers no download here (why it is not needed, or what to
  // install instead): said once, as they stand, without a button.
  const [unavailable, setUnavailable] = useState<string | null>(null);
  const generation = useRef(0);
  const timer = useRef<number | undefined>(undefined);
  const reported = useRef(false);
  const onDoneRef = useRef(onDone);
  onDoneRef.current = onDone;

  const show = useCallback((next: FfmpegDownloadState, gen: number) => {
    if (gen !== generation.current) return;
    setState(next);
    if (next.phase === "done" && next.path && !reported.current) {
      reported.current = true;
      onDoneRef.current?.(next.path);
    }
  }, []);

  const poll = useCallback(
    (gen: number, delay: number) => {
      window.clearTimeout(timer.current);
      timer.current = window.setTimeout(async () => {
        if (gen !== generation.current) return;
        try {
          const next = await settingsApi.getFfmpegDownload();
          show(next, gen);
          if (gen === generation.current && isActivePhase(next.phase)) poll(gen, POLL_MS);
        } catch (error) {
          if (gen !== generation.current) return;
          setFailure(formatApiError(error, t));
          setState({ phase: "error" });
        }
      }, delay);
    },
    [show],
  );

  useEffect(() => {
    const gen = ++generation.current;
    settingsApi.getFfmpegDownload().then(
      (first) => {
        if (gen !== generation.current) return;
        if (first.unavailable !== undefined) {
          setUnavailable(first.unavailable);
          return;
        }
        if (isActivePhase(first.phase)) {
          setState(first);
          poll(gen, FIRST_POLL_MS);
        }
      },
      (error) => {
        if (gen === generation.current) setUnavailable(unavailableReason(error));
      },
    );
    return () => {
      generation.current += 1;
      window.clearTimeout(timer.current);
    };
  }, [poll]);

  const start = async () => {
    const gen = ++generation.current;
    reported.current = false;
    setFailure("");
    try {
      const next = await settingsApi.startFfmpegDownload();
      show(next, gen);
      if (isActivePhase(next.phase)) poll(gen, FIRST_POLL_MS);
    } catch (error) {
      if (gen !== generation.current) return;
      const reason = unavailableReason(error);
      if (reason !== null) {
        setUnavailable(reason);
        return;
      }
      setFailure(formatApiError(error, t));
      setState({ phase: "error" });
    }
  };

  const phase = state.phase ?? "idle";
  let body;
  if (unavailable !== null) {
    body = (
      <div className="hint" role="note" data-testid="ffmpeg-download-unavailable">
        {unavailable || t("api.notAvailableHere")}
      </div>
    );
  } else if (phase === "done") {
    body = <div className="ffdl-done">{t("dialog.ffmpegDownloadDone")}</div>;
  } else if (phase === "downloading") {
    body = (
      <div className="ffdl-progress">
        <div className="ffdl-line">
          <span className="spinner" aria-hidden="true" />
          <span>
            {hasPercent(state)
              ? t("dialog.ffmpegDownloading", { percent: Math.round(state.percent as number) })
              : t("dialog.ffmpegDownloadingNoTotal", { size: downloadSize(state.downloaded_bytes) })}
          </span>
          <span className="mono muted">
            {downloadSize(state.downloaded_bytes)} / {downloadSize(state.total_bytes)}
          </span>
        </div>
        <div className="progress-track">
          <div className="progress-fill" data-testid="ffmpeg-bar" style={{ width: `${barPercent(state)}%` }} />
        </div>
        {state.source_label && <div className="hint">{t("dialog.ffmpegDownloadSource", { source: state.source_label })}</div>}
      </div>
    );
  } else if (isActivePhase(phase)) {
    const key = phase === "starting" ? "dialog.ffmpegDownloadStarting" : phase === "extracting" ? "dialog.ffmpegExtracting" : "dialog.ffmpegValidating";
    body = (
      <div className="ffdl-line">
        <span className="spinner" aria-hidden="true" />
        {t(key)}
      </div>
    );
  } else {
    const error = phase === "error" ? state.error || failure : "";
    body = (
      <>
        <Button variant="secondary" size="sm" onClick={() => void start()}>
          <Download size={14} /> {t(phase === "error" ? "dialog.ffmpegDownloadRetry" : "dialog.ffmpegDownloadBtn")}
        </Button>
        {!compact && <div className="hint">{t("dialog.ffmpegDownloadHint")}</div>}
        {phase === "error" && <div className="text-error">{t("dialog.ffmpegDownloadFailed", { error })}</div>}
      </>
    );
  }
  return (
    <div className={`ffdl ${compact ? "ffdl-compact" : ""}`} data-testid="ffmpeg-download" data-phase={phase}>
      {body}
    </div>
  );
}
