// The editor's keyboard shortcuts: which command a key press means and whether its default
// action is prevented always or only when the command did something.
export type ShortcutCommand =
  | { id: "undo" }
  | { id: "redo" }
  | { id: "save" }
  | { id: "selectAll" }
  | { id: "selectFromPlayhead"; side: "left" | "right" }
  | { id: "copy" }
  | { id: "insertPaste" }
  | { id: "paste" }
  | { id: "duplicate" }
  | { id: "compactGaps" }
  | { id: "zoom"; factor: number }
  | { id: "zoomReset" }
  | { id: "rippleDelete" }
  | { id: "delete" }
  | { id: "clearSelection" }
  | { id: "split" }
  | { id: "splitAll" }
  | { id: "trimStart" }
  | { id: "trimEnd" }
  | { id: "focus" }
  | { id: "toggleSnap" }
  | { id: "addMarker" }
  | { id: "deleteMarker" }
  | { id: "previousMarker" }
  | { id: "nextMarker" }
  | { id: "transformKeyframe"; remove: boolean }
  | { id: "volumeKeyframe"; remove: boolean }
  | { id: "previousEditPoint" }
  | { id: "nextEditPoint" }
  | { id: "playPause" }
  | { id: "seekStart" }
  | { id: "seekEnd" }
  | { id: "rangeEdge"; edge: "start" | "end" }
  | { id: "seekBy"; seconds: number }
  | { id: "slip"; direction: number; large: boolean }
  | { id: "nudge"; direction: number; large: boolean }
  | { id: "seekFrames"; frames: number };

export interface KeyInput {
  key: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  shiftKey?: boolean;
  altKey?: boolean;
}

export interface Shortcut {
  command: ShortcutCommand;
  // "always": the default action is prevented whatever the command did.
  prevent: "always" | "handled";
}

const always = (command: ShortcutCommand): Shortcut => ({ command, prevent: "always" });
const handled = (command: ShortcutCommand): Shortcut => ({ command, prevent: "handled" });

export function matchShortcut(e: KeyInput): Shortcut | null {
  const ctrl = !!(e.ctrlKey || e.metaKey);
  const shift = !!e.shiftKey;
  const alt = !!e.altKey;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (ctrl && key === "z" && !shift) return always({ id: "undo" });
  if (ctrl && (key === "y" || (key === "z" && shift))) return always({ id: "redo" });
  if (ctrl && key === "s") return always({ id: "save" });
  if (ctrl && key === "a") return always({ id: "selectAll" });
  if (ctrl && shift && (key === "ArrowLeft" || key === "ArrowRight")) return always({ id: "selectFromPlayhead", side: key === "ArrowLeft" ? "left" : "right" });
  if (ctrl && key === "c") return handled({ id: "copy" });
  if (ctrl && shift && key === "v") return handled({ id: "insertPaste" });
  if (ctrl && key === "v") return handled({ id: "paste" });
  if (ctrl && key === "d") return always({ id: "duplicate" });
  if (ctrl && key === "g") return handled({ id: "compactGaps" });
  if (ctrl && (key === "+" || key === "=")) return always({ id: "zoom", factor: 1.25 });
  if (ctrl && key === "-") return always({ id: "zoom", factor: 0.8 });
  if (ctrl && key === "0") return always({ id: "zoomReset" });
  if (ctrl && key === "Delete") return always({ id: "rippleDelete" });
  if (key === "Delete" || key === "Backspace") return always({ id: "delete" });
  if (key === "Escape") return handled({ id: "clearSelection" });
  if (!ctrl && key === "s") return always({ id: shift ? "splitAll" : "split" });
  if (!ctrl && key === "q") return always({ id: "trimStart" });
  if (!ctrl && key === "w") return always({ id: "trimEnd" });
  if (!ctrl && key === "f") return always({ id: "focus" });
  if (!ctrl && key === "n") return always({ id: "toggleSnap" });
  if (!ctrl && !alt && key === "m") return always({ id: shift ? "deleteMarker" : "addMarker" });
  if (alt && (key === "[" || key === "]")) return always({ id: key === "[" ? "previousMarker" : "nextMarker" });
  if (alt && key === "k") return handled({ id: "transformKeyframe", remove: shift });
  if (alt && key === "v") return handled({ id: "volumeKeyframe", remove: shift });
  if (key === "[" || key === "]") return always({ id: key === "[" ? "previousEditPoint" : "nextEditPoint" });
  if (key === " " || key === "k") return always({ id: "playPause" });
  if (key === "Home" || key === "Enter") return always({ id: "seekStart" });
  if (key === "End") return always({ id: "seekEnd" });
  if (!ctrl && (key === "i" || key === "o")) return always({ id: "rangeEdge", edge: key === "i" ? "start" : "end" });
  if (key === "j" || key === "l") return always({ id: "seekBy", seconds: key === "j" ? -1 : 1 });
  const arrow = key === "ArrowLeft" ? -1 : key === "ArrowRight" ? 1 : 0;
  if (arrow) {
    if (ctrl && alt) return always({ id: "slip", direction: arrow, large: shift });
    if (alt) return always({ id: "nudge", direction: arrow, large: shift });
    if (shift) return always({ id: "seekBy", seconds: arrow * 5 });
    return always({ id: "seekFrames", frames: arrow });
  }
  return null;
}

type ElementLike = Element & { isContentEditable?: boolean };

// Whether the target or one of its ancestors matches.
function withinElement(target: EventTarget | null, matches: (el: ElementLike) => boolean): boolean {
  let el = target as ElementLike | null;
  while (el && typeof el === "object" && "tagName" in el) {
    if (matches(el)) return true;
    el = el.parentElement;
  }
  return false;
}

const attribute = (el: ElementLike, name: string) => (typeof el.getAttribute === "function" ? el.getAttribute(name) : null);
const tagOf = (el: ElementLike) => String(el.tagName).toUpperCase();

// Key presses typed into a form field or an editable element belong to that element.
export function isTypingTarget(target: EventTarget | null): boolean {
  return withinElement(target, (el) => {
    const tag = tagOf(el);
    if (tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || el.isContentEditable === true) return true;
    const editable = attribute(el, "contenteditable");
    return editable !== null && editable !== "false";
  });
}

const PRESSABLE_ROLES = new Set(["button", "link", "menuitem", "menuitemcheckbox", "menuitemradio", "tab", "option", "checkbox", "radio", "switch"]);

// Enter and Space press the focused button, link or other control: the key is its, not the editor's.
export function pressesTarget(target: EventTarget | null, key: string): boolean {
  if (key !== "Enter" && key !== " ") return false;
  return withinElement(target, (el) => {
    const tag = tagOf(el);
    if (tag === "BUTTON" || tag === "SUMMARY" || (tag === "A" && attribute(el, "href") !== null)) return true;
    return PRESSABLE_ROLES.has(String(attribute(el, "role") ?? ""));
  });
}

// Keys pressed inside a modal dialog belong to the dialog, not to the editor behind it.
export const insideModal = (target: EventTarget | null) => withinElement(target, (el) => attribute(el, "aria-modal") === "true");

// Whether a key press is left to the element it was made in.
export const keyBelongsToTarget = (target: EventTarget | null, key: string) => isTypingTarget(target) || pressesTarget(target, key) || insideModal(target);

// One frame at the project's rate clamped to 1..240 (1 ÷ 30 when the rate is unset).
export function frameSeconds(fps: unknown): number {
  const n = Number(fps);
  if (!Number.isFinite(n) || n <= 0) return 1 / 30;
  return 1 / Math.min(240, Math.max(1, n));
}
