import { useEffect, useMemo, useState } from "react";

export const DEMO_LOADING_KEYS = [
  "demoLoading.validatingHeader", "demoLoading.indexingTicks", "demoLoading.aligningRoundClocks",
  "demoLoading.rebuildingScoreboard", "demoLoading.identifyingSides", "demoLoading.mappingSteamIds",
  "demoLoading.unpackingEvents", "demoLoading.warmingParser", "demoLoading.decodingSmokeVoxels",
  "demoLoading.tracingSmokeEdges", "demoLoading.mappingGrenades", "demoLoading.calculatingTrajectories",
  "demoLoading.restoringBombState", "demoLoading.scanningOpeningDuels", "demoLoading.markingTrades",
  "demoLoading.findingMultikills", "demoLoading.sortingKillfeed", "demoLoading.connectingAssists",
  "demoLoading.filteringWarmup", "demoLoading.calibratingRadar", "demoLoading.buildingReplay",
  "demoLoading.compressingFrames", "demoLoading.buildingHeatmap", "demoLoading.inspectingEconomy",
  "demoLoading.locatingMomentum", "demoLoading.labelingTactics", "demoLoading.collectingHighlights",
  "demoLoading.organizingPov", "demoLoading.summarizingRounds", "demoLoading.countingWeapons",
  "demoLoading.verifyingCache", "demoLoading.polishingReport",
];
export const DEMO_LOADING_DESKTOP_KEYS = ["demoLoading.desktopInterface", "demoLoading.desktopShell"];
export const DEMO_LOADING_AI_KEYS = ["demoLoading.aiReviewerWarming", "demoLoading.aiReviewerReading"];

// Next message index: never the current one while more than one message exists.
export function nextMessageIndex(n: number, current: number, random: number): number {
  if (n <= 0) return -1;
  if (n === 1) return 0;
  if (current < 0 || current >= n) return Math.floor(random * n) % n;
  return (current + 1 + (Math.floor(random * (n - 1)) % (n - 1))) % n;
}

export function DemoLoadingMessage({
  t,
  desktop,
  aiMode,
  detail,
  compact = false,
}: {
  t: (key: string) => string;
  desktop: boolean;
  aiMode: boolean;
  detail?: string;
  compact?: boolean;
}) {
  const keys = useMemo(
    () => [...DEMO_LOADING_KEYS, ...(desktop ? DEMO_LOADING_DESKTOP_KEYS : []), ...(aiMode ? DEMO_LOADING_AI_KEYS : [])],
    [desktop, aiMode],
  );
  const [index, setIndex] = useState(() => nextMessageIndex(keys.length, -1, Math.random()));
  useEffect(() => {
    const timer = window.setInterval(() => setIndex((r) => nextMessageIndex(keys.length, r, Math.random())), 2400);
    return () => window.clearInterval(timer);
  }, [keys.length]);
  const key = index >= 0 && index < keys.length ? keys[index] : undefined;
  return (
    <div className={`demo-loading-message ${compact ? "demo-loading-compact" : ""}`}>
      <div className="demo-loading-line">{key ? t(key) : ""}</div>
      {detail && <div className="demo-loading-detail">{detail}</div>}
    </div>
  );
}
