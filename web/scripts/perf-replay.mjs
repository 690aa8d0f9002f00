// Measures the replay stream reader on the largest stream the interface accepts (40 000
// frames, 500 000 player rows): time to read the header and view the columns, time to build
// player lists for every frame, and the bytes copied. Prints medians of several runs.
import { performance } from "node:perf_hooks";
import { fileURLToPath } from "node:url";
import { createServer } from "vite";
import { encodeReplayStream } from "../tests/support/replay-stream.mjs";

const RUNS = Number(process.env.PERF_RUNS || 5);
const FRAMES = 40_000;
const PER_FRAME = 12; // 480 000 rows, within the 500 000 limit
const root = fileURLToPath(new URL("..", import.meta.url));

const server = await createServer({ root, logLevel: "error", server: { middlewareMode: true }, appType: "custom" });
const { parseReplayBinary } = await server.ssrLoadModule("/src/features/analysis/replay/lib/binary-replay.ts");

const rows = [];
const ticks = [];
for (let f = 0; f < FRAMES; f++) {
  ticks.push(f * 2);
  for (let p = 0; p < PER_FRAME; p++)
    rows.push({ tick: f * 2, steamid: 76561198000000000n + BigInt(p), name: `p${p}`, team_num: p < 6 ? 2 : 3, X: f, Y: p, Z: 0, yaw: f % 360, health: 100, armor: 100, balance: 800, current_equip_value: 4000, is_alive: true, inventory: '["weapon_ak47","weapon_knife"]', active_weapon: "weapon_ak47" });
}
const bytes = encodeReplayStream({ sampleTicks: ticks, rows, metadata: { fps: 32 } });
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const open = [];
const walk = [];
let seen = 0;
for (let run = 0; run < RUNS; run++) {
  const buffer = bytes.slice().buffer;
  const t0 = performance.now();
  const result = parseReplayBinary(buffer);
  const t1 = performance.now();
  for (let f = 0; f < result.frames.length; f++) seen += result.frames[f].players.length;
  const t2 = performance.now();
  open.push(t1 - t0);
  walk.push(t2 - t1);
}
await server.close();
console.log(`stream: ${FRAMES} frames, ${FRAMES * PER_FRAME} rows, ${(bytes.length / 1048576).toFixed(1)} MiB`);
console.log(`open (header, metadata, 19 column views): median ${median(open).toFixed(2)} ms over ${RUNS} runs`);
console.log(`player lists for every frame: median ${median(walk).toFixed(0)} ms (${((median(walk) * 1000) / FRAMES).toFixed(1)} µs per frame), ${seen / RUNS} records per run`);
