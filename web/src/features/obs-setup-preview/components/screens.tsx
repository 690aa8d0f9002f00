// Screens of the assisted OBS setup prototype. Texts are fixed Chinese in both languages;
// every figure is a demonstration value or a local estimate.
import { useEffect, useState } from "react";
import { Check } from "lucide-react";
import { FPS_PRESETS, LEVEL_TEXT, RESOLUTIONS, parseCustomFps, runProgress, type Estimate, type Goal, type ResolutionKey } from "../lib/estimate";

export type Screen = "goal" | "plan" | "run" | "report";

export const SCREENS: readonly { id: Screen; label: string; caption: string }[] = [
  { id: "goal", label: "选择录制效果", caption: "分辨率和帧率" },
  { id: "plan", label: "确认推荐设置", caption: "看看系统准备怎么调" },
  { id: "run", label: "自动设置并测试", caption: "备份、写入、短录制" },
  { id: "report", label: "查看测试结果", caption: "是否流畅一目了然" },
];

export const DEMO_MACHINE = {
  gpu: "NVIDIA GeForce RTX 5070",
  cpu: "AMD Ryzen 9 9950X3D",
  memory: "32 GB DDR5",
  disk: "NVMe SSD · 1.8 TB 可用",
  diskWrite: 6200,
  gameFpsP10: 515,
};

const RESOLUTION_TEXT: Record<ResolutionKey, { title: string; note: string }> = {
  current: { title: "保持当前分辨率", note: "2560 × 1440 · 推荐" },
  "four-three": { title: "4:3 拉伸", note: "1920 × 1440" },
  "full-hd": { title: "1080p", note: "1920 × 1080" },
};

export function ScreenNav({ current, enabled, onChoose }: { current: Screen; enabled: (s: Screen) => boolean; onChoose: (s: Screen) => void }) {
  const index = SCREENS.findIndex((s) => s.id === current);
  return (
    <nav className="obsp-nav" aria-label="步骤">
      {SCREENS.map((s, i) => (
        <button
          key={s.id}
          type="button"
          className={`obsp-step ${s.id === current ? "obsp-step-current" : ""} ${i < index ? "obsp-step-done" : ""}`}
          disabled={!enabled(s.id)}
          onClick={() => onChoose(s.id)}
          data-screen={s.id}
        >
          <span className="obsp-step-index">{i < index ? <Check size={12} /> : i + 1}</span>
          <span>
            <span className="obsp-step-label">{s.label}</span>
            <span className="obsp-step-caption">{s.caption}</span>
          </span>
        </button>
      ))}
    </nav>
  );
}

const BOTTLENECK_TEXT = { render: "渲染线程（画面合成）", encoder: "显卡硬件编码器", both: "渲染和编码同时接近上限" };

function fitSentence(score: number): string {
  if (score >= 85) return "这台电脑可以轻松完成这个目标。";
  if (score >= 68) return "可以完成，但余量不多。";
  if (score >= 48) return "勉强可行，建议先短时间测试。";
  return "负载过高，建议降低帧率或分辨率。";
}

export function DiscoveryRail({ estimate, onApplySuggestion }: { estimate: Estimate | null; onApplySuggestion?: () => void }) {
  return (
    <aside className="obsp-rail" data-testid="obsp-rail">
      <h3>本机配置</h3>
      <dl>
        <dt>显卡</dt>
        <dd>{DEMO_MACHINE.gpu}</dd>
        <dt>处理器</dt>
        <dd>{DEMO_MACHINE.cpu}</dd>
        <dt>内存</dt>
        <dd>{DEMO_MACHINE.memory}</dd>
        <dt>磁盘</dt>
        <dd>{DEMO_MACHINE.disk}</dd>
        <dt>磁盘写入</dt>
        <dd>{DEMO_MACHINE.diskWrite} MB/s</dd>
        <dt>游戏 10% 低帧</dt>
        <dd>{DEMO_MACHINE.gameFpsP10} FPS</dd>
      </dl>
      {estimate && (
        <>
          <div className={`obsp-score obsp-tone-${LEVEL_TEXT[estimate.level].tone}`} data-testid="obsp-score">
            <span className="obsp-score-value">{estimate.score}</span>
            <span>/ 100 · {LEVEL_TEXT[estimate.level].label}</span>
          </div>
          <p>{fitSentence(estimate.score)}</p>
          <div className="obsp-loads">
            <span>编码负载 {estimate.encoderLoad}%</span>
            <span>渲染负载 {estimate.renderLoad}%</span>
            <span>余量 {estimate.headroom}%</span>
          </div>
          <p>最可能的瓶颈：{BOTTLENECK_TEXT[estimate.bottleneck]}</p>
          <p>文件大小估计：{estimate.fileEstimate}</p>
          {onApplySuggestion && (
            <button type="button" className="btn btn-secondary btn-sm" onClick={onApplySuggestion}>
              采用建议（{estimate.suggestedFps} FPS）
            </button>
          )}
        </>
      )}
    </aside>
  );
}

