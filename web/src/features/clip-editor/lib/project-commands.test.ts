import { describe, expect, it } from "vitest";
import { newProjectNameAndBody, stampOf } from "./project-commands";

describe("new project names and bodies", () => {
  const now = new Date(2026, 2, 7, 9, 5);

  it("names template projects by label and local time", () => {
    expect(stampOf(now)).toBe("03-07 09:05");
    const shorts = newProjectNameAndBody({ kind: "template", templateId: "shorts-9x16" }, now);
    expect(shorts.name).toBe("Snipline Shorts 9:16 03-07 09:05");
    expect(shorts.body!.output).toMatchObject({ width: 1080, height: 1920 });
    expect(newProjectNameAndBody({ kind: "blank" }, now)).toEqual({ name: "Snipline 03-07 09:05", body: null });
  });

  it("builds a custom project from the 16:9 template with the chosen size", () => {
    const custom = newProjectNameAndBody({ kind: "custom", name: "Cup", width: 2560, height: 1440, fps: 120 }, now);
    expect(custom.name).toBe("Cup");
    expect(custom.body!).toMatchObject({ template_id: "highlight-16x9", output: { width: 2560, height: 1440, fps: 120, canvas_fit: "contain" } });
  });
});
