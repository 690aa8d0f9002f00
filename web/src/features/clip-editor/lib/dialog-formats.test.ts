import { describe, expect, it } from "vitest";
import { actionFailureText, filterMarkers, formatBytes, markerTimeText } from "./dialog-formats";

describe("dialog formats", () => {
  it.each([
    [1536, "1.5 KiB"],
    [0, "0 B"],
    [undefined, "0 B"],
    [-4, "0 B"],
    [1023, "1023 B"],
    [5 * 1024 ** 2, "5.0 MiB"],
    [3 * 1024 ** 3, "3.00 GiB"],
  ])("%s bytes read %s", (n, text) => {
    expect(formatBytes(n)).toBe(text);
  });

  it.each([
    [0, "00:00.00"],
    [65.5, "01:05.50"],
    [3600, "60:00.00"],
  ])("marker time %s", (s, text) => {
    expect(markerTimeText(s)).toBe(text);
  });

  it("finds markers from one minute up to one minute ten by their time text", () => {
    const marker = (time_sec: number, label = "") => ({ id: `m${time_sec}`, time_sec, label, color: "#f59e0b" });
    expect(filterMarkers([59.99, 60, 65, 69.99, 70].map((t) => marker(t)), "01:0").map((m) => m.time_sec)).toEqual([60, 65, 69.99]);
    expect(filterMarkers([marker(3, "Drop")], "drop")).toHaveLength(1);
  });

  it("reads a failure's detail, then its message, then the fallback", () => {
    expect(actionFailureText({ response: { data: { detail: "磁盘已满" } } }, "x")).toBe("磁盘已满");
    expect(actionFailureText({ response: { data: { detail: { message: "busy" } } } }, "x")).toBe("busy");
    expect(actionFailureText({ detail: "  " }, "操作失败，请稍后重试。")).toBe("操作失败，请稍后重试。");
  });
});
