// Editor of the game's extra launch arguments and of the console lines injected at recording.
import { useState } from "react";
import { Plus, X } from "lucide-react";
import { Button } from "../../../components/ui/button";
import type { TranslateFn } from "../../../lib/i18n/translate";
import { BUILTIN_LAUNCH_ARGS, consoleEntries, countActiveConsoleLines, launchEntries, MAX_CONSOLE_LINES, MAX_LAUNCH_ENTRIES } from "../lib/launch-commands";

function Collection({
  title,
  count,
  search,
  onSearch,
  rows,
  empty,
  draft,
  onDraft,
  onAdd,
  addDisabled,
  placeholder,
  testId,
  t,
}: {
  title: string;
  count: string;
  search: string;
  onSearch: (v: string) => void;
  rows: { key: string; label: string; number?: number; builtIn?: boolean; onRemove?: () => void }[];
  empty: string;
  draft: string;
  onDraft: (v: string) => void;
  onAdd: () => void;
  addDisabled: boolean;
  placeholder: string;
  testId: string;
  t: TranslateFn;
}) {
  return (
    <div className="cmd-collection" data-testid={testId}>
      <div className="cmd-head">
        <strong>{title}</strong>
        <span className="rec-chip">{count}</span>
        <input className="cmd-search" type="search" value={search} placeholder={t("record.commandSearch")} onChange={(e) => onSearch(e.target.value)} />
      </div>
      <ul className="cmd-list">
        {rows.length === 0 && <li className="hint cmd-empty">{empty}</li>}
        {rows.map((r) => (
          <li key={r.key} className="cmd-entry" data-testid="cmd-entry">
            {r.number !== undefined && <span className="cmd-number mono">{r.number}</span>}
            <code className="mono">{r.label}</code>
            {r.builtIn ? (
              <span className="rec-chip">{t("record.commandBuiltIn")}</span>
            ) : (
              <button type="button" className="icon-button icon-danger" aria-label={t("record.commandRemove")} title={t("record.commandRemove")} onClick={r.onRemove}>
                <X size={12} />
              </button>
            )}
          </li>
        ))}
      </ul>
      <div className="cmd-add">
        <input
          value={draft}
          placeholder={placeholder}
          onChange={(e) => onDraft(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") {
              e.preventDefault();
              if (!addDisabled) onAdd();
            }
          }}
        />
        <Button size="sm" variant="secondary" onClick={onAdd} disabled={addDisabled}>
          <Plus size={12} /> {t("record.commandAdd")}
        </Button>
      </div>
    </div>
  );
}

export function LaunchCommandEditor({
  cs2ExtraLaunchArgs,
  onCs2ExtraLaunchArgsChange,
  recordInjectConsoleLines,
  onRecordInjectConsoleLinesChange,
  disabled,
  t,
}: {
  cs2ExtraLaunchArgs: string;
  onCs2ExtraLaunchArgsChange: (v: string) => void;
  recordInjectConsoleLines: string;
  onRecordInjectConsoleLinesChange: (v: string) => void;
  disabled?: boolean;
  t: TranslateFn;
}) {
  const [argDraft, setArgDraft] = useState("");
  const [lineDraft, setLineDraft] = useState("");
  const [argSearch, setArgSearch] = useState("");
  const [lineSearch, setLineSearch] = useState("");
  const entries = launchEntries(cs2ExtraLaunchArgs);
  const custom = entries.filter((e) => !BUILTIN_LAUNCH_ARGS.includes(e));
  const lines = consoleEntries(recordInjectConsoleLines);
  const match = (q: string, v: string) => v.toLowerCase().includes(q.trim().toLowerCase());

  const addArg = () => {
    const v = argDraft.trim();
    if (!v) return;
    if (entries.includes(v) || BUILTIN_LAUNCH_ARGS.includes(v)) {
      setArgDraft("");
      return;
    }
    if (entries.length >= MAX_LAUNCH_ENTRIES) return;
    onCs2ExtraLaunchArgsChange([...entries, v].join("\n"));
    setArgDraft("");
  };
  const addLine = () => {
    const v = lineDraft.trim();
    if (!v || lines.length >= MAX_CONSOLE_LINES) return;
    onRecordInjectConsoleLinesChange([...lines, v].join("\n"));
    setLineDraft("");
  };

  const argRows = [
    ...BUILTIN_LAUNCH_ARGS.map((a) => ({ key: `b:${a}`, label: a, builtIn: true })),
    ...custom.map((a, i) => ({
      key: `c:${a}`,
      label: a,
      number: BUILTIN_LAUNCH_ARGS.length + i + 1,
      onRemove: () => onCs2ExtraLaunchArgsChange(entries.filter((e) => e !== a).join("\n")),
    })),
  ].filter((r) => match(argSearch, r.label));
  const lineRows = lines
    .map((l, i) => ({ key: `${i}:${l}`, label: l, number: i + 1, onRemove: () => onRecordInjectConsoleLinesChange(lines.filter((_, j) => j !== i).join("\n")) }))
    .filter((r) => match(lineSearch, r.label));

  return (
    <fieldset className="cmd-editor" disabled={disabled}>
      <Collection
        testId="launch-args"
        title={t("record.launchTitle")}
        count={t("record.launchCount", { builtIn: BUILTIN_LAUNCH_ARGS.length, custom: custom.length })}
        search={argSearch}
        onSearch={setArgSearch}
        rows={argRows}
        empty={t("record.commandNoResults")}
        draft={argDraft}
        onDraft={setArgDraft}
        onAdd={addArg}
        addDisabled={entries.length >= MAX_LAUNCH_ENTRIES}
        placeholder="-high"
        t={t}
      />
      <Collection
        testId="console-lines"
        title={t("record.consoleTitle")}
        count={t("record.consoleCount", { n: lines.length })}
        search={lineSearch}
        onSearch={setLineSearch}
        rows={lineRows}
        empty={lineSearch.trim() || lines.length ? t("record.commandNoResults") : t("record.consoleEmpty")}
        draft={lineDraft}
        onDraft={setLineDraft}
        onAdd={addLine}
        addDisabled={lines.length >= MAX_CONSOLE_LINES}
        placeholder="cl_hud_color 4"
        t={t}
      />
      <p className="hint" data-testid="console-hint">
        {t("record.consoleHint", { n: countActiveConsoleLines(recordInjectConsoleLines) })}
      </p>
    </fieldset>
  );
}
