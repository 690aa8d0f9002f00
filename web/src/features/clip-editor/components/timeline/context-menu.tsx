// The right-click menu of a timeline block.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useT } from "../../../../lib/i18n/use-t";
import { findClip } from "../../lib/body-utils";
import { editorProjectStore } from "../../stores/use-editor-project-store";
import { editorStore } from "../../stores/use-editor-store";

export interface MenuState {
  x: number;
  y: number;
  rowType: string;
  rowId: string;
  itemId: string;
}

interface Entry {
  key: string;
  label: string;
  shortcut?: string;
  enabled: boolean;
  reason?: string;
  danger?: boolean;
  run: () => void;
  separatorAfter?: boolean;
}

const P = "snipline.timeline.menu.";

export function TimelineContextMenu({ menu, onClose }: { menu: MenuState; onClose: () => void }) {
  const t = useT();
  const ref = useRef<HTMLDivElement | null>(null);
  const [pos, setPos] = useState({ left: menu.x, top: menu.y });
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    setPos({ left: Math.max(8, Math.min(menu.x, window.innerWidth - r.width - 8)), top: Math.max(8, Math.min(menu.y, window.innerHeight - r.height - 8)) });
  }, [menu.x, menu.y]);
  // One subscription for the menu's life: a store change during the same key press re-renders
  // the menu, and a re-subscribed listener would miss that press.
  const close = useRef(onClose);
  close.current = onClose;
  useEffect(() => {
    const onDown = (e: PointerEvent) => {
      if (!ref.current?.contains(e.target as Node)) close.current();
    };
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && close.current();
    document.addEventListener("pointerdown", onDown, true);
    window.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("pointerdown", onDown, true);
      window.removeEventListener("keydown", onKey);
    };
  }, []);
  const s = editorStore.getState();
  const many = (s.selectedClipIds.length || (s.selectedClipId ? 1 : 0)) > 1;
  const linkedPair = s.canUnlinkSelectedClips();
  const onOverlayRow = menu.rowType === "overlay";
  const slip = (dir: number) => !onOverlayRow && !many && s.canSlipSelectedFrame(dir);
  const slipReason = onOverlayRow || many ? t(`${P}slipSelectionReason`) : t(`${P}slipRoomReason`);
  const audioRow = menu.rowType === "audio";
  const group = s.canGroupSelectedItems();
  const ungroup = s.canUngroupSelectedItems();
  const link = s.canLinkSelectedClips();
  const p = s.playheadSec;
  const addKeyframe = () => {
    const body = editorProjectStore.getState().body;
    if (!body) return;
    if (onOverlayRow) s.upsertOverlayKeyframe(menu.itemId, p);
    else if (audioRow) s.upsertClipAudioKeyframe(menu.itemId, menu.rowId, p);
    else if (findClip(body, menu.itemId, menu.rowId)) s.upsertClipKeyframe(menu.itemId, menu.rowId, p);
  };
  const entries: Entry[] = [
    { key: "splitAtPlayhead", label: t(`${P}splitAtPlayhead`), shortcut: "S", enabled: true, run: () => s.splitAtPlayhead() },
    { key: "splitAllAtPlayhead", label: t(`${P}splitAllAtPlayhead`), shortcut: "Shift+S", enabled: true, run: () => s.splitAllAtPlayhead() },
    { key: "duplicate", label: t(`${P}duplicate`), shortcut: "Ctrl+D", enabled: true, run: () => s.duplicateSelected() },
    { key: "trimStart", label: t(`${P}trimStart`), shortcut: "Q", enabled: s.canTrimSelectedStartToPlayhead(), reason: t(`${P}playheadInsideRequired`), run: () => s.trimSelectedStartToPlayhead() },
    { key: "trimEnd", label: t(`${P}trimEnd`), shortcut: "W", enabled: s.canTrimSelectedEndToPlayhead(), reason: t(`${P}playheadInsideRequired`), run: () => s.trimSelectedEndToPlayhead(), separatorAfter: true },
    { key: "group", label: t(`${P}group`), enabled: group, reason: t(`${P}groupReason`), run: () => s.groupSelectedItems() },
    { key: "ungroup", label: t(`${P}ungroup`), enabled: ungroup, reason: t(`${P}ungroupReason`), run: () => s.ungroupSelectedItems() },
    { key: "link", label: t(`${P}link`), enabled: link.ok, reason: t(`${P}linkReason`), run: () => s.linkSelectedClips() },
    { key: "unlink", label: t(`${P}unlink`), enabled: linkedPair, reason: t(`${P}unlinkReason`), run: () => s.unlinkSelectedClips() },
    { key: "slipBackward", label: t(`${P}slipBackward`), shortcut: ",", enabled: slip(-1), reason: slipReason, run: () => s.slipSelectedFrame(-1) },
    { key: "slipForward", label: t(`${P}slipForward`), shortcut: ".", enabled: slip(1), reason: slipReason, run: () => s.slipSelectedFrame(1) },
    { key: "keyframe", label: t(audioRow ? `${P}addAudioKeyframe` : `${P}addTransformKeyframe`), shortcut: "Alt+K", enabled: !many || linkedPair, reason: t(`${P}keyframeSelectionReason`), run: addKeyframe },
    { key: "addMarker", label: t(`${P}addMarker`), shortcut: "M", enabled: true, run: () => s.addMarkerAtPlayhead() },
    { key: "selectLeft", label: t(`${P}selectLeft`), shortcut: "Alt+Shift+←", enabled: true, run: () => s.selectTimelineItemsRelativeToClip(menu.itemId, "left") },
    { key: "selectRight", label: t(`${P}selectRight`), shortcut: "Alt+Shift+→", enabled: true, run: () => s.selectTimelineItemsRelativeToClip(menu.itemId, "right"), separatorAfter: true },
    { key: "rippleDelete", label: t(`${P}rippleDelete`), shortcut: "Ctrl+Delete", enabled: s.canRippleDeleteSelected(), reason: t(`${P}rippleDeleteReason`), danger: true, run: () => s.rippleDeleteSelected() },
    { key: "delete", label: t(`${P}delete`), shortcut: "Delete", enabled: true, danger: true, run: () => s.deleteSelected() },
  ];
  return (
    <div ref={ref} className="snipline-context-menu" role="menu" aria-label={t(`${P}ariaLabel`)} style={{ left: pos.left, top: pos.top }}>
      {entries.map((e) => (
        <div key={e.key}>
          <button
            type="button"
            role="menuitem"
            className={`snipline-menu-item${e.danger ? " is-danger" : ""}`}
            disabled={!e.enabled}
            title={!e.enabled ? e.reason : undefined}
            onClick={() => {
              e.run();
              onClose();
            }}
          >
            <span>{e.label}</span>
            {e.shortcut && <kbd>{e.shortcut}</kbd>}
          </button>
          {e.separatorAfter && <hr className="snipline-menu-separator" />}
        </div>
      ))}
    </div>
  );
}
