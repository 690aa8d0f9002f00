import { readFileSync } from "node:fs";
import { join } from "node:path";
import { runInNewContext } from "node:vm";
import { describe, expect, it } from "vitest";

const script = readFileSync(join(__dirname, "check-node.cjs"), "utf8");

function run(version: string) {
  const messages: string[] = [];
  let exitCode: number | undefined;
  runInNewContext(script, {
    process: { versions: { node: version }, exit: (code: number) => (exitCode = code) },
    console: { error: (m: string) => messages.push(m) },
  });
  return { exitCode, messages };
}

describe("Node.js version check", () => {
  it.each([
    ["18.19.1", 1],
    ["20.18.3", 1],
    ["20.19.0", undefined],
    ["20.20.2", undefined],
    ["22.0.0", undefined],
  ])("%s exits with %s", (version, code) => {
    const { exitCode, messages } = run(version);
    expect(exitCode).toBe(code);
    if (code) expect(messages[0]).toContain(`Node.js 20.19 or newer is required (found ${version})`);
  });
});
