// The FFmpeg and Tweenforge availability check that gates the clip editor and its export options.
import { useCallback, useEffect, useRef, useState } from "react";
import { ffmpegGateText } from "../../../lib/export";
import { useT } from "../../../lib/i18n/use-t";
import type { FfmpegCheck } from "../../../lib/api/settings";
import { sniplineApi } from "../api/snipline-api";
import type { OutputSettings } from "../lib/project-body";

export interface FfmpegGate {
  loading: boolean;
  blocked: boolean;
  subtitle: string;
  message: string;
  tweenforgeAvailable: boolean;
  sharpenAvailable: boolean;
  legacySharpen: boolean;
}

export const INITIAL_GATE: FfmpegGate = { loading: true, blocked: false, subtitle: "", message: "", tweenforgeAvailable: false, sharpenAvailable: false, legacySharpen: false };

export function gateFromAnswer(answer: FfmpegCheck | null, failed: boolean, t: (k: string) => string): FfmpegGate {
  if (failed || !answer) {
    return { ...INITIAL_GATE, loading: false, blocked: true, subtitle: t("montage.ffmpegGateDetectFail"), message: t("montage.ffmpegGateConnectFail") };
  }
  if (answer.ok !== true) {
    return { ...INITIAL_GATE, loading: false, blocked: true, subtitle: ffmpegGateText(answer.reason, t), message: t("snipline.ffmpegGateDefaultMessage") };
  }
  return {
    loading: false,
    blocked: false,
    subtitle: "",
    message: "",
    tweenforgeAvailable: answer.tweenforge_available === true,
    sharpenAvailable: answer.tweenforge_sharpen_available === true,
    legacySharpen: answer.tweenforge_legacy_sharpen === true,
  };
}

export function useFfmpegGate({
  pathname,
  tweenforgeEnabled,
  sharpenEnabled,
  patchOutput,
  check = () => sniplineApi.checkFfmpeg(),
}: {
  pathname: string;
  tweenforgeEnabled: boolean;
  sharpenEnabled: boolean;
  patchOutput: (patch: Partial<OutputSettings>) => void;
  check?: () => Promise<FfmpegCheck>;
}) {
  const t = useT();
  const [ffmpegGate, setGate] = useState<FfmpegGate>(INITIAL_GATE);
  const run = useRef(0);
  const checkFfmpegGate = useCallback(
    async ({ showLoading = true }: { showLoading?: boolean } = {}) => {
      const id = ++run.current;
      if (showLoading) setGate((g) => ({ ...g, loading: true }));
      let answer: FfmpegCheck | null = null;
      let failed = false;
      try {
        answer = await check();
      } catch {
        failed = true;
      }
      if (id === run.current) setGate(gateFromAnswer(answer, failed, t));
    },
    [check, t],
  );
  useEffect(() => {
    void checkFfmpegGate();
    // The check runs again on every route change.
  }, [pathname]);
  useEffect(() => {
    const onFocus = () => void checkFfmpegGate({ showLoading: false });
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [checkFfmpegGate]);
  useEffect(() => {
    if (ffmpegGate.loading) return;
    if (!ffmpegGate.tweenforgeAvailable && tweenforgeEnabled) patchOutput({ tweenforge_enabled: false });
    if (!ffmpegGate.sharpenAvailable && sharpenEnabled) patchOutput({ sharpen_enabled: false });
  }, [ffmpegGate, tweenforgeEnabled, sharpenEnabled, patchOutput]);
  return { ffmpegGate, checkFfmpegGate };
}
