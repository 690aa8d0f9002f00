import { existsSync } from "node:fs";
import { join } from "node:path";

// Browser tests run against the built interface.
export default function setup(): void {
  const index = join(__dirname, "..", "..", "dist", "index.html");
  if (!existsSync(index)) throw new Error("dist/ is missing: run `npm run build` before the browser tests");
}
