import { describe, expect, it } from "vitest";
import { readSidebarLayout, sidebarKeyWidth } from "./sidebar-layout";

describe("sidebar layout", () => {
  it.each([
    ["wide width clamps", '{"collapsed":false,"width":500}', { collapsed: false, width: 340 }],
    ["narrow width clamps", '{"width":10}', { collapsed: false, width: 184 }],
    ["width as text", '{"width":"abc"}', { collapsed: false, width: 224 }],
    ["missing width", '{"collapsed":true}', { collapsed: true, width: 224 }],
    ["collapsed only for true", '{"collapsed":"true","width":250.6}', { collapsed: false, width: 251 }],
    ["unreadable JSON", "{oops", { collapsed: false, width: 224 }],
    ["nothing stored", null, { collapsed: false, width: 224 }],
    ["JSON null", "null", { collapsed: false, width: 224 }],
  ])("%s", (_name, stored, expected) => {
    expect(readSidebarLayout(stored)).toEqual(expected);
  });

  it.each([
    ["ArrowLeft", 224, 208],
    ["ArrowLeft", 190, 184],
    ["ArrowRight", 330, 340],
    ["Home", 300, 184],
    ["End", 200, 340],
    ["Enter", 200, null],
  ])("%s from %i gives %s", (key, width, expected) => {
    expect(sidebarKeyWidth(key, width)).toBe(expected);
  });
});
