import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { NavLink } from "react-router";
import {
  BookOpen, ChevronsLeft, ChevronsRight, Clapperboard, FileText, Film, FolderOpen, Info, LayoutGrid,
  ListVideo, Moon, Palette, Scissors, Settings, Sun,
} from "lucide-react";
import { apiClient } from "../../lib/api-client";
import { APP_VERSION } from "../../lib/boot-env";
import type { TranslateFn } from "../../lib/i18n/translate";
import { readStored, writeStored } from "../../lib/storage";
import { StorageKeys } from "../../lib/storage-keys";
import { useThemeStore } from "../../lib/theme-store";
import {
  SIDEBAR_COLLAPSED, SIDEBAR_DEFAULT, SIDEBAR_MAX, SIDEBAR_MIN, clampSidebarWidth, readSidebarLayout, sidebarKeyWidth,
  type SidebarLayout,
} from "../lib/sidebar-layout";

interface NavItem {
  path: string;
  labelKey?: string;
  label?: string;
  icon: typeof BookOpen;
  end?: boolean;
  guarded?: boolean;
  badge?: boolean;
  amber?: boolean;
}

const NAV_ITEMS: NavItem[] = [
  { path: "/", labelKey: "nav.guide", icon: BookOpen, end: true },
  { path: "/library", labelKey: "nav.demoLibrary", icon: LayoutGrid },
  { path: "/analysis", labelKey: "nav.analysis", icon: Clapperboard },
  { path: "/cosmetics-workshop", labelKey: "nav.cosmeticsWorkshop", icon: Palette },
  { path: "/queue", labelKey: "nav.recordQueue", icon: ListVideo, guarded: true, badge: true },
  { path: "/montage", labelKey: "nav.montage", icon: Film, guarded: true },
  { path: "/snipline", label: "Snipline", icon: Scissors, guarded: true, amber: true },
];

interface SidebarProps {
  t: TranslateFn;
  queueLength: number;
  batchRecording: boolean;
  onNavigationPointerDown?: () => void;
}

export function Sidebar({ t, queueLength, batchRecording, onNavigationPointerDown }: SidebarProps) {
  const [layout, setLayout] = useState<SidebarLayout>(() => readSidebarLayout(readStored(StorageKeys.sidebarLayout)));
  const theme = useThemeStore((s) => s.theme);
  const toggleTheme = useThemeStore((s) => s.toggleTheme);
  const drag = useRef<{ startX: number; startWidth: number } | null>(null);
  const first = useRef(true);

  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    writeStored(StorageKeys.sidebarLayout, JSON.stringify(layout));
  }, [layout]);

  const setWidth = (width: number) => setLayout((l) => ({ ...l, width: clampSidebarWidth(width) }));

  const endDrag = () => {
    drag.current = null;
    document.body.style.cursor = "";
    document.body.style.userSelect = "";
  };

  const onHandleDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    drag.current = { startX: e.clientX, startWidth: layout.width };
    e.currentTarget.setPointerCapture?.(e.pointerId);
    document.body.style.cursor = "col-resize";
    document.body.style.userSelect = "none";
  };
  const onHandleMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (drag.current) setWidth(drag.current.startWidth + (e.clientX - drag.current.startX));
  };

  const openLogs = () => {
    apiClient.post("config/open-logs").catch((error) => console.warn("Sidebar action failed", error));
  };

  const collapsed = layout.collapsed;
  const width = collapsed ? SIDEBAR_COLLAPSED : layout.width;

  return (
    <aside className={`sidebar ${collapsed ? "sidebar-collapsed" : ""}`} style={{ width }} data-testid="sidebar">
      <div className="sidebar-header" data-drag-region="true">
        <img src="/cs2-quorvis-logo.png" width={28} height={28} alt="" className="sidebar-logo" draggable={false} />
        {!collapsed && <span className="sidebar-brand">{t("nav.brand")}</span>}
        <button
          type="button"
          className="icon-button sidebar-collapse"
          aria-label={collapsed ? t("nav.expand") : t("nav.collapse")}
          title={collapsed ? t("nav.expand") : t("nav.collapse")}
          onClick={() => setLayout((l) => ({ ...l, collapsed: !l.collapsed }))}
        >
          {collapsed ? <ChevronsRight size={16} /> : <ChevronsLeft size={16} />}
        </button>
      </div>
      <nav className="sidebar-nav" onPointerDownCapture={onNavigationPointerDown}>
        {!collapsed && <div className="sidebar-section">{t("nav.sectionWorkflow")}</div>}
        {NAV_ITEMS.map((item) => {
          const label = item.label ?? t(item.labelKey!);
          const disabled = Boolean(item.guarded && batchRecording);
          const Icon = item.icon;
          return (
            <NavLink
              key={item.path}
              to={item.path}
              end={item.end}
              className={({ isActive }) => `nav-item ${isActive ? "nav-item-active" : ""} ${disabled ? "nav-item-disabled" : ""}`}
              aria-disabled={disabled || undefined}
              tabIndex={disabled ? -1 : undefined}
              aria-label={collapsed ? label : undefined}
              title={collapsed ? label : undefined}
              onClick={(e) => disabled && e.preventDefault()}
            >
              <Icon size={17} className={item.amber ? "icon-amber" : undefined} />
              {!collapsed && <span className="nav-label">{label}</span>}
              {item.badge && <span className="nav-badge" data-testid="queue-badge">{queueLength}</span>}
            </NavLink>
          );
        })}
      </nav>
      <div className="sidebar-footer">
        {!collapsed && <div className="sidebar-version">v{APP_VERSION}</div>}
        <div className={`sidebar-footer-actions ${collapsed ? "sidebar-footer-stack" : ""}`}>
          <NavLink to="/about" className="icon-button" aria-label={t("nav.about")} title={t("nav.about")}>
            <Info size={16} />
          </NavLink>
          <NavLink to="/settings" className="icon-button" aria-label={t("nav.settings")} title={t("nav.settings")}>
            <Settings size={16} />
          </NavLink>
          <button
            type="button"
            className="icon-button"
            data-testid="theme-toggle"
            aria-label={theme === "dark" ? t("nav.themeLight") : t("nav.themeDark")}
            title={theme === "dark" ? t("nav.themeLight") : t("nav.themeDark")}
            onClick={toggleTheme}
          >
            {theme === "dark" ? <Sun size={16} /> : <Moon size={16} />}
          </button>
          <button type="button" className="icon-button" aria-label={t("nav.openLogs")} title={t("nav.openLogs")} onClick={openLogs}>
            {collapsed ? <FileText size={16} /> : <FolderOpen size={16} />}
          </button>
        </div>
      </div>
      {!collapsed && (
        <div
          className="sidebar-resize"
          role="separator"
          aria-orientation="vertical"
          aria-valuemin={SIDEBAR_MIN}
          aria-valuemax={SIDEBAR_MAX}
          aria-valuenow={layout.width}
          tabIndex={0}
          onPointerDown={onHandleDown}
          onPointerMove={onHandleMove}
          onPointerUp={endDrag}
          onPointerCancel={endDrag}
          onDoubleClick={() => setWidth(SIDEBAR_DEFAULT)}
          onKeyDown={(e) => {
            const next = sidebarKeyWidth(e.key, layout.width);
            if (next !== null) {
              e.preventDefault();
              setWidth(next);
            }
          }}
        />
      )}
    </aside>
  );
}
