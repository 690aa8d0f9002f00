import { describe, expect, it } from "vitest";
import { dragMainSplit, dragPreviewSplit, dragToolsSplit, parseDockLayout, previewShare } from "./dock-layout";

describe("dock layout", () => {
  it.each([
    ['{"tools":30}', { mainContent: 58, timeline: 42, tools: 30, preview: 48, properties: 32 }],
    ["not json", { mainContent: 58, timeline: 42, tools: 20, preview: 48, properties: 32 }],
    [null, { mainContent: 58, timeline: 42, tools: 20, preview: 48, properties: 32 }],
    ['[1,2]', { mainContent: 58, timeline: 42, tools: 20, preview: 48, properties: 32 }],
    ['{"preview":"wide","mainContent":60}', { mainContent: 60, timeline: 42, tools: 20, preview: 48, properties: 32 }],
  ])("reads %s over the defaults", (raw, expected) => {
    expect(parseDockLayout(raw)).toEqual(expected);
  });

  it("clamps the row split and keeps the timeline its complement", () => {
    const editor = { left: 0, top: 100, width: 1000, height: 500 };
    expect(dragMainSplit(50, editor)).toEqual({ mainContent: 28, timeline: 72 });
    expect(dragMainSplit(900, editor)).toEqual({ mainContent: 82, timeline: 18 });
    expect(dragMainSplit(350, editor)).toEqual({ mainContent: 50, timeline: 50 });
  });

  it("widens the media bin without moving the preview's stored share", () => {
    const row = { left: 10, top: 0, width: 1000, height: 400 };
    expect(dragToolsSplit(1000, row)).toEqual({ tools: 40 });
    expect(dragToolsSplit(0, row)).toEqual({ tools: 14 });
    expect(previewShare({ mainContent: 58, timeline: 42, tools: 40, preview: 48, properties: 32 })).toBeCloseTo(80);
  });

  it("splits the rest of the row between preview and inspector within 35..85 %", () => {
    const row = { left: 0, top: 0, width: 1000, height: 400 };
    const mid = dragPreviewSplit(600, row, 20)!;
    expect(mid.preview).toBeCloseTo(40);
    expect(mid.properties).toBeCloseTo(40);
    expect(dragPreviewSplit(1000, row, 20)!.preview).toBeCloseTo(68);
    expect(dragPreviewSplit(0, row, 20)!.preview).toBeCloseTo(28);
    expect(dragPreviewSplit(0, { ...row, width: 0 }, 20)).toBeNull();
  });
});
