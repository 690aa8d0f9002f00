// "/obs-ai-preview": the goal, plan, run and report screens with the local estimate.
import { useCallback, useState } from "react";
import "./obs-setup-preview.css";
import { defaultGoal, estimateGoal, type Goal } from "../lib/estimate";
import { DiscoveryRail, GoalScreen, PlanScreen, ReportScreen, RunScreen, ScreenNav, type Screen } from "./screens";

export function ObsAiPreviewPage() {
  const [goal, setGoal] = useState<Goal>(() => defaultGoal(480));
  const [screen, setScreen] = useState<Screen>("goal");
  const [reached, setReached] = useState<Screen[]>(["goal", "plan"]);
  const estimate = estimateGoal(goal);
  const go = useCallback((s: Screen) => {
    setScreen(s);
    setReached((r) => (r.includes(s) ? r : [...r, s]));
  }, []);
  const finishRun = useCallback(() => go("report"), [go]);
  return (
    <div className="obsp-page" data-testid="obs-ai-preview">
      <header className="obsp-header">
        <h1 className="page-title">OBS 智能设置（预览）</h1>
        <p className="hint">演示流程：不会连接 OBS，也不会修改任何设置。</p>
      </header>
      <ScreenNav current={screen} enabled={(s) => reached.includes(s)} onChoose={go} />
      <div className="obsp-body">
        <main className="obsp-main">
          {screen === "goal" && <GoalScreen goal={goal} setGoal={setGoal} estimate={estimate} />}
          {screen === "plan" && <PlanScreen goal={goal} />}
          {screen === "run" && <RunScreen goal={goal} onDone={finishRun} />}
          {screen === "report" && <ReportScreen goal={goal} />}
          <div className="toolbar obsp-actions">
            {screen === "goal" && (
              <button type="button" className="btn btn-primary btn-md" onClick={() => go("plan")}>
                下一步
              </button>
            )}
            {screen === "plan" && (
              <button type="button" className="btn btn-primary btn-md" onClick={() => go("run")}>
                开始自动设置
              </button>
            )}
          </div>
        </main>
        <DiscoveryRail
          estimate={estimate}
          onApplySuggestion={() =>
            setGoal((g) => ({ ...g, fps: estimate.suggestedFps, fpsDraft: String(estimate.suggestedFps), resolution: estimate.suggestedResolution, priority: g.priority === "quality" ? "balanced" : g.priority }))
          }
        />
      </div>
    </div>
  );
}
