// Client-side routes; every page loads as its own module on first visit.
import { lazy, Suspense } from "react";
import { Navigate, Route, Routes } from "react-router";
import { LoaderImage } from "../components/ui/loader-image";
import type { TranslateFn } from "../lib/i18n/translate";

const LibraryRoute = lazy(() => import("./routes/library-route"));
const AnalysisRoute = lazy(() => import("./routes/analysis-route"));
const GuideRoute = lazy(() => import("./routes/guide-route"));
const AboutRoute = lazy(() => import("./routes/about-route"));
const PlayerGameConfigRoute = lazy(() => import("./routes/player-game-config-route"));
const MatchHistoryRoute = lazy(() => import("./routes/match-history-route"));
const ObsAiPreviewRoute = lazy(() => import("./routes/obs-ai-preview-route"));
const ObsAiEntryPreviewRoute = lazy(() => import("./routes/obs-ai-entry-preview-route"));
const CosmeticsWorkshopRoute = lazy(() => import("./routes/cosmetics-workshop-route"));
const SettingsRoute = lazy(() => import("./routes/settings-route"));
const EmptyWorkspaceRoute = lazy(() => import("./routes/empty-workspace-route"));
const MontageRoute = lazy(() => import("./routes/montage-route"));
const SniplineRoute = lazy(() => import("./routes/snipline-route"));
const QueueRoute = lazy(() => import("./routes/queue-route"));
const ParamsRoute = lazy(() => import("./routes/params-route"));
const SniplineExportRoute = lazy(() => import("./routes/snipline-export-route"));

// Pages that later work adds; until then their routes show an empty workspace.
const PENDING_PAGES: { path: string; titleKey?: string; title?: string }[] = [];

export function AppRoutes({ t }: { t: TranslateFn }) {
  return (
    <Suspense
      fallback={
        <div className="page-loading">
          <LoaderImage label={t("app.loadingPage")} />
        </div>
      }
    >
      <Routes>
        <Route path="/library" element={<LibraryRoute />} />
        <Route path="/analysis" element={<AnalysisRoute />} />
        <Route path="/settings" element={<SettingsRoute />} />
        <Route path="/cosmetics-workshop" element={<CosmeticsWorkshopRoute />} />
        <Route path="/obs-ai-preview" element={<ObsAiPreviewRoute />} />
        <Route path="/obs-ai-entry-preview" element={<ObsAiEntryPreviewRoute />} />
        <Route path="/match-history" element={<MatchHistoryRoute />} />
        <Route path="/" element={<GuideRoute />} />
        <Route path="/about" element={<AboutRoute />} />
        <Route path="/player-game-config" element={<PlayerGameConfigRoute />} />
        <Route path="/montage" element={<MontageRoute />} />
        <Route path="/snipline" element={<SniplineRoute />} />
        <Route path="/queue" element={<QueueRoute />} />
        <Route path="/params" element={<ParamsRoute />} />
        <Route path="/snipline/export" element={<SniplineExportRoute />} />
        {PENDING_PAGES.map((p) => (
          <Route key={p.path} path={p.path} element={<EmptyWorkspaceRoute title={p.title ?? t(p.titleKey!)} />} />
        ))}
        <Route path="/demo-analysis-preview" element={<Navigate to="/analysis" replace />} />
        <Route path="/snipline/editor" element={<Navigate to="/snipline" replace />} />
        <Route path="/snipline/text" element={<Navigate to="/snipline" replace />} />
        <Route path="/snipline/color" element={<Navigate to="/snipline" replace />} />
        <Route path="*" element={<Navigate to="/" replace />} />
      </Routes>
    </Suspense>
  );
}
