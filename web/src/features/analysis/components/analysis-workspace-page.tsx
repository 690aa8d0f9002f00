// The analysis route's workspace: which demos are open, the workflow's progress and the
// players and clip counts of the current demo. The full analysis views build on this.
import { useRef } from "react";
import { Link } from "react-router";
import { Loader2, RotateCcw, Upload } from "lucide-react";
import { Button } from "../../../components/ui/button";
import { PageContainer } from "../../../components/ui/page-container";
import { PageHeader } from "../../../components/ui/page-header";
import { useT } from "../../../lib/i18n/use-t";
import type { AnalysisWorkflowState } from "../hooks/use-analysis-workflow";
import { displayNameOf, playerKeyOf, shortIdOf } from "../lib/roster";

interface Props {
  workflow: AnalysisWorkflowState;
  progressText: string;
  background?: React.ReactNode;
}

export function AnalysisWorkspacePage({ workflow, progressText, background }: Props) {
  const t = useT();
  const fileInput = useRef<HTMLInputElement>(null);
  const inline = workflow.analysisInlineProgress;

  const uploadZone = (
    <div className="upload-zone" data-testid="upload-zone">
      <Upload size={22} />
      <p>{t("analysis.uploadHint")}</p>
      <Button disabled={workflow.parsing} onClick={() => fileInput.current?.click()}>
        {t("analysis.uploadChoose")}
      </Button>
      <input
        ref={fileInput}
        type="file"
        accept=".dem"
        multiple
        hidden
        data-testid="upload-input"
        onChange={(e) => {
          const files = Array.from(e.target.files ?? []);
          e.target.value = "";
          if (files.length) void workflow.handleUpload(files);
        }}
      />
      {workflow.parsing && progressText && <p className="hint">{progressText}</p>}
    </div>
  );

  return (
    <div className="page-with-background">
      {background}
      <PageContainer>
        <PageHeader
          title={t("analysis.pageTitle")}
          subtitle={!workflow.hasDemos ? t("analysis.emptyHint") : undefined}
          actions={
            workflow.hasDemos && (
              <Button variant="secondary" size="sm" onClick={workflow.handleResetDemo}>
                <RotateCcw size={14} /> {t("analysis.reset")}
              </Button>
            )
          }
        />

        {inline && inline.text && (
          <div className={`inline-progress ${inline.active ? "inline-progress-active" : ""}`} data-testid="analysis-inline-progress" role="status">
            {inline.active && <Loader2 size={15} className="spin" />}
            <span>{inline.text}</span>
          </div>
        )}

        {!workflow.hasDemos ? (
          <>
            <p>
              <Link to="/library" className="link">
                {t("analysis.toLibrary")}
              </Link>
            </p>
            {uploadZone}
          </>
        ) : (
          <div className="analysis-workspace">
            <div className="match-tabs" role="tablist" data-testid="match-tabs">
              {workflow.matchTabsData.map((tab, i) => (
                <button
                  key={`${tab.filename}-${i}`}
                  type="button"
                  role="tab"
                  aria-selected={i === workflow.currentMatchIndex}
                  className={`match-tab ${i === workflow.currentMatchIndex ? "match-tab-active" : ""}`}
                  data-parsed={tab.parsed}
                  onClick={() => workflow.setCurrentMatchIndex(i)}
                >
                  {workflow.parsingByIndex.has(i) && <Loader2 size={13} className="spin" />}
                  <span>{tab.demo_filename}</span>
                  <span className={`status-dot ${tab.parsed ? "status-dot-done" : ""}`} />
                </button>
              ))}
            </div>
            <section className="panel">
              <h2 className="panel-title">{t("analysis.players")}</h2>
              <ul className="player-list" data-testid="player-list">
                {(workflow.players ?? []).map((p, i) => {
                  const key = playerKeyOf(p);
                  const entry = workflow.currentParsed?.players?.[key];
                  return (
                    <li key={`${key}-${i}`} className={key === workflow.currentActivePlayer ? "player-active" : ""}>
                      <button type="button" onClick={() => workflow.setActivePlayerTab(key)}>
                        <span>{displayNameOf(p) || key}</span>
                        {shortIdOf(p) && <span className="mono muted">{shortIdOf(p)}</span>}
                        <span className="mono">{entry ? t("analysis.clipCount", { n: entry.clips.length }) : "—"}</span>
                      </button>
                    </li>
                  );
                })}
              </ul>
              {!workflow.currentParsed && (
                <Button size="sm" disabled={workflow.parsingByIndex.has(workflow.currentMatchIndex)} onClick={() => void workflow.handleParse()}>
                  {t("analysis.analyze")}
                </Button>
              )}
            </section>
          </div>
        )}
      </PageContainer>
    </div>
  );
}