export function GoalScreen({ goal, setGoal, estimate }: { goal: Goal; setGoal: (g: Goal) => void; estimate: Estimate | null }) {
  const draftValid = parseCustomFps(goal.fpsDraft) !== null;
  return (
    <div className="obsp-screen" data-testid="obsp-goal">
      <h2>想录成什么样？</h2>
      <div className="obsp-cards">
        {(Object.keys(RESOLUTIONS) as ResolutionKey[]).map((key) => (
          <button key={key} type="button" className={`obsp-card ${goal.resolution === key ? "obsp-card-active" : ""}`} onClick={() => setGoal({ ...goal, resolution: key })}>
            <span className="strong">{RESOLUTION_TEXT[key].title}</span>
            <span className="hint">{RESOLUTION_TEXT[key].note}</span>
          </button>
        ))}
      </div>
      <h3>帧率</h3>
      <div className="obsp-presets">
        {FPS_PRESETS.map((fps) => (
          <button key={fps} type="button" className={`btn btn-sm ${goal.fps === fps ? "btn-primary" : "btn-secondary"}`} onClick={() => setGoal({ ...goal, fps, fpsDraft: String(fps) })}>
            {fps} FPS
          </button>
        ))}
        <label className="obsp-custom">
          自定义
          <input
            aria-label="自定义帧率"
            aria-invalid={!draftValid}
            className={draftValid ? "" : "obsp-invalid"}
            value={goal.fpsDraft}
            onChange={(e) => {
              const fps = parseCustomFps(e.target.value);
              setGoal({ ...goal, fpsDraft: e.target.value, fps: fps ?? goal.fps });
            }}
            data-testid="obsp-custom-fps"
          />
        </label>
        {!draftValid && <span className="text-error">请输入 1 到 1000 之间的整数</span>}
      </div>
      {estimate && (
        <ul className="obsp-risks" data-testid="obsp-risks">
          {estimate.risks.map((r) => (
            <li key={r.id}>{r.text}</li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function PlanScreen({ goal }: { goal: Goal }) {
  const r = RESOLUTIONS[goal.resolution];
  const rows: [string, string, string][] = [
    ["OBS 配置文件", "默认", "CS2 录制专用"],
    ["帧率", "60", `${goal.fps}（整数帧率）`],
    ["画布分辨率", "2560 × 1440", `${r.width} × ${r.height}`],
    ["输出分辨率", "2560 × 1440", `${r.width} × ${r.height}`],
    ["编码器", "x264", goal.codec === "auto" || goal.codec === "h264" ? "NVENC H.264" : `NVENC ${goal.codec.toUpperCase()}`],
    ["格式", "MKV", "混合 MP4"],
    ["测试时长", "—", `${goal.testSeconds} 秒`],
  ];
  return (
    <div className="obsp-screen" data-testid="obsp-plan">
      <h2>系统准备这样调整</h2>
      <table className="obsp-table">
        <thead>
          <tr>
            <th>项目</th>
            <th>当前</th>
            <th>目标</th>
          </tr>
        </thead>
        <tbody>
          {rows.map(([a, b, c]) => (
            <tr key={a}>
              <td>{a}</td>
              <td>{b}</td>
              <td className="strong">{c}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

const RUN_STEPS = ["备份当前 OBS 配置", "切换到专用配置文件", "写入目标设置并回读确认", "短录制测试", "检查录像文件和日志"];
export const ENTRY_PHASES = ["重新读取设置", "确认 OBS 空闲", "保存当前设置", "写入分辨率和帧率", "回读确认", "设置硬件编码器", "录制测试", "检查录像文件"];

export function RunScreen({ goal, onDone, phases = RUN_STEPS }: { goal: Goal; onDone: () => void; phases?: readonly string[] }) {
  const [elapsed, setElapsed] = useState(0);
  const total = goal.testSeconds + 18;
  useEffect(() => {
    const timer = window.setInterval(() => setElapsed((e) => e + 1), 1000);
    return () => window.clearInterval(timer);
  }, []);
  useEffect(() => {
    if (elapsed >= total) onDone();
  }, [elapsed, total, onDone]);
  const pct = runProgress(elapsed, goal.testSeconds);
  const phase = Math.min(phases.length - 1, Math.floor((elapsed / total) * phases.length));
  return (
    <div className="obsp-screen" data-testid="obsp-run">
      <h2>正在自动设置并测试</h2>
      <div className="progress-track">
        <div className="progress-fill" style={{ width: `${pct}%` }} data-testid="obsp-run-bar" />
      </div>
      <ol className="obsp-phases">
        {phases.map((p, i) => (
          <li key={p} className={i < phase ? "obsp-phase-done" : i === phase ? "obsp-phase-current" : ""}>
            {p}
            {i === phase && p.includes("录制") ? `（${goal.testSeconds} 秒）` : ""}
          </li>
        ))}
      </ol>
      <button type="button" className="btn btn-ghost btn-sm" onClick={onDone}>
        跳过演示
      </button>
    </div>
  );
}

export function ReportScreen({ goal }: { goal: Goal }) {
  const r = RESOLUTIONS[goal.resolution];
  const checks = [
    ["帧率", `${goal.fps}/1`],
    ["分辨率", `${r.width} × ${r.height}`],
    ["编码器", "硬件编码（NVENC）"],
    ["丢帧", "0 帧（0.00%）"],
    ["格式", "混合 MP4"],
  ];
  return (
    <div className="obsp-screen" data-testid="obsp-report">
      <h2>测试通过</h2>
      <table className="obsp-table">
        <tbody>
          {checks.map(([a, b]) => (
            <tr key={a}>
              <td>{a}</td>
              <td className="strong">{b}</td>
              <td className="obsp-pass">通过</td>
            </tr>
          ))}
        </tbody>
      </table>
      <p className="hint">测试文件：CS2_test_{r.width}x{r.height}_{goal.fps}fps.mp4</p>
    </div>
  );
}
