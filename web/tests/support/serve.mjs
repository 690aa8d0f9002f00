// Runs the test backend by hand: node tests/support/serve.mjs [port]
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { startTestBackend } from "./test-backend.mjs";

const distDir = join(fileURLToPath(new URL("../..", import.meta.url)), "dist");
const backend = await startTestBackend({ distDir, port: Number(process.argv[2] || 0) });
console.log(`test backend on ${backend.url}`);
