// Client-side routes; every page loads as its own module on first visit.
import { lazy, Suspense } from "react";
import { Navigate, Route, Routes } from "react-router";
import { LoaderImage } from "../components/ui/loader-image";
import type { TranslateFn } from "../lib/i18n/translate";

const LibraryRoute = lazy(() => import("./routes/library-route"));
const AnalysisRoute = lazy(() => import("./routes/analysis-route"));
const EmptyWorkspaceRoute = lazy(() => import("./routes/empty-workspace-route"));
const QueueRoute = lazy(() => import("./routes/queue-route"));
const ParamsRoute = lazy(() => import("./routes/params-route"));

// Pages that later work adds; until then their routes show an empty workspace.
const PENDING_PAGES: { path: string; titleKey?: string; title?: string }[] = [
  { path: "/", titleKey: "nav.guide" },
  { path: "/cosmetics-workshop", titleKey: "nav.cosmeticsWorkshop" },
  { path: "/montage", titleKey: "nav.montage" },
  { path: "/snipline", title: "Snipline" },
  { path: "/snipline/export", title: "Snipline" },
  { path: "/settings", titleKey: "nav.settings" },
  { path: "/about", titleKey: "nav.about" },
  { path: "/player-game-config", titleKey: "nav.playerGameConfig" },
  { path: "/match-history", titleKey: "nav.matchHistory" },
  { path: "/obs-ai-entry-preview", title: "OBS" },
  { path: "/obs-ai-preview", title: "OBS" },
];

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
        <Route path="/queue" element={<QueueRoute />} />
        <Route path="/params" element={<ParamsRoute />} />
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
