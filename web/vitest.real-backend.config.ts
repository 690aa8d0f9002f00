import { defineConfig } from "vitest/config";

// The browser suites that run the built interface on the assembled installation's real backend
// (tests/real-backend/*.test.ts; the *.test.mjs suites there run on node's test runner). They run
// after the release build, not with `npx vitest run`: the installation must exist.
export default defineConfig({
  test: {
    include: ["tests/real-backend/**/*.test.ts"],
    environment: "node",
    testTimeout: 120_000,
    hookTimeout: 120_000,
    fileParallelism: true,
    maxWorkers: 4,
    expect: { poll: { timeout: 8000, interval: 50 } },
  },
});
