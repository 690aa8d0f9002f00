// Frame pieces of settings pages: header, section, row, group header, notice, status dot,
// badge and value chip. Sections and rows hide themselves while the search hides them.
import type { ReactNode } from "react";
import { PageHeader } from "../page-header";
import { HelpPopover } from "./help-popover";
import { matchesSearch, SettingsSearchContext, useSettingsSearch } from "./search";

export function SettingsPageHeader({ title, description, actions }: { title: ReactNode; description?: ReactNode; actions?: ReactNode }) {
  return <PageHeader title={title} subtitle={description} actions={actions} />;
}

export interface SectionProps {
  id?: string;
  title: ReactNode;
  description?: ReactNode;
  badge?: ReactNode;
  actions?: ReactNode;
  // Texts the search looks at besides the title: row labels, values, extra keywords.
  keywords?: readonly unknown[];
  layout?: "card" | "list";
  children?: ReactNode;
}

export function SettingsSection({ id, title, description, badge, actions, keywords = [], layout = "card", children }: SectionProps) {
  const scope = useSettingsSearch();
  const own = [title, description];
  if (!matchesSearch(scope.query, [...own, ...keywords])) return null;
  const sectionMatched = scope.query.trim() !== "" && matchesSearch(scope.query, own);
  return (
    <section id={id} className="sc-section" data-testid={id ? `section-${id}` : undefined}>
      <div className="sc-section-head">
        <div className="sc-section-titles">
          <h2 className="sc-section-title">
            {title}
            {badge}
          </h2>
          {description && <p className="sc-section-desc">{description}</p>}
        </div>
        {actions && <div className="toolbar">{actions}</div>}
      </div>
      <SettingsSearchContext.Provider value={{ ...scope, sectionMatched }}>
        <div className={layout === "card" ? "sc-card" : "sc-list"}>{children}</div>
      </SettingsSearchContext.Provider>
    </section>
  );
}

export interface RowProps {
  label: ReactNode;
  description?: ReactNode;
  tooltip?: string;
  aside?: ReactNode;
  indented?: boolean;
  stacked?: boolean;
  disabled?: boolean;
  footer?: ReactNode;
  status?: ReactNode;
  keywords?: readonly unknown[];
  testId?: string;
  children?: ReactNode;
}

export function SettingsRow({ label, description, tooltip, aside, indented, stacked, disabled, footer, status, keywords = [], testId, children }: RowProps) {
  const scope = useSettingsSearch();
  if (!scope.sectionMatched && !matchesSearch(scope.query, [label, description, ...keywords])) return null;
  const help = scope.compactHelp && description;
  return (
    <div
      className={`sc-row ${indented ? "sc-row-indented" : ""} ${stacked ? "sc-row-stacked" : ""} ${disabled ? "sc-row-disabled" : ""}`}
      title={tooltip}
      data-testid={testId}
    >
      <div className="sc-row-main">
        <div className="sc-row-text">
          {help ? (
            <HelpPopover label={<span className="sc-row-label">{label}</span>} help={description} />
          ) : (
            <span className="sc-row-label">{label}</span>
          )}
          {!help && description && <div className="sc-row-desc">{description}</div>}
          {status && <div className="sc-row-status">{status}</div>}
        </div>
        <div className="sc-row-control">
          {children}
          {aside}
        </div>
      </div>
      {footer && <div className="sc-row-footer">{footer}</div>}
    </div>
  );
}

export function SettingsGroupHeader({ children }: { children: ReactNode }) {
  return <div className="sc-group-header">{children}</div>;
}

export type NoticeTone = "amber" | "rose" | "emerald" | "neutral";

export function SettingsNotice({ tone = "neutral", children, testId }: { tone?: NoticeTone; children: ReactNode; testId?: string }) {
  return (
    <div className={`sc-notice sc-notice-${tone}`} role={tone === "rose" ? "alert" : "note"} data-testid={testId}>
      {children}
    </div>
  );
}

export type DotTone = "ok" | "warn" | "error" | "neutral";

export function StatusDotMark({ tone }: { tone: DotTone }) {
  return <span className={`sc-dot sc-dot-${tone}`} aria-hidden="true" />;
}

export function SettingsBadge({ tone = "neutral", children, testId }: { tone?: DotTone; children: ReactNode; testId?: string }) {
  return (
    <span className={`sc-badge sc-badge-${tone}`} data-testid={testId}>
      {children}
    </span>
  );
}

export function ValueChip({ children, title }: { children: ReactNode; title?: string }) {
  return (
    <code className="sc-value-chip mono" title={title}>
      {children}
    </code>
  );
}
