import { describe, expect, it } from "vitest";
import { frameSeconds, isTypingTarget, keyBelongsToTarget, type KeyInput, matchShortcut } from "./shortcuts";

describe("editor shortcuts", () => {
  it.each<[string, KeyInput, string | null, "always" | "handled" | null]>([
    ["Ctrl+Z undoes", { key: "z", ctrlKey: true }, "undo", "always"],
    ["Ctrl+Shift+Z redoes", { key: "Z", ctrlKey: true, shiftKey: true }, "redo", "always"],
    ["Cmd+Y redoes", { key: "y", metaKey: true }, "redo", "always"],
    ["Ctrl+C copies only when handled", { key: "c", ctrlKey: true }, "copy", "handled"],
    ["Ctrl+Shift+V inserts", { key: "V", ctrlKey: true, shiftKey: true }, "insertPaste", "handled"],
    ["Ctrl+Delete ripples", { key: "Delete", ctrlKey: true }, "rippleDelete", "always"],
    ["Backspace deletes", { key: "Backspace" }, "delete", "always"],
    ["Escape clears when handled", { key: "Escape" }, "clearSelection", "handled"],
    ["S splits", { key: "s" }, "split", "always"],
    ["Alt+S still splits", { key: "s", altKey: true }, "split", "always"],
    ["Shift+S splits all", { key: "S", shiftKey: true }, "splitAll", "always"],
    ["Alt+M is not a marker key", { key: "m", altKey: true }, null, null],
    ["Shift+M deletes a marker", { key: "M", shiftKey: true }, "deleteMarker", "always"],
    ["Alt+[ jumps to the previous marker", { key: "[", altKey: true }, "previousMarker", "always"],
    ["[ jumps to the previous edit point", { key: "[" }, "previousEditPoint", "always"],
    ["Alt+Shift+K removes a transform keyframe", { key: "K", altKey: true, shiftKey: true }, "transformKeyframe", "handled"],
    ["K plays", { key: "k" }, "playPause", "always"],
    ["Space plays", { key: " " }, "playPause", "always"],
    ["Enter seeks to the start", { key: "Enter" }, "seekStart", "always"],
    ["I marks the range start", { key: "i" }, "rangeEdge", "always"],
    ["Ctrl+Alt+→ slips", { key: "ArrowRight", ctrlKey: true, altKey: true }, "slip", "always"],
    ["Alt+← nudges", { key: "ArrowLeft", altKey: true }, "nudge", "always"],
    ["Shift+→ seeks 5 s", { key: "ArrowRight", shiftKey: true }, "seekBy", "always"],
    ["← steps a frame", { key: "ArrowLeft" }, "seekFrames", "always"],
    ["Ctrl+Shift+← selects from the playhead", { key: "ArrowLeft", ctrlKey: true, shiftKey: true }, "selectFromPlayhead", "always"],
    ["x is nothing", { key: "x" }, null, null],
  ])("%s", (_name, input, id, prevent) => {
    const m = matchShortcut(input);
    expect(m?.command.id ?? null).toBe(id);
    expect(m?.prevent ?? null).toBe(prevent);
  });

  it("passes parameters of the commands", () => {
    expect(matchShortcut({ key: "=", ctrlKey: true })?.command).toEqual({ id: "zoom", factor: 1.25 });
    expect(matchShortcut({ key: "-", ctrlKey: true })?.command).toEqual({ id: "zoom", factor: 0.8 });
    expect(matchShortcut({ key: "ArrowLeft", shiftKey: true })?.command).toEqual({ id: "seekBy", seconds: -5 });
    // Ctrl+Shift+arrow comes first in the table, so Shift with Ctrl+Alt selects rather than slips.
    expect(matchShortcut({ key: "ArrowRight", ctrlKey: true, altKey: true, shiftKey: true })?.command).toEqual({ id: "selectFromPlayhead", side: "right" });
    expect(matchShortcut({ key: "ArrowRight", altKey: true, shiftKey: true })?.command).toEqual({ id: "nudge", direction: 1, large: true });
    expect(matchShortcut({ key: "j" })?.command).toEqual({ id: "seekBy", seconds: -1 });
  });

  it("leaves key presses in form fields alone", () => {
    const input = { tagName: "INPUT", parentElement: null, getAttribute: () => null };
    const span = { tagName: "SPAN", parentElement: { tagName: "DIV", parentElement: null, getAttribute: () => "true" }, getAttribute: () => null };
    const plain = { tagName: "DIV", parentElement: null, getAttribute: () => null };
    expect(isTypingTarget(input as unknown as EventTarget)).toBe(true);
    expect(isTypingTarget(span as unknown as EventTarget)).toBe(true);
    expect(isTypingTarget(plain as unknown as EventTarget)).toBe(false);
  });

  // A stand-in element: its tag, attributes and parent.
  const el = (tagName: string, attrs: Record<string, string> = {}, parentElement: unknown = null) => ({ tagName, parentElement, getAttribute: (n: string) => attrs[n] ?? null });
  it.each<[string, unknown, string, boolean]>([
    ["Enter on a focused button", el("BUTTON"), "Enter", true],
    ["Space on the icon inside a button", el("svg", {}, el("BUTTON")), " ", true],
    ["Enter on a link", el("A", { href: "/snipline" }), "Enter", true],
    ["Space on a tab", el("DIV", { role: "tab" }), " ", true],
    ["Delete on a focused button", el("BUTTON"), "Delete", false],
    ["S inside a modal dialog", el("DIV", {}, el("DIV", { "aria-modal": "true" })), "s", true],
    ["Space on the timeline", el("DIV", {}, el("SECTION")), " ", false],
    ["Enter on an anchor without an address", el("A"), "Enter", false],
  ])("%s", (_name, target, key, left) => {
    expect(keyBelongsToTarget(target as EventTarget, key)).toBe(left);
  });

  it.each([
    [60, 1 / 60],
    [1000, 1 / 240],
    [0.5, 1],
    [undefined, 1 / 30],
  ])("one frame at %s FPS", (fps, seconds) => {
    expect(frameSeconds(fps)).toBeCloseTo(seconds, 9);
  });
});
