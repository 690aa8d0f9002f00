// What the studio reads beside the pool: the stored export folder, the radar card candidates
// of the montage's recordings, and the frame rates of intro and outro videos.
import { useEffect, useEffectEvent, useRef, useState } from "react";
import type { RadarCandidate } from "../../../lib/api/montage";
import { isImagePath } from "../../../lib/export";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { montageApi } from "../api/montage-api";

interface Options {
  t: TranslateFn;
  gateOpen: boolean;
  clipIds: number[];
  introPath: string;
  outroPath: string;
  showToast: (text: string, error?: boolean) => void;
}

export function useMontageSources({ t, gateOpen, clipIds, introPath, outroPath, showToast }: Options) {
  const [exportDir, setExportDir] = useState("");
  const [storedExportDir, setStoredExportDir] = useState("");
  const typedDir = useRef(false);
  const [radarCandidates, setRadarCandidates] = useState<RadarCandidate[]>([]);
  const [mediaFps, setMediaFps] = useState<Record<string, number | null>>({});

  useEffect(() => {
    montageApi
      .getExportDir()
      .then((dir) => {
        setStoredExportDir(dir);
        if (!typedDir.current) setExportDir(dir);
      })
      .catch(() => undefined);
  }, []);
  const typeExportDir = (value: string) => {
    typedDir.current = true;
    setExportDir(value);
  };

  // Candidates follow the montage's recordings; an equal list (by its ids' text) asks nothing.
  const clipKey = clipIds.join(",");
  const askCandidates = useEffectEvent(() => montageApi.radarCandidates(clipIds));
  const candidatesFailed = useEffectEvent(() => showToast(t("radar.cardsLoadFail"), true));
  useEffect(() => {
    if (!gateOpen || !clipKey) {
      setRadarCandidates([]);
      return;
    }
    let live = true;
    askCandidates()
      .then((list) => live && setRadarCandidates(list))
      .catch(() => live && candidatesFailed());
    return () => {
      live = false;
    };
  }, [clipKey, gateOpen]);

  // Frame rates of intro and outro videos, asked 150 ms after the paths settle.
  useEffect(() => {
    const paths = [introPath, outroPath].map((p) => p.trim()).filter((p) => p && !isImagePath(p));
    if (!paths.length) return;
    let live = true;
    const timer = window.setTimeout(() => {
      montageApi
        .mediaFps(paths)
        .then((next) => live && setMediaFps((m) => ({ ...m, ...next })))
        .catch(() => undefined);
    }, 150);
    return () => {
      live = false;
      window.clearTimeout(timer);
    };
  }, [introPath, outroPath]);

  return { exportDir, typeExportDir, storedExportDir, setStoredExportDir, radarCandidates, mediaFps };
}
