// The analysis page: one open demo at a time as a workspace with the match summary and
// players on the left and ten views of the same demo on the right.
import { useMemo, useState, type ReactNode } from "react";
import { Link } from "react-router";
import { Loader2, NotebookPen, Play, RotateCcw } from "lucide-react";
import { Button } from "../../../components/ui/button";
import { PageContainer } from "../../../components/ui/page-container";
import { PageHeader } from "../../../components/ui/page-header";
import { useSteamPlayerAvatars } from "../../../hooks/use-steam-player-avatars";
import { useLocaleStore } from "../../../lib/i18n/locale-store";
import { useT } from "../../../lib/i18n/use-t";
import { demoSessionName } from "../../../lib/session-names";
import type { AnalysisQueueActions } from "../hooks/use-analysis-queue-actions";
import type { AnalysisWorkflowState } from "../hooks/use-analysis-workflow";
import { useSessionState, writeSessionValue } from "../hooks/use-session-state";
import { displayNameOf, playerKeyOf } from "../lib/roster";
import { useReplayCacheStore } from "../replay/stores/replay-cache-store";
import { DemoSwitcher } from "../workspace/demo-switcher";
import { PlayerColumn } from "../workspace/player-column";
import { RemarkDialog } from "../workspace/remark-dialog";
import { AnalysisWarnings } from "../workspace/analysis-warnings";
import { UploadZone } from "../workspace/upload-zone";
import { roundCount, teamNames, workspaceOf } from "../workspace/workspace-teams";
import { WorkspaceViews, VIEW_IDS, type ViewId } from "./workspace-views";
import "../analysis.css";

export interface AnalysisPageShell extends AnalysisWorkflowState, AnalysisQueueActions {
  queue: { demoFilename?: string }[];
  batchRecording: boolean;
  aiMode: boolean;
  progressText: string;
  refreshDemoLibrary: (page?: number, options?: { manageLoading?: boolean }) => unknown;
  requestPlayDemo?: (demo: { id?: unknown; path?: string; label: string }) => void;
}

// What the cosmetics view of the open demo needs; the page that composes the analysis supplies
// the view itself.
export interface CosmeticsSlot {
  workspace: Record<string, unknown> | null;
  selectedPlayer: unknown;
  locale: "zh" | "en";
  onlineAssetsEnabled: boolean;
  demoId: number | string | null;
}

interface Props {
  workflow: AnalysisPageShell;
  background?: ReactNode;
  cosmeticsView?: (slot: CosmeticsSlot) => ReactNode;
}

