// "/obs-ai-entry-preview": a look-alike of the video settings with the assistant switched
// on or off; in demonstration mode everything answers "connected" and nothing is sent.
import { useCallback, useState } from "react";
import "./obs-setup-preview.css";
import { defaultGoal, entryEstimate, type Goal } from "../lib/estimate";
import { ENTRY_PHASES, GoalScreen, PlanScreen, ReportScreen, RunScreen, ScreenNav, type Screen } from "./screens";
import { exampleProgramPath } from "../../../lib/platform";

export const CONNECTION_STATUS_TEXT: Record<string, string> = {
  connected: "已连接",
  install_not_found: "未找到 OBS 安装",
  needs_password: "需要输入 WebSocket 密码",
  invalid_password: "WebSocket 密码不正确",
  needs_safe_restart: "需要安全重启 OBS",
  needs_websocket_enable: "需要开启 WebSocket 服务器",
  needs_launch: "需要启动 OBS",
  launch_failed: "OBS 启动失败",
  connection_failed: "连接失败",
  websocket_config_failed: "写入 WebSocket 设置失败",
  websocket_config_unavailable: "无法读取 WebSocket 设置",
};
export const STEP_TEXT: Record<string, string> = {
  detect_install: "查找 OBS 安装",
  check_process: "检查 OBS 进程",
  inspect_websocket: "读取 WebSocket 设置",
  enable_websocket: "开启 WebSocket",
  launch_obs: "启动 OBS",
  connect_websocket: "连接 WebSocket",
};
export const STEP_STATE_TEXT: Record<string, string> = { ok: "完成", warning: "注意", pending: "等待", blocked: "受阻", failed: "失败", skipped: "跳过" };

type Stage = "connect" | "overview" | "flow";

export function ObsAiEntryPreviewPage() {
  const [ai, setAi] = useState(false);
  const [stage, setStage] = useState<Stage>("connect");
  const [connected, setConnected] = useState(false);
  const [autoNext, setAutoNext] = useState(true);
  const [goal, setGoal] = useState<Goal>(() => defaultGoal(60));
  const [screen, setScreen] = useState<Screen>("goal");
  const estimate = entryEstimate(goal);
  const finishRun = useCallback(() => setScreen("report"), []);

  return (
    <div className="obsp-page" data-testid="obs-ai-entry-preview">
      <header className="obsp-header">
        <h1 className="page-title">视频与 OBS</h1>
        <div className="segmented" role="radiogroup" aria-label="AI 模式">
          <button type="button" role="radio" aria-checked={!ai} className={!ai ? "segment-active" : ""} onClick={() => setAi(false)}>
            AI 关闭 · 原始界面
          </button>
          <button type="button" role="radio" aria-checked={ai} className={ai ? "segment-active" : ""} onClick={() => setAi(true)}>
            AI 开启 · Agent 界面
          </button>
        </div>
      </header>
      {!ai ? (
        <div className="obsp-classic" data-testid="obsp-classic">
          <section className="panel">
            <h2 className="panel-title">OBS 路径</h2>
            <input disabled value={exampleProgramPath("obs")} aria-label="OBS 路径" readOnly />
          </section>
          <section className="panel">
            <h2 className="panel-title">OBS 连接</h2>
            <p className="hint">主机 localhost · 端口 4455</p>
            <button type="button" className="btn btn-secondary btn-sm" disabled>
              检测连接
            </button>
          </section>
          <section className="panel">
            <h2 className="panel-title">OBS 校准</h2>
            <p className="hint">请先检测连接。</p>
          </section>
        </div>
      ) : stage === "connect" ? (
        <section className="panel obsp-connect" data-testid="obsp-connect">
          <h2 className="panel-title">连接 OBS（演示模式）</h2>
          <ul className="obsp-connect-steps">
            {["detect_install", "check_process", "connect_websocket"].map((s) => (
              <li key={s}>
                {STEP_TEXT[s]} · {connected ? STEP_STATE_TEXT.ok : STEP_STATE_TEXT.pending}
              </li>
            ))}
          </ul>
          <p>
            连接状态：<span className="strong" data-testid="obsp-connection">{connected ? CONNECTION_STATUS_TEXT.connected : "未连接"}</span>
          </p>
          <label className="field">
            WebSocket 密码（可选）
            <input type="password" autoComplete="off" aria-label="WebSocket 密码" />
          </label>
          <label className="field-inline">
            <input type="checkbox" checked={autoNext} onChange={(e) => setAutoNext(e.target.checked)} /> 下次自动连接
          </label>
          <div className="toolbar">
            <button type="button" className="btn btn-primary btn-md" onClick={() => setConnected(true)}>
              自动连接
            </button>
            <button type="button" className="btn btn-secondary btn-md" disabled={!connected} onClick={() => setStage("overview")}>
              继续
            </button>
          </div>
        </section>
      ) : stage === "overview" ? (
        <section className="panel" data-testid="obsp-overview">
          <h2 className="panel-title">当前 OBS 设置</h2>
          <table className="obsp-table">
            <tbody>
              {[
                ["分辨率", "2560 × 1440"],
                ["帧率", "60 FPS"],
                ["输出模式", "简单"],
                ["编码器", "NVIDIA NVENC H.264"],
                ["格式", "混合 MP4"],
                ["配置文件", "CS2"],
              ].map(([a, b]) => (
                <tr key={a}>
                  <td>{a}</td>
                  <td className="strong">{b}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <div className="toolbar">
            <button type="button" className="btn btn-secondary btn-md" onClick={() => setAi(false)}>
              保持当前设置
            </button>
            <button type="button" className="btn btn-primary btn-md" onClick={() => setStage("flow")}>
              使用 AI 检查并调整
            </button>
          </div>
        </section>
      ) : (
        <>
          <ScreenNav current={screen} enabled={() => true} onChoose={setScreen} />
          <div className="obsp-body">
            <main className="obsp-main">
              {screen === "goal" && <GoalScreen goal={goal} setGoal={setGoal} estimate={null} />}
              {screen === "plan" && <PlanScreen goal={goal} />}
              {screen === "run" && <RunScreen goal={goal} onDone={finishRun} phases={ENTRY_PHASES} />}
              {screen === "report" && <ReportScreen goal={goal} />}
              <div className="toolbar obsp-actions">
                {screen === "goal" && (
                  <button type="button" className="btn btn-primary btn-md" onClick={() => setScreen("plan")}>
                    下一步
                  </button>
                )}
                {screen === "plan" && (
                  <button type="button" className="btn btn-primary btn-md" onClick={() => setScreen("run")}>
                    开始自动设置
                  </button>
                )}
              </div>
            </main>
            <aside className="obsp-rail" data-testid="obsp-entry-estimate">
              <h3>本地估算</h3>
              <p>每秒像素：{estimate.megapixels} MP</p>
              <p>编码负载 {estimate.encoderLoad}% · 渲染负载 {estimate.renderLoad}%</p>
              <p className="strong">
                评分 {estimate.score} / 100 · {estimate.level === "recommended" ? "推荐" : estimate.level === "cautious" ? "可以尝试" : estimate.level === "experimental" ? "探索性方案" : "不推荐直接使用"}
              </p>
              <p>建议帧率：{estimate.suggestedFps} FPS</p>
            </aside>
          </div>
        </>
      )}
    </div>
  );
}
