// Client-side routes; every page loads as its own module on first visit.
import { type ComponentType, lazy, type ReactNode, Suspense } from "react";
import { Navigate, Route, Routes } from "react-router";
import { LoaderImage } from "../components/ui/loader-image";
import { RenderErrorBoundary } from "../components/ui/render-error-boundary";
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

const PAGES: [path: string, Page: ComponentType][] = [
  ["/library", LibraryRoute],
  ["/analysis", AnalysisRoute],
  ["/settings", SettingsRoute],
  ["/cosmetics-workshop", CosmeticsWorkshopRoute],
  ["/obs-ai-preview", ObsAiPreviewRoute],
  ["/obs-ai-entry-preview", ObsAiEntryPreviewRoute],
  ["/match-history", MatchHistoryRoute],
  ["/", GuideRoute],
  ["/about", AboutRoute],
  ["/player-game-config", PlayerGameConfigRoute],
  ["/montage", MontageRoute],
  ["/snipline", SniplineRoute],
  ["/queue", QueueRoute],
  ["/params", ParamsRoute],
  ["/snipline/export", SniplineExportRoute],
];

// Pages that later work adds; until then their routes show an empty workspace.
const PENDING_PAGES: { path: string; titleKey?: string; title?: string }[] = [];

// Each page gets its own error boundary, so an error shown on one page is gone on the next.
const page = (path: string, element: ReactNode) => (
  <RenderErrorBoundary key={path} scope="page">
    {element}
  </RenderErrorBoundary>
);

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
        {PAGES.map(([path, Page]) => (
          <Route key={path} path={path} element={page(path, <Page />)} />
        ))}
        {PENDING_PAGES.map((p) => (
          <Route key={p.path} path={p.path} element={page(p.path, <EmptyWorkspaceRoute title={p.title ?? t(p.titleKey!)} />)} />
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
