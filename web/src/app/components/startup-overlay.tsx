import { LoaderImage } from "../../components/ui/loader-image";
import { backendDisplayAddress } from "../../lib/boot-env";
import type { TranslateFn } from "../../lib/i18n/translate";

export type StartupPhase = "backend" | "update" | "config";

const HIDDEN_ON = new Set(["/obs-ai-preview", "/obs-ai-entry-preview", "/cosmetics-workshop"]);

export function startupPhase(backendReady: boolean, startupInitDone: boolean, phase: "update" | "config" | null): StartupPhase | null {
  if (!backendReady) return "backend";
  if (startupInitDone) return null;
  return phase ?? "update";
}

export function StartupOverlay({ phase, pathname, t }: { phase: StartupPhase | null; pathname: string; t: TranslateFn }) {
  if (!phase || HIDDEN_ON.has(pathname)) return null;
  const heading = phase === "backend" ? "app.backendConnecting" : phase === "config" ? "app.startupCheckingConfig" : "app.startupCheckingUpdate";
  return (
    <div className="startup-overlay" data-testid="startup-overlay" data-phase={phase}>
      <LoaderImage />
      <h2>{t(heading)}</h2>
      <p>{phase === "backend" ? t("app.backendStarting") : t("app.startupPleaseWait")}</p>
      {phase === "backend" && <p className="startup-address">Attempting to connect: {backendDisplayAddress}</p>}
    </div>
  );
}
