// The ten views of the open demo and the tab bar that switches between them.
import { lazy, type ReactNode, type RefObject, Suspense, useEffect, useRef } from "react";
import { Loader2 } from "lucide-react";
import { RenderErrorBoundary } from "../../../components/ui/render-error-boundary";
import type { TranslateFn } from "../../../lib/i18n/translate";
import type { RosterEntry } from "../../../lib/workspace-types";
import { TacticalCoachView } from "../coach/tactical-coach-view";
import { RecoilPatternView } from "../coach/recoil-pattern-view";
import { HighlightsView } from "../highlights/highlights-view";
import { useSessionState } from "../hooks/use-session-state";
import { playerKeyOf } from "../lib/roster";
import type { NormalizedWorkspace } from "../overview/normalize-workspace";
import { EconomyView } from "../overview/economy-view";
import { OverviewView } from "../overview/overview-view";
import { PlayerView } from "../overview/player-view";
import { RoundsView } from "../overview/rounds-view";
import type { AnalysisPageShell } from "./analysis-workspace-page";
import { onTabListKeyDown, tabStop } from "../../../components/ui/tab-list-keys";

const ReplayPlayer = lazy(() => import("../replay/components/replay-player"));
const HeatmapPanel = lazy(() => import("../heatmap/heatmap-panel"));

export const VIEW_IDS = ["highlights", "overview", "replay", "heatmap", "tactical-coach", "recoil", "rounds", "economy", "players", "cosmetics"] as const;
export type ViewId = (typeof VIEW_IDS)[number];

const VIEW_LABELS: Record<ViewId, string> = {
  highlights: "analysis.view.highlights",
  overview: "analysis.view.overview",
  replay: "analysis.view.replay",
  heatmap: "analysis.view.heatmap",
  "tactical-coach": "analysis.view.tacticalCoach",
  recoil: "analysis.view.recoil",
  rounds: "analysis.view.rounds",
  economy: "analysis.view.economy",
  players: "analysis.view.players",
  cosmetics: "analysis.view.cosmetics",
};

// A view chosen while its content lies below the visible part of the page (a small window, the
// page scrolled) is brought into sight: the tab bar moves to the top, its content under it.
function useRevealChosenView(view: ViewId, tabs: RefObject<HTMLElement | null>, panel: RefObject<HTMLElement | null>) {
  const shown = useRef(view);
  useEffect(() => {
    if (shown.current === view) return;
    shown.current = view;
    const top = panel.current?.getBoundingClientRect().top;
    if (top !== undefined && top > window.innerHeight - 160) tabs.current?.scrollIntoView({ block: "start", behavior: "auto" });
  }, [view, tabs, panel]);
}

interface Props {
  t: TranslateFn;
  locale: string;
  view: ViewId;
  onView: (view: ViewId) => void;
  base: string;
  shell: AnalysisPageShell;
  ws: NormalizedWorkspace;
  names: { a: string; b: string };
  roster: RosterEntry[];
  avatars: Record<string, string>;
  demoPath: string;
  selectPlayer: (key: string) => string;
  cosmetics?: () => ReactNode;
}

export function WorkspaceViews(p: Props) {
  const { t, view, base, shell, ws } = p;
  const tabs = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  useRevealChosenView(view, tabs, panel);
  const [selectedRound, setSelectedRound] = useSessionState<number | null>(`${base}:round`, null);
  const [replayRound, setReplayRound] = useSessionState<number | null>(`${base}:replay-round`, null);
  const mapName = String(shell.matchMeta?.map_name ?? ws.map_name ?? "");
  const openRound = (n: number) => {
    setSelectedRound(n);
    p.onView("rounds");
  };
  const openReplay = (n: number) => {
    setReplayRound(n);
    p.onView("replay");
  };
  const openPlayer = (key: string) => {
    p.selectPlayer(key);
    p.onView("players");
  };
  const spinner = (
    <div className="view-loading">
      <Loader2 className="spin" size={18} /> {t("analysis.ws.loadingPage")}
    </div>
  );
  const activeRoster = p.roster.find((r) => playerKeyOf(r) === shell.currentActivePlayer);

  let content;
  switch (view) {
    case "highlights":
      content = <HighlightsView key={shell.currentActivePlayer} t={t} locale={p.locale} base={base} shell={shell} ws={ws} avatars={p.avatars} />;
      break;
    case "overview":
      content = <OverviewView t={t} ws={ws} onSelectPlayer={openPlayer} onOpenRound={openRound} onOpenReplayRound={openReplay} onOpenHighlights={() => p.onView("highlights")} />;
      break;
    case "rounds":
      content = <RoundsView t={t} locale={p.locale} ws={ws} selectedRound={selectedRound} onSelectRound={setSelectedRound} onOpenReplayRound={openReplay} />;
      break;
    case "economy":
      content = <EconomyView t={t} ws={ws} onOpenRound={openRound} />;
      break;
    case "players":
      content = (
        <PlayerView
          t={t}
          ws={ws}
          selectedKey={shell.currentActivePlayer}
          rosterPlayer={activeRoster}
          avatars={p.avatars}
          onBack={() => p.onView("overview")}
        />
      );
      break;
    case "replay":
      content = (
        <Suspense fallback={spinner}>
          <ReplayPlayer
            workspace={ws}
            demoPath={p.demoPath}
            demoRoster={p.roster}
            teamAName={p.names.a}
            teamBName={p.names.b}
            initialRound={replayRound}
            onRoundChange={setReplayRound}
          />
        </Suspense>
      );
      break;
    case "heatmap":
      content = (
        <Suspense fallback={spinner}>
          <HeatmapPanel workspace={ws} demoPath={p.demoPath} demoRoster={p.roster} selectedPlayerKey={shell.currentActivePlayer} />
        </Suspense>
      );
      break;
    case "tactical-coach":
      content = <TacticalCoachView demoPath={p.demoPath} mapName={mapName} />;
      break;
    case "recoil":
      content = <RecoilPatternView demoPath={p.demoPath} />;
      break;
    case "cosmetics":
      content = p.cosmetics ? (
        <Suspense fallback={spinner}>{p.cosmetics()}</Suspense>
      ) : (
        <div className="empty-state" data-testid="cosmetics-view">
          {t("analysis.ws.cosmeticsPending")}
        </div>
      );
      break;
  }

  return (
    <section className="workspace-right">
      <div ref={tabs} className="view-tabs" role="tablist" aria-label={t("analysis.ws.viewsLabel")} data-testid="view-tabs" onKeyDown={onTabListKeyDown}>
        {VIEW_IDS.map((id) => (
          <button key={id} type="button" role="tab" aria-selected={id === view} tabIndex={tabStop(id === view)} aria-controls="analysis-view-panel" id={`analysis-view-tab-${id}`} className={`view-tab ${id === view ? "view-tab-active" : ""}`} onClick={() => p.onView(id)}>
            {t(VIEW_LABELS[id])}
          </button>
        ))}
      </div>
      <div className="view-body" data-testid={`view-${view}`} id="analysis-view-panel" role="tabpanel" aria-labelledby={`analysis-view-tab-${view}`} ref={panel}>
        <RenderErrorBoundary key={view} scope="view">
          {content}
        </RenderErrorBoundary>
      </div>
    </section>
  );
}