export function AnalysisWorkspacePage({ workflow: w, background, cosmeticsView }: Props) {
  const t = useT();
  const locale = useLocaleStore((s) => s.effectiveLocale);
  const requestSuspendPlayback = useReplayCacheStore((s) => s.requestSuspendPlayback);
  const [remarkOpen, setRemarkOpen] = useState(false);

  const uploads = w.uploadedDemos ?? [];
  const tabs = w.matchTabsData;
  const index = w.currentMatchIndex;
  const demo = uploads[index];
  const parsedTabs = tabs.filter((tb) => tb.parsed).length;
  const base = `demo-analysis:${demoSessionName({ path: demo?.path, id: demo?.id, demo_filename: tabs[index]?.demo_filename, filename: tabs[index]?.filename }, index)}`;
  const [view, setView] = useSessionState<ViewId>(`${base}:tab`, "highlights", (v) => VIEW_IDS.includes(v as ViewId));
  const roster = w.players ?? [];
  const steamAvatars = useSteamPlayerAvatars(roster as unknown[]);
  const avatars = steamAvatars.avatars;

  const meta = (w.matchMeta ?? demo?.match_meta ?? null) as Record<string, unknown> | null;
  // The same unnamed-team names as the library's cards.
  const unnamed = useMemo(() => ({ a: t("match.teamA"), b: t("match.teamB") }), [t]);
  const ws = useMemo(() => workspaceOf(w.analysisWorkspace, roster, meta, unnamed), [w.analysisWorkspace, roster, meta, unnamed]);
  const names = useMemo(() => teamNames(roster, meta, unnamed), [roster, meta, unnamed]);
  const scores = {
    a: Number(ws.team_a_score || meta?.team_a_score || 0),
    b: Number(ws.team_b_score || meta?.team_b_score || 0),
  };

  const inline = w.analysisInlineProgress;
  const inlineLine = inline && inline.text && (
    <div className={`inline-progress ${inline.active ? "inline-progress-active" : ""}`} data-testid="analysis-inline-progress" role="status">
      {inline.active && <Loader2 size={15} className="spin" />}
      <span>{inline.text}</span>
    </div>
  );

  const selectPlayer = (key: string) => {
    const entry = roster.find((p) => playerKeyOf(p) === key || displayNameOf(p) === key) ?? ws.players.find((p) => p.name === key);
    const pk = entry ? (typeof entry === "string" ? entry : playerKeyOf(entry as Record<string, unknown>) || key) : key;
    w.setActivePlayerTab(pk);
    writeSessionValue(`${base}:highlight-view`, "clips");
    writeSessionValue(`${base}:tag`, "__all__");
    if (w.aiMode) void w.ensurePlayerAiReview(pk);
    return pk;
  };
  const changeView = (next: ViewId) => {
    if (view === "replay" && next !== "replay") requestSuspendPlayback();
    setView(next);
  };

  const header = (
    <PageHeader
      title={t("analysis.pageTitle")}
      actions={
        w.hasDemos && (
          <div className="workspace-actions">
            <span className="muted" data-testid="workspace-current">{`${w.currentFilename} · ${index + 1}/${tabs.length}`}</span>
            <Link className="btn btn-secondary btn-sm" to="/queue" data-testid="queue-link">
              {t("analysis.ws.queueLink", { n: w.queue.length })}
            </Link>
            {demo?.id !== undefined && demo?.id !== null && (
              <Button variant="ghost" size="sm" onClick={() => setRemarkOpen(true)} data-testid="remark-button">
                <NotebookPen size={14} /> {t("analysis.ws.remark")}
              </Button>
            )}
            <Button
              variant="ghost"
              size="sm"
              data-testid="advanced-playback"
              disabled={!w.requestPlayDemo || (!demo?.id && !demo?.path)}
              onClick={() => w.requestPlayDemo?.({ id: demo?.id, path: demo?.path, label: demo?.filename || w.currentFilename || "Demo" })}
            >
              <Play size={14} /> {t("analysis.ws.advancedPlayback")}
            </Button>
            <Button variant="secondary" size="sm" disabled={w.anyDemoParsing || w.batchRecording} onClick={w.handleResetDemo}>
              <RotateCcw size={14} /> {t("analysis.ws.switchDemo")}
            </Button>
            <DemoSwitcher t={t} tabs={tabs} current={index} disabled={w.batchRecording} onChoose={w.setCurrentMatchIndex} />
          </div>
        )
      }
    />
  );

  let body: ReactNode;
  if (!w.hasDemos) {
    body = (
      <>
        <p className="hint">{t("analysis.ws.emptyHint")}</p>
        <p>
          <Link to="/library" className="link">
            {t("analysis.toLibrary")}
          </Link>
        </p>
        <UploadZone t={t} busy={w.parsing} progressText={w.progressText} onUpload={(items) => void w.handleUpload(items as File[])} />
      </>
    );
  } else if ((parsedTabs < uploads.length && !tabs[index]?.parsed) || (w.anyDemoParsing && parsedTabs < uploads.length)) {
    const pending = uploads.length - parsedTabs;
    const text =
      (inline?.text ?? "") ||
      w.progressText ||
      (w.anyDemoParsing ? t("analysis.ws.parsingSelected", { parsed: parsedTabs, total: uploads.length }) : t("analysis.ws.pendingDemos", { n: pending }));
    body = (
      <div className="workspace-waiting" data-testid="workspace-waiting">
        <p className="hint">{t("analysis.ws.waitingHint")}</p>
        <Button variant="secondary" size="sm" disabled={w.anyDemoParsing} onClick={w.handleResetDemo}>
          <RotateCcw size={14} /> {t("analysis.ws.resetDemos")}
        </Button>
        <UploadZone t={t} busy progressText={text} onUpload={() => undefined} />
      </div>
    );
  } else {
    body = (
      <>
      <AnalysisWarnings t={t} warnings={(w.analysisWorkspace as { warnings?: unknown } | null | undefined)?.warnings} />
      <div className="analysis-grid">
        <PlayerColumn
          t={t}
          roster={roster}
          ws={ws}
          names={names}
          scores={scores}
          rounds={roundCount(ws, meta)}
          durationMins={Number(ws.duration_mins || meta?.duration_mins || 0)}
          mapName={String(meta?.map_name ?? ws.map_name ?? "")}
          activeKey={w.currentActivePlayer || (roster[0] ? playerKeyOf(roster[0]) : "")}
          parsing={w.anyDemoParsing}
          parsedCount={roster.filter((p) => w.currentParsed?.players?.[playerKeyOf(p)]).length}
          avatars={avatars}
          onSelect={(key) => {
            selectPlayer(key);
            changeView("highlights");
          }}
        />
        <WorkspaceViews
          key={String(demo?.path ?? demo?.id ?? index)}
          t={t}
          locale={locale}
          view={view}
          onView={changeView}
          base={base}
          shell={w}
          ws={ws}
          names={names}
          roster={roster}
          avatars={avatars}
          demoPath={String(w.currentParsed?.demo_path ?? demo?.path ?? "")}
          selectPlayer={selectPlayer}
          cosmetics={
            cosmeticsView &&
            (() =>
              cosmeticsView({
                workspace: (w.analysisWorkspace ?? null) as Record<string, unknown> | null,
                selectedPlayer: w.currentActivePlayer,
                locale: locale === "en" ? "en" : "zh",
                onlineAssetsEnabled: steamAvatars.onlineAssetsEnabled,
                demoId: (demo?.id ?? null) as number | string | null,
              }))
          }
        />
      </div>
      </>
    );
  }

  return (
    <div className="page-with-background">
      {background}
      <PageContainer>
        {header}
        {inlineLine}
        {body}
        {demo?.id !== undefined && demo?.id !== null && (
          <RemarkDialog
            t={t}
            demoId={demo.id}
            open={remarkOpen}
            onClose={() => setRemarkOpen(false)}
            onSaved={() => void w.refreshDemoLibrary(undefined, { manageLoading: false })}
          />
        )}
      </PageContainer>
    </div>
  );
}
